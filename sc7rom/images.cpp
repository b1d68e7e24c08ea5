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

// The first-line palettes go along for a palette screen, and for a YJK screen,
// whose border (R#7 = 0) shows palette register 0 as the V9958 does outside YJK.
bool has_first_palettes(const ScreenMode& mode) { return mode.registers != 0 || yjk_screen(mode); }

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

MsxBytes viewer_code(const ScreenMode& mode, uint8_t fixed_border) {
    const auto code = msx_viewer_code();
    MsxBytes viewer(code.begin(), code.end());
    auto set = [&](uint32_t label, uint32_t value) { viewer.at(label - map::VIEWER_START) = static_cast<uint8_t>(value); };
    const auto page_bytes = static_cast<uint32_t>(page_picture_bytes(mode));
    set(map::ms_r0, mode.r0_mode);
    set(map::ms_r2, mode.pages == 2 ? 0x3F : 0x1F);  // page 1, whose even field shows page 0
    set(map::ms_r7, fixed_colour_screen(mode) ? fixed_border : 0);
    set(map::ms_r9, mode.pages == 2 ? 0x8C : 0x80);  // 212 lines; interlace, even/odd in turn
    set(map::ms_pages, static_cast<uint32_t>(mode.pages));
    set(map::ms_palette, mode.registers != 0);
    set(map::ms_page1_at, mode.page_vram_step / 0x4000);
    set(map::ms_page_bytes, page_bytes & 0xFF);
    set(map::ms_page_bytes + 1, page_bytes >> 8);
    set(map::ms_r25, mode.r25);
    set(map::ms_machine, mode.machine);
    return viewer;
}

MsxBytes ram_image(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes) {
    MsxBytes image(map::RAM_IMAGE_SIZE, 0);
    const uint32_t table_at[2] = {map::TABLE0, map::TABLE1};
    for (int field = 0; mode.registers != 0 && field < mode.pages; ++field) {
        const MsxBytes& table = files.table[field];
        put(image, table_at[field] - map::RAM_IMAGE_START, table.data() + BLOAD_HEADER_SIZE, map::TABLE_BYTES);
    }
    if (has_first_palettes(mode)) {
        const MsxBytes first = first_palette_bytes(palettes);
        put(image, map::FIRST_PALETTES - map::RAM_IMAGE_START, first.data(), first.size());
    }
    const MsxBytes viewer = viewer_code(mode, palettes.fixed_border);
    put(image, map::VIEWER_START - map::RAM_IMAGE_START, viewer.data(), viewer.size());
    return image;
}

MsxBytes rom_image(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes) {
    MsxBytes rom(static_cast<size_t>(map::ROM_BANKS) * map::ROM_BANK_SIZE, 0xFF);
    const auto boot = msx_boot_code();
    put(rom, 0, boot.data(), boot.size());
    const MsxBytes image = ram_image(mode, files, palettes);
    put(rom, map::ROM_RAM_IMAGE, image.data(), image.size());
    const auto page_bytes = static_cast<size_t>(page_picture_bytes(mode));
    for (int field = 0; field < mode.pages; ++field)
        put(rom, map::ROM_PAGES + static_cast<size_t>(field) * page_bytes, files.page[field].data() + BLOAD_HEADER_SIZE,
            page_bytes);
    return rom;
}

std::vector<DiskFile> disk_files(const ScreenMode& mode, const Picture& picture, const FirstPalettes& palettes) {
    std::vector<DiskFile> files;
    // Names that are not 8.3 become reduc2's, or PICTURE with the screen's extensions.
    const bool today = &mode == &default_screen_mode();
    auto fallback = [&](std::string_view reduc2, std::string_view extension) {
        std::string name = "PICTURE.";
        name.append(extension);
        return today ? std::string(reduc2) : name;
    };
    for (int field = 0; field < mode.pages; ++field)
        files.push_back({msx_name(picture.names.page[field], fallback(MSX_PAGE_NAMES[field], mode.page_extension[field])),
                         picture.files.page[field]});
    for (int field = 0; mode.registers != 0 && field < mode.pages; ++field)
        files.push_back({msx_name(picture.names.table[field], fallback(MSX_TABLE_NAMES[field], mode.table_extension[field])),
                         picture.files.table[field]});
    if (has_first_palettes(mode)) files.push_back({"FIRSTPAL", bload_file(map::FIRST_PALETTES, first_palette_bytes(palettes), 0)});
    files.push_back({"VIEWER", bload_file(map::VIEWER_START, viewer_code(mode, palettes.fixed_border),
                                          static_cast<uint16_t>(map::VIEWER_START))});
    files.push_back({"AUTOEXEC.BAS", {}});
    const std::string loader = autoexec_text(mode, files);
    files.back().bytes.assign(loader.begin(), loader.end());
    return files;
}

// files: the pages, the tables, the first-line palettes (palette screens), the viewer.
std::string autoexec_text(const ScreenMode& mode, const std::vector<DiskFile>& files) {
    auto hex = [](uint32_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        return std::string(text);
    };
    auto bload = [&](size_t k) { return "BLOAD\"" + files.at(k).name + "\""; };
    const auto pages = static_cast<size_t>(mode.pages);
    std::vector<std::string> lines = {
        "10 ' Shows the " + std::string(mode.name) + " picture; a key returns here",
        "20 CLEAR 200,&H" + hex(map::RAM_IMAGE_START - 1),
        "30 SCREEN " + std::to_string(mode.screen) + ":COLOR 15,0,0:CLS",
        "40 SET PAGE 0,0:" + bload(0) + ",S",
    };
    if (pages == 2) lines.push_back("50 SET PAGE 1,1:" + bload(1) + ",S");
    // Line 60 the tables, line 70 the first-line palettes and the viewer.
    std::string tables, rest;
    const size_t viewer = files.size() - 2;
    for (size_t k = pages; k < viewer; ++k) {
        std::string& line = k < viewer - (has_first_palettes(mode) ? 1 : 0) ? tables : rest;
        if (!line.empty()) line += ':';
        line += bload(k);
    }
    if (!rest.empty()) rest += ':';
    rest += bload(viewer);
    if (!tables.empty()) lines.push_back("60 " + tables);
    lines.push_back("70 " + rest);
    lines.push_back("80 DEFUSR=&H" + hex(map::VIEWER_START) + ":A=USR(0)");
    lines.push_back("90 SCREEN 0:COLOR 15,4,4:KEY ON");
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "\x1A";
}
