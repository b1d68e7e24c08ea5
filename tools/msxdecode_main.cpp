// msxdecode: shows what an MSX2 makes of a converted picture's BLOAD files, as a
// 24-bit BMP or a PNG (both pages interleaved when interlaced), or says which file
// does not fit. A page file's name and header tell the screen mode; --screen and
// --interlace / --no-interlace say it outright.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "common/bmp.h"
#include "common/classic/names.h"
#include "common/platform/output_files.h"
#include "common/platform/tool_start.h"
#include "decode/png_writer.h"
#include "tools/msxdecode.h"

namespace {

// A page or table longer than the largest picture's is refused before it is read.
constexpr int64_t MAX_PAGE_BYTES = BLOAD_HEADER_SIZE + int64_t{MSX_MAX_SIDE / 2} * (MSX_MAX_SIDE / 2);
constexpr uint64_t MAX_PREVIEW_BYTES = 1ULL << 32;  // a BMP's size field holds no more

struct DecodeCommand {
    std::string folder = ".";
    std::string picture;  // NAME of a page NAME.SC7 given instead of a folder; empty for reduc2's names
    std::string page;     // the page file as found, when one was given
    int screen = 0;       // --screen; 0: from the names and headers
    int interlace = -1;   // --interlace 1, --no-interlace 0, -1: from the names
    std::string output;  // empty: msxview.bmp in the folder
    std::optional<MsxGeometry> size;
    LevelScale scale = LevelScale::Times32;
    bool help = false;
    bool version = false;
    std::string error;
};

void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: msxdecode [FOLDER | PICTURE.SC7 | PICTURE.SC5 ...] [-o OUT.bmp|OUT.png]\n"
                 "                 [-s WIDTHxHEIGHT] [--screen N] [--interlace | --no-interlace] [--full]\n"
                 "  Shows what an MSX2 makes of a converted picture's files.\n"
                 "  FOLDER holds reduc2's out514.sc7, out514.s17, paldump0 and paldump1\n"
                 "  (default: .); a page file finds the rest of its set beside it, as\n"
                 "  sc7convert names them: PICTURE.SC7 with .S17, .PL0 and .PL1 (SCREEN 7\n"
                 "  interlaced; a page whose header ends at FA9F is one SCREEN 7 page with\n"
                 "  .PL7), PICTURE.SC5 with .PL5 (and .S15, .P15 where PICTURE.S15 is there:\n"
                 "  interlaced), likewise .SC6, .SC8 (no tables) and the MSX2+'s .SCA and\n"
                 "  .SCB (SCREEN 10 and 11: .PLA, .S1A, .P1A ...); the tile screens\n"
                 "  PICTURE.SC4 with .PL4, and PICTURE.SC2 (no table, shown in the MSX1's\n"
                 "  fixed colours, whatever the scale). Names match in any letter case.\n"
                 "  --screen N          the page's screen (2, 4, 5 to 8, 10 to 12), whatever\n"
                 "                      its name says\n"
                 "  --interlace, --no-interlace\n"
                 "                      two pages, or one, whatever is beside the page\n"
                 "  -o, --output FILE   a 24-bit BMP, or a PNG for a name ending in .png\n"
                 "                      (default: msxview.bmp beside the inputs); it never\n"
                 "                      replaces an input, and is written whole or not at all\n"
                 "  -s, --size WxH      the picture's size (default: from FOLDER/out522.bmp,\n"
                 "                      else 512x424)\n"
                 "  --full              levels x 255 / 7, as a screen shows them, instead of\n"
                 "                      levels x 32, as out522.bmp holds them (SCREEN 10 and\n"
                 "                      11: always the colours shown)\n"
                 "  -h, --help          this text\n"
                 "  -V, --version       the version\n");
}

std::optional<MsxGeometry> parse_size(std::string_view text) {
    const size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<int32_t> {
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        int32_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto width = number(text.substr(0, cross));
    const auto height = number(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return MsxGeometry{*width, *height};
}

void take_place(const std::string& where, DecodeCommand& command);

DecodeCommand parse_command(int argc, char** argv) {
    DecodeCommand command;
    bool have_folder = false;
    for (int i = 1; i < argc && command.error.empty(); ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            command.help = true;
        } else if (arg == "-V" || arg == "--version") {
            command.version = true;
        } else if (arg == "--full") {
            command.scale = LevelScale::Full;
        } else if ((arg == "-o" || arg == "--output") && has_value) {
            command.output = argv[++i];
        } else if (arg == "--screen" && has_value) {
            const auto screen = screen_number_named(argv[++i]);
            if (!screen)
                command.error = std::string("bad --screen '") + argv[i] + "' (use " + screen_numbers_known() + ")";
            else
                command.screen = *screen;
        } else if (arg == "--interlace" || arg == "--no-interlace") {
            const int interlace = arg == "--interlace" ? 1 : 0;
            if (command.interlace >= 0 && command.interlace != interlace)
                command.error = "--interlace and --no-interlace exclude each other";
            command.interlace = interlace;
        } else if ((arg == "-s" || arg == "--size") && has_value) {
            command.size = parse_size(argv[++i]);
            if (!command.size) command.error = std::string("bad size '") + argv[i] + "' (use e.g. 512x424)";
        } else if (!arg.empty() && arg[0] != '-' && !have_folder) {
            take_place(std::string(arg), command);
            have_folder = true;
        } else {
            command.error = "unexpected argument '" + std::string(arg) + "'";
        }
    }
    return command;
}

// An input in the folder, found as the three programs find names: exactly, else
// without regard to letter case (files copied from a FAT disk are upper case).
std::string input_in_folder(const std::string& folder, std::string_view name) {
    const std::string path = path_in(folder, std::string(name));
    ResolvedName resolved;
    FailureCode code;
    if (!resolve_directory(path, &resolved, &code)) return path;
    const std::string found = resolve_entry(resolved);
    struct stat info;
    return stat(found.c_str(), &info) == 0 ? found : path;  // a missing file keeps the name as given
}

// A folder, or a page file whose name (without its extension) names the picture.
// The page's own name is found in any letter case too.
void take_place(const std::string& where, DecodeCommand& command) {
    command.folder = where;
    const size_t slash = where.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : where.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? where : where.substr(slash + 1);
    if (last.empty() || !is_regular_file(input_in_folder(folder, last))) return;
    command.folder = folder;
    command.page = input_in_folder(folder, last);
    command.picture = last.substr(0, last.find_last_of('.'));
}

// The page and table of a field: reduc2's names, or the picture's own.
std::string page_name(const DecodeCommand& command, int field) {
    if (command.picture.empty()) return input_in_folder(command.folder, MSX_PAGE_NAMES[field]);
    return input_in_folder(command.folder, command.picture + (field == 0 ? ".sc7" : ".s17"));
}

std::string table_name(const DecodeCommand& command, int field) {
    if (command.picture.empty()) return input_in_folder(command.folder, MSX_TABLE_NAMES[field]);
    return input_in_folder(command.folder, command.picture + (field == 0 ? ".pl0" : ".pl1"));
}

bool ends_with_png(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".png";
}

// The picture as the output name's extension asks: PNG, else BMP. The BMP takes
// the preview's header when the preview gave the size, so that the two files
// compare byte for byte on every line that the MSX shows as the preview does.
bool output_bytes(const std::string& output, const ScreenMode& mode, const MsxPicture& picture, LevelScale scale,
                  const MsxBytes& preview, MsxBytes& bytes) {
    if (ends_with_png(output)) {
        RgbImage image;
        image.width = picture.width;
        image.height = picture.height;
        image.pixels = picture_rgb(picture, scale);
        // The screen's pixel shape, so that image viewers show the picture as the TV does.
        Result<MsxBytes> png = encode_png(image, {static_cast<uint32_t>(mode.aspect_x), static_cast<uint32_t>(mode.aspect_y), ""});
        if (!png.ok()) return false;
        bytes = std::move(png).value();
        return true;
    }
    bytes = msx_picture_bmp(picture, scale);
    if (preview.size() == bytes.size() && bytes.size() >= BMP_HEADER_SIZE)
        std::copy(preview.begin(), preview.begin() + BMP_HEADER_SIZE, bytes.begin());
    return true;
}

// Whole file into `bytes`; the error text, naming the file, when it cannot be read.
std::optional<std::string> read_input(const std::string& path, MsxBytes& bytes, uint64_t max_bytes) {
    std::string cause;
    if (read_whole_file(path, bytes, cause, max_bytes)) return std::nullopt;
    return path + ": cannot read (" + cause + ")";
}

// A page or table far longer than the picture's size asks for is refused by its
// length alone, before a byte of it is read (a stray 1 GB file costs nothing); one
// a little off is read, so that the checks report every file's problems together.
constexpr int64_t LENGTH_SLACK = 1 << 16;

std::optional<std::string> read_mode_file(const std::string& path, int64_t expected, MsxBytes& bytes,
                                          const std::string& for_what = "") {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > expected + LENGTH_SLACK)
        return path + ": " + std::to_string(info.st_size) + " bytes, " + std::to_string(info.st_size - expected) +
               " too many; expected " + std::to_string(expected) + for_what;
    return read_input(path, bytes, static_cast<uint64_t>(MAX_PAGE_BYTES));
}

// A regular file (or a new name) is staged and renamed once whole, so that a full
// disk or a break leaves the older file as it was; a device or a pipe, such as
// /dev/stdout, is written directly.
bool write_output(const std::string& path, const MsxBytes& bytes, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return write_whole_file(path, bytes, error);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return error = write_failure_text(errno), false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) == 0 && written) return true;
    return error = write_failure_text(errno), false;
}

// The size to assume: given, else the preview's header, else the pipeline's.
MsxGeometry choose_geometry(const DecodeCommand& command, std::string& source, MsxBytes& preview) {
    if (command.size) {
        source = "as given";
        return *command.size;
    }
    // reduc2's preview gives its size; one picture's files (sc7convert's) are always 512 x 424.
    if (command.picture.empty() && !read_input(input_in_folder(command.folder, MSX_PREVIEW_NAME), preview, MAX_PREVIEW_BYTES)) {
        if (const auto geometry = bmp_geometry(preview)) {
            source = "from " + std::string(MSX_PREVIEW_NAME);
            return *geometry;
        }
    }
    preview.clear();
    source = "default";
    return MsxGeometry{};
}

int report_problems(const std::vector<std::string>& problems) {
    for (const auto& problem : problems) std::fprintf(stderr, "msxdecode: %s\n", problem.c_str());
    return 1;
}

void print_notes(const MsxDecoding& decoding) {
    for (int field = 0; field < 2; ++field)
        if (!decoding.palette_loaded[field] && lines_in_field(decoding.picture.height) > 0)
            std::printf("note: field %d has one line and no palette data; shown with the MSX2 power-on palette\n", field);
    if (decoding.picture.width != MSX_DEFAULT_WIDTH || lines_in_field(decoding.picture.height) > 212)
        std::printf("note: an MSX2 page is 512 x 212; this picture is shown as the converter laid it out\n");
}

bool geometry_is_valid(MsxGeometry geometry) {
    return geometry.width >= 1 && geometry.width <= MSX_MAX_SIDE && geometry.height >= 1 && geometry.height <= MSX_MAX_SIDE;
}

// A path's file as found in its folder, in any letter case.
std::string found_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? input_in_folder(".", path) : input_in_folder(path.substr(0, slash + 1), path.substr(slash + 1));
}

// The sets the given page may belong to: its name's, or with --screen that screen's
// (the page as page 0 unless its name is the other page's); --interlace narrows them.
std::vector<PageOfSet> page_candidates(const DecodeCommand& command) {
    std::vector<PageOfSet> named = sets_of_page(command.page);
    std::vector<PageOfSet> found;
    for (const bool interlaced : {true, false}) {
        if (command.interlace >= 0 && interlaced != (command.interlace == 1)) continue;
        const int screen = command.screen;
        const size_t before = found.size();
        for (const PageOfSet& page : named)
            if (page.set.mode->interlaced == interlaced && (screen == 0 || page.set.mode->screen == screen)) found.push_back(page);
        if (screen == 0 || found.size() > before || find_screen_mode(screen, interlaced) == nullptr) continue;
        const std::string stem = command.page.substr(0, command.page.find_last_of('.'));
        PageOfSet page{picture_set(*find_screen_mode(screen, interlaced), stem), 0};
        page.set.page[0] = command.page;
        found.push_back(page);
    }
    return found;
}

// The set of the given page: the candidates whose page header the file has (all
// of them where none has it, for the decoder to report), then the interlaced one
// where its other page is there (or --interlace says so), else the one-page one.
std::optional<PictureSet> page_set(const DecodeCommand& command, std::string& error) {
    std::vector<PageOfSet> candidates = page_candidates(command);
    if (candidates.empty()) {
        error = command.page + ": no screen mode names its pages so" +
                (command.screen != 0 || command.interlace >= 0 ? std::string(" with these options") : std::string(" (use --screen)"));
        return std::nullopt;
    }
    MsxBytes header;
    std::string ignored;
    read_whole_file(command.page, header, ignored, static_cast<uint64_t>(MAX_PAGE_BYTES));
    std::vector<PageOfSet> fitting;
    for (const PageOfSet& page : candidates) {
        const BloadHeader expected = page_file_header(*page.set.mode);
        if (header.size() >= BLOAD_HEADER_SIZE && std::equal(expected.begin(), expected.end(), header.begin())) fitting.push_back(page);
    }
    if (!fitting.empty()) candidates = fitting;
    for (const PageOfSet& page : candidates) {
        if (!page.set.mode->interlaced) return page.set;
        const std::string& other = page.set.page[1 - page.page];
        if (command.interlace == 1 || is_regular_file(found_path(other))) return page.set;
    }
    return candidates.front().set;
}

// A set of a mode other than SCREEN 7 interlaced: the record gives its size.
int run_mode_decode(const DecodeCommand& command, PictureSet set) {
    const ScreenMode& mode = *set.mode;
    if (command.size) {
        std::fprintf(stderr, "msxdecode: --size is for SCREEN 7 interlaced files; %s is %d x %d\n", std::string(mode.name).c_str(),
                     mode.width, mode.height);
        return 1;
    }
    const std::string output = command.output.empty() ? path_in(command.folder, "msxview.bmp") : command.output;
    for (std::string* name : {&set.page[0], &set.page[1], &set.table[0], &set.table[1]})
        if (!name->empty()) *name = found_path(*name);
    std::vector<std::string> inputs;
    for (const std::string* name : msx_file_names(set)) inputs.push_back(*name);
    if (const std::string* input = input_replaced_by(output, inputs)) {
        std::fprintf(stderr, "msxdecode: %s: would replace the input %s; nothing written\n", output.c_str(), input->c_str());
        return 1;
    }
    MsxFiles files;
    std::vector<std::string> problems;
    for (int k = 0; k < 2; ++k) {
        if (!set.page[k].empty())
            if (auto problem = read_mode_file(set.page[k], page_file_size(mode), files.page[k])) problems.push_back(*problem);
        if (!set.table[k].empty())
            if (auto problem = read_mode_file(set.table[k], table_file_size(mode), files.table[k])) problems.push_back(*problem);
    }
    if (!problems.empty()) return report_problems(problems);
    const MsxFileNames told = file_names_of(set);
    const MsxDecoding decoding = decode_msx_files(mode, files, &told);
    if (!decoding.problems.empty()) {
        std::fprintf(stderr, "msxdecode: the files do not fit %s:\n", std::string(mode.name).c_str());
        return report_problems(decoding.problems);
    }
    MsxBytes bytes;
    std::string error = "cannot encode the picture";
    if (!output_bytes(output, mode, decoding.picture, command.scale, {}, bytes) || !write_output(output, bytes, error)) {
        std::fprintf(stderr, "msxdecode: %s: cannot write (%s)\n", output.c_str(), error.c_str());
        return 1;
    }
    std::printf("msxdecode: %d x %d %s picture written to %s\n", mode.width, mode.height, std::string(mode.name).c_str(),
                output.c_str());
    return 0;
}

int run_decode(int argc, char** argv) {
    const DecodeCommand command = parse_command(argc, argv);
    if (command.help) {
        print_usage(stdout);
        return 0;
    }
    if (command.version) {
        std::puts("msxdecode " MSX_TOOLS_VERSION);
        return 0;
    }
    if (!command.error.empty()) {
        std::fprintf(stderr, "msxdecode: %s\n", command.error.c_str());
        print_usage(stderr);
        return 1;
    }
    if (command.page.empty() && (command.screen != 0 || command.interlace >= 0)) {
        std::fprintf(stderr, "msxdecode: --screen and --interlace name the mode of a page file; give one\n");
        return 1;
    }
    if (!command.page.empty()) {
        std::string error;
        const std::optional<PictureSet> set = page_set(command, error);
        if (!set) {
            std::fprintf(stderr, "msxdecode: %s\n", error.c_str());
            return 1;
        }
        if (set->mode != &default_screen_mode()) return run_mode_decode(command, *set);
    }
    std::string source;
    MsxBytes preview;
    const MsxGeometry geometry = choose_geometry(command, source, preview);
    const std::string output = command.output.empty() ? path_in(command.folder, "msxview.bmp") : command.output;
    std::vector<std::string> inputs = {page_name(command, 0), page_name(command, 1), table_name(command, 0),
                                       table_name(command, 1)};
    if (!preview.empty()) inputs.push_back(input_in_folder(command.folder, MSX_PREVIEW_NAME));
    if (const std::string* input = input_replaced_by(output, inputs)) {
        std::fprintf(stderr, "msxdecode: %s: would replace the input %s; nothing written\n", output.c_str(), input->c_str());
        return 1;
    }
    const bool sized = geometry_is_valid(geometry);
    const std::string for_size = " for " + std::to_string(geometry.width) + " x " + std::to_string(geometry.height);
    MsxFiles files;
    std::vector<std::string> problems;
    for (int field = 0; field < 2; ++field) {
        const int64_t page_length = sized ? expected_page_length(geometry.width, geometry.height) : MAX_PAGE_BYTES;
        const int64_t table_length = sized ? expected_table_length(geometry.height, field) : MAX_PAGE_BYTES;
        if (auto error = read_mode_file(inputs[field], page_length, files.page[field], for_size)) problems.push_back(*error);
        if (auto error = read_mode_file(inputs[2 + field], table_length, files.table[field], for_size))
            problems.push_back(*error);
    }
    if (!problems.empty()) return report_problems(problems);
    MsxFileNames told;  // reduc2's files go by their own names; one picture's by the names given
    if (!command.picture.empty())
        for (int field = 0; field < 2; ++field) told.page[field] = page_name(command, field), told.table[field] = table_name(command, field);
    const MsxDecoding decoding = decode_msx_files(files, geometry, told);
    if (!decoding.problems.empty()) {
        std::fprintf(stderr, "msxdecode: the files do not fit a %d x %d picture (size %s):\n", geometry.width,
                     geometry.height, source.c_str());
        return report_problems(decoding.problems);
    }
    MsxBytes bytes;
    std::string error = "cannot encode the picture";
    if (!output_bytes(output, default_screen_mode(), decoding.picture, command.scale, preview, bytes) || !write_output(output, bytes, error)) {
        std::fprintf(stderr, "msxdecode: %s: cannot write (%s)\n", output.c_str(), error.c_str());
        return 1;
    }
    std::printf("msxdecode: %d x %d picture (size %s) written to %s\n", geometry.width, geometry.height,
                source.c_str(), output.c_str());
    print_notes(decoding);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged output
    try {
        return run_decode(argc, argv);
    } catch (const std::bad_alloc&) {  // the core fails by Status; memory alone may run out beneath it
        std::fprintf(stderr, "msxdecode: out of memory\n");
        return 1;
    } catch (const std::exception& e) {  // the last resort
        std::fprintf(stderr, "msxdecode: %s\n", e.what());
        return 1;
    }
}
