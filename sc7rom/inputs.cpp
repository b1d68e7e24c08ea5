// Finding and reading one picture's files: reduc2's names in a folder, or the
// page, tables and preview named after one picture (NAME.SC7, .S17, .PL0, .PL1, and
// NAME.BMP or sc7convert's NAME.PRV.PNG).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// NAME.SC7 with its siblings; reduc2's table and preview names when the picture's own are not there.
void picture_names(const std::string& folder, const std::string& page0, PictureNames& names) {
    const size_t dot = page0.find_last_of('.');
    const std::string stem = dot == std::string::npos ? page0 : page0.substr(0, dot);
    names.page[0] = in_any_case(folder, page0);
    names.page[1] = in_any_case(folder, stem + ".s17");
    names.table[0] = in_any_case(folder, stem + ".pl0");
    names.table[1] = in_any_case(folder, stem + ".pl1");
    // sc7convert's preview first: beside its files, NAME.BMP may well be the photo it was made from.
    names.preview = in_any_case(folder, stem + ".prv.png");
    if (!is_file(names.preview)) names.preview = in_any_case(folder, stem + ".bmp");
    if (!is_file(names.table[0]) && !is_file(names.table[1])) {
        for (int field = 0; field < 2; ++field) names.table[field] = in_any_case(folder, std::string(MSX_TABLE_NAMES[field]));
        if (!is_file(names.preview)) names.preview = in_any_case(folder, std::string(MSX_PREVIEW_NAME));
    }
}

bool is_png_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".png";
}

// A PNG preview holds each level as the screen shows it (level x 255 / 7); the
// palette step reads previews as reduc2 writes them, so it gets that form back.
// A value that is no shown level leaves the preview unread, with the reason.
std::optional<std::string> read_png_preview(const std::string& path, MsxBytes& bmp) {
    RgbImage image;
    std::string error;
    if (!decode_picture(path, Background{}, image, error)) return path + ": " + error;
    MsxPicture picture{image.width, image.height, std::vector<MsxColour>(image.pixels.size() / 3)};
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        uint8_t levels[3];
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t value = image.pixels[3 * i + c];
            levels[c] = static_cast<uint8_t>((value * 7 + 127) / 255);
            if (shown_level(levels[c]) != value)
                return path + ": not a preview (a value of " + std::to_string(value) + " is no MSX2 level)";
        }
        picture.pixels[i] = MsxColour{levels[0], levels[1], levels[2]};
    }
    bmp = msx_picture_bmp(picture, LevelScale::Times32);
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
        picture_names(folder, last, names);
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
            is_png_name(names.preview) ? read_png_preview(names.preview, preview) : read_whole(names.preview, preview);
        if (problem) problems.push_back(*problem);
        else picture.preview = std::move(preview);
    }
    if (!problems.empty()) return problems;
    const MsxFileNames told{{names.page[0], names.page[1]}, {names.table[0], names.table[1]}};
    return check_msx_files(picture.files, MsxGeometry{MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT}, told);
}
