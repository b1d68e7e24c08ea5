// Finding and reading one picture's files: reduc2's names in a folder, or the
// page, tables and preview named after one picture (NAME.SC7, .S17, .PL0, .PL1, and
// NAME.BMP or sc7convert's NAME.PRV.PNG). A picture's files are taken only under
// its own names, so that another picture's files beside it are never mixed in.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/bmp.h"
#include "common/names.h"
#include "common/output_files.h"
#include "decode/picture_reader.h"
#include "sc7rom/sc7rom.h"
#include "tools/msxdecode.h"

namespace {

constexpr uint64_t MAX_INPUT_BYTES = 1ULL << 24;  // far above any file that fits

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The entry of `folder` named `name` in any letter case, else the name as written.
std::string in_any_case(const std::string& folder, const std::string& name) {
    return resolve_entry(ResolvedName{folder, name});
}

void split_path(const std::string& path, std::string& folder, std::string& last) {
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    last = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> missing(const PictureNames& names) {
    for (int field = 0; field < 2; ++field) {
        if (!is_file(names.page[field])) return names.page[field] + ": no such file";
        if (!is_file(names.table[field])) return names.table[field] + ": no such file";
    }
    return std::nullopt;
}

void folder_names(const std::string& folder, PictureNames& names) {
    for (int field = 0; field < 2; ++field) {
        names.page[field] = in_any_case(folder, std::string(MSX_PAGE_NAMES[field]));
        names.table[field] = in_any_case(folder, std::string(MSX_TABLE_NAMES[field]));
    }
    names.preview = in_any_case(folder, std::string(MSX_PREVIEW_NAME));
}

bool same_in_any_case(std::string a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// NAME.SC7 with its siblings, each under the picture's own name only.
void picture_names(const std::string& folder, const std::string& page0, PictureNames& names) {
    const size_t dot = page0.find_last_of('.');
    const std::string stem = dot == std::string::npos ? page0 : page0.substr(0, dot);
    names.page[0] = in_any_case(folder, page0);
    // A missing sibling is named in the page's letter case (A.SC7 wants A.PL0).
    const bool upper = dot != std::string::npos && dot + 1 < page0.size() && std::isupper(static_cast<unsigned char>(page0[dot + 1]));
    auto sibling = [&](std::string extension) {
        for (char& c : extension) c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c)) : c);
        return in_any_case(folder, stem + extension);
    };
    names.page[1] = sibling(".s17");
    names.table[0] = sibling(".pl0");
    names.table[1] = sibling(".pl1");
    // sc7convert's preview first: beside its files, NAME.BMP may well be the photo it was made from.
    names.preview = sibling(".prv.png");
    if (!is_file(names.preview)) names.preview = sibling(".bmp");
}

bool is_png_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".png";
}

std::string wrong_size(const std::string& path, int64_t width, int64_t height) {
    return path + ": " + std::to_string(width) + " x " + std::to_string(height) + ", a preview is " +
           std::to_string(MSX_SCREEN_WIDTH) + " x " + std::to_string(MSX_SCREEN_HEIGHT);
}

// A PNG preview holds each level as the screen shows it (level x 255 / 7); the
// palette step reads previews as reduc2 writes them, so it gets that form back.
// Its size is checked from the header before a row is read; a value that is no
// shown level leaves the preview unread, with the reason.
std::optional<std::string> read_png_preview(const std::string& path, MsxBytes& bmp) {
    PictureReader reader;
    if (!open_picture(path, Background{}, reader)) return path + ": " + reader.error;
    if (reader.width != MSX_SCREEN_WIDTH || reader.height != MSX_SCREEN_HEIGHT || reader.orientation != 1)
        return wrong_size(path, reader.width, reader.height);
    MsxPicture picture{MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT, {}};
    picture.pixels.reserve(static_cast<size_t>(MSX_SCREEN_WIDTH) * MSX_SCREEN_HEIGHT);
    std::vector<uint8_t> row(3 * static_cast<size_t>(MSX_SCREEN_WIDTH));
    for (int32_t y = 0; y < MSX_SCREEN_HEIGHT; ++y) {
        if (!read_picture_row(reader, row)) return path + ": " + reader.error;
        for (size_t x = 0; x < row.size(); x += 3) {
            uint8_t levels[3];
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t value = row[x + c];
                levels[c] = static_cast<uint8_t>((value * 7 + 127) / 255);
                if (shown_level(levels[c]) != value)
                    return path + ": not a preview (a value of " + std::to_string(value) + " is no MSX2 level)";
            }
            picture.pixels.push_back(MsxColour{levels[0], levels[1], levels[2]});
        }
    }
    bmp = msx_picture_bmp(picture, LevelScale::Times32);
    return std::nullopt;
}

// A BMP preview is read whole as reduc2 wrote it, once its header says 512 x 424.
std::optional<std::string> read_bmp_preview(const std::string& path, MsxBytes& bmp) {
    std::string cause;
    if (!read_whole_file(path, bmp, cause, MAX_INPUT_BYTES)) return path + ": cannot read (" + cause + ")";
    if (bmp.size() < BMP_HEADER_SIZE) return path + ": not a BMP (" + std::to_string(bmp.size()) + " bytes)";
    const BmpHeader header = bmp_parse_header(std::span<const uint8_t, BMP_HEADER_SIZE>(bmp.data(), BMP_HEADER_SIZE));
    if (header.signature != BMP_SIGNATURE) return path + ": not a BMP";
    const BmpDimensions size = bmp_dimensions(header);
    if (size.width != MSX_SCREEN_WIDTH || size.height != MSX_SCREEN_HEIGHT) return wrong_size(path, size.width, size.height);
    return std::nullopt;
}

std::optional<std::string> read_whole(const std::string& path, MsxBytes& bytes) {
    std::string cause;
    if (read_whole_file(path, bytes, cause, MAX_INPUT_BYTES)) return std::nullopt;
    return path + ": cannot read (" + cause + ")";
}

}  // namespace

std::optional<std::string> find_picture(const std::string& where, PictureNames& names) {
    if (is_directory(where)) {
        folder_names(where, names);
    } else {
        std::string folder, last;
        split_path(where, folder, last);
        if (!is_directory(folder)) return where + ": no such folder or file";
        if (!is_file(in_any_case(folder, last))) return where + ": no such folder or file";
        // reduc2's page stands for reduc2's five files; any other page for its own picture's.
        if (same_in_any_case(last, MSX_PAGE_NAMES[0])) folder_names(folder, names);
        else picture_names(folder, last, names);
    }
    if (!is_file(names.preview)) names.preview.clear();
    return missing(names);
}

std::vector<std::string> read_picture(const PictureNames& names, Picture& picture) {
    std::vector<std::string> problems;
    picture.names = names;
    for (int field = 0; field < 2; ++field) {
        if (auto problem = read_whole(names.page[field], picture.files.page[field])) problems.push_back(*problem);
        if (auto problem = read_whole(names.table[field], picture.files.table[field])) problems.push_back(*problem);
    }
    if (!names.preview.empty()) {
        MsxBytes preview;
        const auto problem =
            is_png_name(names.preview) ? read_png_preview(names.preview, preview) : read_bmp_preview(names.preview, preview);
        if (problem) problems.push_back(*problem);
        else picture.preview = std::move(preview);
    }
    if (!problems.empty()) return problems;
    const MsxFileNames told{{names.page[0], names.page[1]}, {names.table[0], names.table[1]}};
    problems = check_msx_files(picture.files, MsxGeometry{MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT}, told);
    if (problems.empty()) problems = files_that_do_not_belong(picture);
    return problems;
}
