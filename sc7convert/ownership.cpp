// Which files of an output's name sc7convert may replace: only those it wrote.
// Its PNGs carry a tEXt chunk "Software" = "sc7convert"; its other files (the
// pages, tables, ROM and disk) have the length and the leading header bytes of
// the file that is to replace them, or of a page or table of that extension in
// another screen mode (a picture made again in another mode), and count as ours
// only beside a view (STEM.PNG) that carries the mark, since a set of ours always
// holds one.
#include "common/platform/output_files.h"
#include "sc7convert/sc7convert.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

// Larger than any PNG of ours (512 x 424 RGB, stored uncompressed, is 650 KB).
constexpr uint64_t MAX_OUR_PNG = 2u << 20;

uint32_t big_endian(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A file of ours under this name from a run in another mode: a page or table of
// any mode whose extension the name has (STEM.SC7 of SCREEN 7 interlaced before
// one of SCREEN 7, STEM.PL5 of SCREEN 5 before one of SCREEN 5 interlaced).
bool another_modes_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string_view extension = std::string_view(path).substr(path.find_last_of('.') + 1);
    const auto has = [&](const BloadHeader& header, int64_t size) {
        return static_cast<int64_t>(bytes.size()) == size && std::equal(header.begin(), header.end(), bytes.begin());
    };
    for (const ScreenMode& mode : screen_modes())
        for (int k = 0; k < mode.pages; ++k) {
            const auto at = static_cast<size_t>(k);
            if (same_letters(extension, mode.page_extension[at]) && has(page_file_header(mode), page_file_size(mode))) return true;
            if (mode.registers > 0 && same_letters(extension, mode.table_extension[at]) &&
                has(table_bload_header(k), table_file_size(mode)))
                return true;
        }
    return false;
}

bool ours(const std::string& path, const OutputFile& file, bool view_ours) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (file.png) return read_whole_file(path, bytes, ignored, MAX_OUR_PNG) && png_carries_our_mark(bytes);
    constexpr uint64_t MAX_OUR_FILE = 1u << 20;  // larger than any page, table, ROM or disk of ours
    if (!view_ours || !read_whole_file(path, bytes, ignored, std::max<uint64_t>(file.bytes->size(), MAX_OUR_FILE)))
        return false;
    const size_t header = std::min(file.header, bytes.size());
    if (bytes.size() == file.bytes->size() &&
        std::equal(bytes.begin(), bytes.begin() + static_cast<long>(header), file.bytes->begin()))
        return true;
    return another_modes_file(path, bytes);
}

}  // namespace

bool png_carries_our_mark(const std::vector<uint8_t>& png) {
    static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr char MARK[] = "Software\0" SOFTWARE_MARK;  // keyword, NUL, text
    if (png.size() < 8 || std::memcmp(png.data(), SIGNATURE, 8) != 0) return false;
    // The chunks before the image data: length, type, data, CRC.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = big_endian(png, at);
        if (length > png.size() - at - 12) return false;
        const uint8_t* type = png.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
        if (std::memcmp(type, "tEXt", 4) == 0 && length == sizeof MARK - 1 &&
            std::memcmp(type + 4, MARK, sizeof MARK - 1) == 0)
            return true;
        at += 12 + size_t{length};
    }
    return false;
}

Status foreign_output(const std::string& folder, const std::string& view, const std::vector<OutputFile>& files) {
    const std::string view_path = path_in(folder, view);
    std::vector<uint8_t> bytes;
    std::string ignored;
    const bool view_ours = read_whole_file(view_path, bytes, ignored, MAX_OUR_PNG) && png_carries_our_mark(bytes);
    // The PNGs first: when the view is not ours, that is the cause to name.
    std::vector<const OutputFile*> in_order;
    for (const bool png : {true, false})
        for (const OutputFile& file : files)
            if (file.png == png) in_order.push_back(&file);
    for (const OutputFile* output : in_order) {
        const OutputFile& file = *output;
        const std::string path = path_in(folder, *file.name);
        std::error_code missing;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) continue;  // nothing to lose
        if (!ours(path, file, view_ours)) return Failure{path, "exists, not written by sc7convert (use --force to replace it)"};
    }
    return {};
}
