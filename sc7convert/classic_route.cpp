// The three-program route in memory and a private folder: the screen picture as
// a 24-bit BMP, then the quantiser and the interlaced converter from their own
// code. Both work on the current folder and end their process, so they run in a
// child that has gone into a private folder; the parent reads their files back
// and removes the folder.
#include "common/bmp.h"
#include "common/platform/break_cleanup.h"
#include "common/platform/output_files.h"
#include "common/platform/processes.h"
#include "reduc1/quantise.h"
#include "reduc2/converter.h"
#include "sc7convert/sc7convert.h"

#include <unistd.h>

#include <cstdio>
#include <new>

namespace {

constexpr const char* SCREEN_FILE = "picture.bmp";
constexpr const char* QUANTISED_FILE = "out512.bmp";
constexpr const char* CONSOLE_FILE = "console.txt";

// Every file the programs may leave in the folder, for removal at a break.
std::vector<std::string> work_files() {
    std::vector<std::string> names = {SCREEN_FILE, QUANTISED_FILE, CONSOLE_FILE, std::string(MSX_PREVIEW_NAME)};
    for (int field = 0; field < 2; ++field) {
        names.emplace_back(MSX_PAGE_NAMES[field]);
        names.emplace_back(MSX_TABLE_NAMES[field]);
    }
    return names;
}

// In the child: the programs end the process themselves; whatever they throw
// ends it too, said in the console file, and never unwinds into the worker's
// code (which would go on as a second worker and write into its message pipe).
[[noreturn]] void run_programs() {
    try {
        QuantiserState quantiser;
        run_quantiser(quantiser, SCREEN_FILE);
        run_converter(converter, QUANTISED_FILE);
    } catch (const std::bad_alloc&) {
        std::fputs("\nout of memory\n", stderr);
    } catch (...) {
        std::fputs("\nthe programs failed\n", stderr);
    }
    std::fflush(stderr);
    _exit(1);
}

// The converter's preview BMP (54-byte header, bottom row first, level x 32) as levels.
bool preview_levels(const std::vector<uint8_t>& bmp, std::vector<MsxColour>& preview) {
    const size_t row_bytes = 3 * static_cast<size_t>(MSX_SCREEN_WIDTH);
    if (bmp.size() != BMP_HEADER_SIZE + row_bytes * MSX_SCREEN_HEIGHT) return false;
    preview.resize(static_cast<size_t>(MSX_SCREEN_WIDTH) * MSX_SCREEN_HEIGHT);
    for (size_t y = 0; y < MSX_SCREEN_HEIGHT; ++y) {
        const uint8_t* row = bmp.data() + BMP_HEADER_SIZE + (MSX_SCREEN_HEIGHT - 1 - y) * row_bytes;
        for (size_t x = 0; x < MSX_SCREEN_WIDTH; ++x)
            preview[y * MSX_SCREEN_WIDTH + x] = {static_cast<uint8_t>(row[3 * x + 2] >> 5),
                                                 static_cast<uint8_t>(row[3 * x + 1] >> 5),
                                                 static_cast<uint8_t>(row[3 * x] >> 5)};
    }
    return true;
}

Result<Conversion> read_results(const std::string& folder) {
    Conversion conversion;
    std::vector<uint8_t> preview;
    std::string cause;
    for (int field = 0; field < 2; ++field)
        if (!read_whole_file(path_in(folder, std::string(MSX_PAGE_NAMES[field])), conversion.files.page[field], cause) ||
            !read_whole_file(path_in(folder, std::string(MSX_TABLE_NAMES[field])), conversion.files.table[field], cause))
            return Failure{"", "converter left no result (" + cause + ")"};
    if (!read_whole_file(path_in(folder, std::string(MSX_PREVIEW_NAME)), preview, cause) ||
        !preview_levels(preview, conversion.preview.pixels))
        return Failure{"", "converter left no preview"};
    conversion.preview.width = MSX_SCREEN_WIDTH;  // the programs make SCREEN 7 interlaced alone
    conversion.preview.height = MSX_SCREEN_HEIGHT;
    return conversion;
}

// The last line the programs printed: their refusal or failure report.
std::string last_console_line(const std::string& folder) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    read_whole_file(path_in(folder, CONSOLE_FILE), bytes, ignored);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

std::vector<uint8_t> screen_bmp(const RgbImage& screen) {
    const size_t row_bytes = static_cast<size_t>(bmp_padded_row_size(screen.width));
    std::vector<uint8_t> bmp(BMP_HEADER_SIZE + row_bytes * static_cast<size_t>(screen.height), 0);
    const BmpHeaderBytes header = bmp_serialise_header(bmp_classic_header(screen.width, screen.height));
    std::copy(header.begin(), header.end(), bmp.begin());
    for (int32_t y = 0; y < screen.height; ++y) {
        uint8_t* row = bmp.data() + BMP_HEADER_SIZE + static_cast<size_t>(screen.height - 1 - y) * row_bytes;
        for (int32_t x = 0; x < screen.width; ++x) {
            const size_t from = rgb_index(screen, x, y);
            row[3 * x] = screen.pixels[from + 2];
            row[3 * x + 1] = screen.pixels[from + 1];
            row[3 * x + 2] = screen.pixels[from];
        }
    }
    return bmp;
}

Result<Conversion> convert_classic(const RgbImage& screen) {
    hold_breaks();  // the folder and its files are noted before a break can leave them behind
    const std::string folder = make_private_folder("sc7convert");
    if (folder.empty()) {
        release_breaks();
        return Failure{"", "cannot make a private work folder"};
    }
    for (const std::string& name : work_files()) remove_at_break(path_in(folder, name));
    remove_at_break(folder, true);
    release_breaks();
    std::string error;
    Result<Conversion> done = Failure{};
    if (!write_whole_file(path_in(folder, SCREEN_FILE), screen_bmp(screen), error)) {
        done = Failure{"", error};
    } else {
        hold_breaks();  // the child is noted for ending before a break can come
        const pid_t child = start_quiet_child(folder, CONSOLE_FILE);
        if (child == 0) {
            release_breaks();  // the child has the default actions by now
            run_programs();
        }
        end_at_break(child);
        release_breaks();
        const int status = child < 0 ? -1 : wait_for_child(child);
        end_at_break(-1);
        done = status == 0 ? read_results(folder) : Failure{"", "conversion failed: " + last_console_line(folder)};
    }
    remove_private_folder(folder);
    for (const std::string& name : work_files()) keep_at_break(path_in(folder, name));
    keep_at_break(folder);
    return done;
}
