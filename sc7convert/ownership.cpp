// Which files of an output's name sc7convert may replace: only those it wrote.
// Its PNGs carry a tEXt chunk "Software" = "sc7convert"; its other files (the
// pages, tables, ROM and disk) have the length and the leading header bytes of
// the file that is to replace them, and count as ours only beside a view
// (STEM.PNG) that carries the mark, since a set of ours always holds one.
#include "common/output_files.h"
#include "sc7convert/sc7convert.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Larger than any PNG of ours (512 x 424 RGB, stored uncompressed, is 650 KB).
constexpr uint64_t MAX_OUR_PNG = 2u << 20;

uint32_t big_endian(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

bool ours(const std::string& path, const OutputFile& file, bool view_ours) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (file.png) return read_whole_file(path, bytes, ignored, MAX_OUR_PNG) && png_carries_our_mark(bytes);
    if (!view_ours || !read_whole_file(path, bytes, ignored, file.bytes->size())) return false;
    const size_t header = std::min(file.header, bytes.size());
    return bytes.size() == file.bytes->size() && std::equal(bytes.begin(), bytes.begin() + static_cast<long>(header),
                                                            file.bytes->begin());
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

std::string foreign_output(const std::string& folder, const std::string& view, const std::vector<OutputFile>& files) {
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
        if (!ours(path, file, view_ours))
            return path + ": exists, not written by sc7convert (use --force to replace it)";
    }
    return "";
}
