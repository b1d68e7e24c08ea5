// Finding and reading one picture's files: reduc2's names in a folder, or the
// page, tables and preview named after one picture (NAME.SC7, .S17, .PL0, .PL1, and
// NAME.BMP or sc7convert's NAME.PRV.PNG; for another screen the extensions of
// its record, NAME.SC5 with .PL5, ...). A picture's files are taken only under
// its own names, so that another picture's files beside it are never mixed in.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "common/bmp.h"
#include "common/classic/names.h"
#include "common/platform/output_files.h"
#include "common/picture_set.h"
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

Status missing(const ScreenMode& mode, const PictureNames& names) {
    for (int field = 0; field < mode.pages; ++field) {
        if (!is_file(names.page[field])) return Failure{names.page[field], "no such file"};
        if (mode.registers != 0 && !is_file(names.table[field])) return Failure{names.table[field], "no such file"};
    }
    return {};
}

// A page file's BLOAD end address, or 0 when it cannot be read.
uint16_t bload_end(const std::string& path) {
    uint8_t header[BLOAD_HEADER_SIZE] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return got == sizeof header ? static_cast<uint16_t>(header[3] | header[4] << 8) : 0;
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

// The screen a page names by its extension: SCREEN 7 interlaced for today's
// end address D401 or another extension; else interlaced when the second page
// (NAME.S15, ...) is beside it, one page when not.
const ScreenMode& named_mode(const std::string& folder, const std::string& page0, const std::string& stem) {
    const size_t dot = page0.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : page0.substr(dot + 1);
    const ScreenMode* one = nullptr;
    const ScreenMode* two = nullptr;
    for (const ScreenMode& mode : screen_modes())
        if (same_in_any_case(extension, mode.page_extension[0])) (mode.interlaced ? two : one) = &mode;
    if (one != nullptr && two == nullptr) return *one;  // a screen of one page only (SCREEN 2, 4)
    if (one == nullptr || two == nullptr) return default_screen_mode();
    if (two == &default_screen_mode())
        return bload_end(in_any_case(folder, page0)) == default_screen_mode().page_file_end ? *two : *one;
    return is_file(in_any_case(folder, stem + "." + std::string(two->page_extension[1]))) ? *two : *one;
}

// NAME.SC7 with its siblings, each under the picture's own name only.
void picture_names(const std::string& folder, const std::string& page0, const ScreenMode& mode, PictureNames& names) {
    const size_t dot = page0.find_last_of('.');
    const std::string stem = dot == std::string::npos ? page0 : page0.substr(0, dot);
    names.page[0] = in_any_case(folder, page0);
    // A missing sibling is named in the page's letter case (A.SC7 wants A.PL0).
    const bool upper = dot != std::string::npos && dot + 1 < page0.size() && std::isupper(static_cast<unsigned char>(page0[dot + 1]));
    // The set's own names (the one rule sc7convert and msxdecode use), each found
    // in any letter case, or in the page's letter case when missing.
    const PictureSet set = picture_set(mode, stem);
    auto sibling = [&](const std::string& name) {
        std::string extension = name.substr(stem.size());
        for (char& c : extension) {
            const auto byte = static_cast<unsigned char>(c);
            c = static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
        }
        return in_any_case(folder, stem + extension);
    };
    if (mode.pages == 2) names.page[1] = sibling(set.page[1]);
    for (int field = 0; mode.registers != 0 && field < mode.pages; ++field) names.table[field] = sibling(set.table[field]);
    // sc7convert's preview first: beside its files, NAME.BMP may well be the photo it was made from.
    names.preview = sibling(set.preview);
    if (!is_file(names.preview)) names.preview = sibling(stem + ".bmp");
}

bool is_png_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".png";
}

Failure wrong_size(const std::string& path, int64_t width, int64_t height) {
    return {path, std::to_string(width) + " x " + std::to_string(height) + ", a preview is " +
                      std::to_string(MSX_SCREEN_WIDTH) + " x " + std::to_string(MSX_SCREEN_HEIGHT)};
}

// A PNG preview holds each level as the screen shows it (level x 255 / 7); the
// palette step reads previews as reduc2 writes them, so it gets that form back.
// Its size is checked from the header before a row is read; a value that is no
// shown level leaves the preview unread, with the reason.
Status read_png_preview(const std::string& path, MsxBytes& bmp) {
    PictureReader reader;
    if (Status opened = open_picture(path, Background{}, reader); !opened.ok()) return opened;
    if (reader.width != MSX_SCREEN_WIDTH || reader.height != MSX_SCREEN_HEIGHT || reader.orientation != 1)
        return wrong_size(path, reader.width, reader.height);
    MsxPicture picture{MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT, {}, {}};
    picture.pixels.reserve(static_cast<size_t>(MSX_SCREEN_WIDTH) * MSX_SCREEN_HEIGHT);
    std::vector<uint8_t> row(3 * static_cast<size_t>(MSX_SCREEN_WIDTH));
    for (int32_t y = 0; y < MSX_SCREEN_HEIGHT; ++y) {
        if (Status read = read_picture_row(reader, row); !read.ok()) return read;
        for (size_t x = 0; x < row.size(); x += 3) {
            uint8_t levels[3];
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t value = row[x + c];
                levels[c] = static_cast<uint8_t>((value * 7 + 127) / 255);
                if (shown_level(levels[c]) != value)
                    return Failure{path, "not a preview (a value of " + std::to_string(value) + " is no MSX2 level)"};
            }
            picture.pixels.push_back(MsxColour{levels[0], levels[1], levels[2]});
        }
    }
    bmp = msx_picture_bmp(picture, LevelScale::Times32);
    return {};
}

// A BMP preview is read whole as reduc2 wrote it, once its header says 512 x 424.
Status read_bmp_preview(const std::string& path, MsxBytes& bmp) {
    std::string cause;
    if (!read_whole_file(path, bmp, cause, MAX_INPUT_BYTES)) return Failure{path, "cannot read (" + cause + ")"};
    if (bmp.size() < BMP_HEADER_SIZE) return Failure{path, "not a BMP (" + std::to_string(bmp.size()) + " bytes)"};
    const BmpHeader header = bmp_parse_header(std::span<const uint8_t, BMP_HEADER_SIZE>(bmp.data(), BMP_HEADER_SIZE));
    if (header.signature != BMP_SIGNATURE) return Failure{path, "not a BMP"};
    const BmpDimensions size = bmp_dimensions(header);
    if (size.width != MSX_SCREEN_WIDTH || size.height != MSX_SCREEN_HEIGHT) return wrong_size(path, size.width, size.height);
    return {};
}

// A file's header and length against what the screen's files have.
Status shape_problem(const std::string& name, const MsxBytes& bytes, const BloadHeader& header, size_t length) {
    if (bytes.size() < BLOAD_HEADER_SIZE || !std::equal(header.begin(), header.end(), bytes.begin()))
        return Failure{name, "BLOAD header " + header_hex(bytes) + ", not " + header_hex(header)};
    if (bytes.size() != length)
        return Failure{name, std::to_string(bytes.size()) + " bytes, not " + std::to_string(length)};
    return {};
}

// The pages and tables of a screen other than SCREEN 7 interlaced: each page
// file is VRAM from 0 up to its end address, each table today's table of 212 lines.
std::vector<std::string> file_shapes(const ScreenMode& mode, const Picture& picture) {
    std::vector<std::string> problems;
    const auto page_length = static_cast<size_t>(page_file_size(mode));
    const auto table_length = static_cast<size_t>(table_file_size(mode));
    for (int field = 0; field < mode.pages; ++field) {
        if (Status shape = shape_problem(picture.names.page[field], picture.files.page[field], page_file_header(mode), page_length);
            !shape.ok())
            problems.push_back(shape.text());
        if (mode.registers == 0) continue;
        if (Status shape = shape_problem(picture.names.table[field], picture.files.table[field], table_bload_header(field), table_length);
            !shape.ok())
            problems.push_back(shape.text());
    }
    return problems;
}

Status read_whole(const std::string& path, MsxBytes& bytes) {
    std::string cause;
    if (read_whole_file(path, bytes, cause, MAX_INPUT_BYTES)) return {};
    return Failure{path, "cannot read (" + cause + ")"};
}

}  // namespace

Status find_picture(const std::string& where, PictureNames& names, const ScreenMode*& mode) {
    mode = &default_screen_mode();
    if (is_directory(where)) {
        folder_names(where, names);
    } else {
        std::string folder, last;
        split_path(where, folder, last);
        if (!is_directory(folder)) return Failure{where, "no such folder or file"};
        if (!is_file(in_any_case(folder, last))) return Failure{where, "no such folder or file"};
        // reduc2's page stands for reduc2's five files; any other page for its own picture's.
        if (same_in_any_case(last, MSX_PAGE_NAMES[0])) {
            folder_names(folder, names);
        } else {
            const size_t dot = last.find_last_of('.');
            mode = &named_mode(folder, last, dot == std::string::npos ? last : last.substr(0, dot));
            picture_names(folder, last, *mode, names);
        }
    }
    if (!is_file(names.preview)) names.preview.clear();
    return missing(*mode, names);
}

Status find_picture(const std::string& where, PictureNames& names) {
    const ScreenMode* mode = nullptr;
    return find_picture(where, names, mode);
}

std::vector<std::string> read_picture(const PictureNames& names, Picture& picture) {
    return read_picture(default_screen_mode(), names, picture);
}

std::vector<std::string> read_picture(const ScreenMode& mode, const PictureNames& names, Picture& picture) {
    std::vector<std::string> problems;
    picture.mode = &mode;
    picture.names = names;
    const bool tables = mode.registers != 0;
    for (int field = 0; field < mode.pages; ++field) {
        if (Status read = read_whole(names.page[field], picture.files.page[field]); !read.ok()) problems.push_back(read.text());
        if (!tables) continue;
        if (Status read = read_whole(names.table[field], picture.files.table[field]); !read.ok()) problems.push_back(read.text());
    }
    if (!problems.empty()) return problems;
    if (&mode != &default_screen_mode()) {
        problems = file_shapes(mode, picture);
        if (problems.empty()) problems = files_that_do_not_belong(picture);
        return problems;  // the preview of another screen is not read: the viewer needs none
    }
    if (!names.preview.empty()) {
        MsxBytes preview;
        const Status read =
            is_png_name(names.preview) ? read_png_preview(names.preview, preview) : read_bmp_preview(names.preview, preview);
        if (!read.ok()) problems.push_back(read.text());
        else picture.preview = std::move(preview);
    }
    if (!problems.empty()) return problems;
    const MsxFileNames told{{names.page[0], names.page[1]}, {names.table[0], names.table[1]}};
    problems = check_msx_files(picture.files, MsxGeometry{MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT}, told);
    if (problems.empty()) problems = files_that_do_not_belong(picture);
    return problems;
}
