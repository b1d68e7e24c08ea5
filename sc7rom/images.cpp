// The bytes that go onto the machine: the RAM image the viewer runs in, the
// cartridge ROM around it, and the boot disk's files with their BASIC loader.
// Every place comes from msx/map.asm through the generated viewer_image.h.
#include <algorithm>
#include <cstdio>

#include "msx/viewer_image.h"
#include "sc7rom/sc7rom.h"

namespace {

namespace map = viewer_sym;

void put(MsxBytes& image, size_t at, const uint8_t* bytes, size_t count) {
    std::copy(bytes, bytes + count, image.begin() + static_cast<std::ptrdiff_t>(at));
}

// The loader's names: the input's own when they are 8.3, else reduc2's.
std::string msx_name(const std::string& path, std::string_view fallback) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const size_t dot = name.find('.');
    const size_t stem = dot == std::string::npos ? name.size() : dot;
    const size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
    bool plain = stem >= 1 && stem <= 8 && extension <= 3 && name.find('.', stem + 1) == std::string::npos;
    for (char c : name) plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '~');
    if (plain) return name;
    std::string upper(fallback);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

MsxBytes bload_file(uint16_t start, const MsxBytes& body, uint16_t exec) {
    const BloadHeader header = bload_header_bytes(start, static_cast<uint16_t>(start + body.size() - 1), exec);
    MsxBytes file(header.size() + body.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(body.begin(), body.end(), file.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return file;
}

}  // namespace

MsxBytes first_palette_bytes(const FirstPalettes& palettes) {
    MsxBytes bytes;
    for (const MsxPalette& palette : palettes.field)
        for (const MsxColour& colour : palette) {
            const auto value = palette_value_bytes(colour);
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
    return bytes;
}

MsxBytes ram_image(const MsxFiles& files, const FirstPalettes& palettes) {
    MsxBytes image(map::RAM_IMAGE_SIZE, 0);
    const uint32_t table_at[2] = {map::TABLE0, map::TABLE1};
    for (int field = 0; field < 2; ++field) {
        const MsxBytes& table = files.table[field];
        put(image, table_at[field] - map::RAM_IMAGE_START, table.data() + BLOAD_HEADER_SIZE, map::TABLE_BYTES);
    }
    const MsxBytes first = first_palette_bytes(palettes);
    put(image, map::FIRST_PALETTES - map::RAM_IMAGE_START, first.data(), first.size());
    const auto viewer = msx_viewer_code();
    put(image, map::VIEWER_START - map::RAM_IMAGE_START, viewer.data(), viewer.size());
    return image;
}

MsxBytes rom_image(const MsxFiles& files, const FirstPalettes& palettes) {
    MsxBytes rom(static_cast<size_t>(map::ROM_BANKS) * map::ROM_BANK_SIZE, 0xFF);
    const auto boot = msx_boot_code();
    put(rom, 0, boot.data(), boot.size());
    const MsxBytes image = ram_image(files, palettes);
    put(rom, map::ROM_RAM_IMAGE, image.data(), image.size());
    for (int field = 0; field < 2; ++field)
        put(rom, map::ROM_PAGES + static_cast<size_t>(field) * map::PAGE_BYTES, files.page[field].data() + BLOAD_HEADER_SIZE,
            map::PAGE_BYTES);
    return rom;
}

std::vector<DiskFile> disk_files(const Picture& picture, const FirstPalettes& palettes) {
    std::vector<DiskFile> files;
    for (int field = 0; field < 2; ++field)
        files.push_back({msx_name(picture.names.page[field], MSX_PAGE_NAMES[field]), picture.files.page[field]});
    for (int field = 0; field < 2; ++field)
        files.push_back({msx_name(picture.names.table[field], MSX_TABLE_NAMES[field]), picture.files.table[field]});
    files.push_back({"FIRSTPAL", bload_file(map::FIRST_PALETTES, first_palette_bytes(palettes), 0)});
    const auto code = msx_viewer_code();
    files.push_back({"VIEWER", bload_file(map::VIEWER_START, MsxBytes(code.begin(), code.end()),
                                          static_cast<uint16_t>(map::VIEWER_START))});
    files.push_back({"AUTOEXEC.BAS", {}});
    const std::string loader = autoexec_text(files);
    files.back().bytes.assign(loader.begin(), loader.end());
    return files;
}

// files: page 0, page 1, table 0, table 1, first-line palettes, viewer (as disk_files orders them).
std::string autoexec_text(const std::vector<DiskFile>& files) {
    auto hex = [](uint32_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        return std::string(text);
    };
    const std::string lines[] = {
        "10 ' Shows the interlaced SCREEN 7 picture; a key returns here",
        "20 CLEAR 200,&H" + hex(map::RAM_IMAGE_START - 1),
        "30 SCREEN 7:COLOR 15,0,0:CLS",
        "40 SET PAGE 0,0:BLOAD\"" + files[0].name + "\",S",
        "50 SET PAGE 1,1:BLOAD\"" + files[1].name + "\",S",
        "60 BLOAD\"" + files[2].name + "\":BLOAD\"" + files[3].name + "\"",
        "70 BLOAD\"" + files[4].name + "\":BLOAD\"" + files[5].name + "\"",
        "80 DEFUSR=&H" + hex(map::VIEWER_START) + ":A=USR(0)",
        "90 SCREEN 0:COLOR 15,4,4:KEY ON",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "\x1A";
}
