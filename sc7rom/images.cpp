// The bytes that go onto the machine: the RAM image the viewer runs in, the
// cartridge ROM around it, and the boot disk's files with their BASIC loader.
// Every place comes from msx/map.asm through the generated viewer_image.h.
#include <algorithm>
#include <cstdio>

#include "msx/viewer_image.h"
#include "common/tile_screen.h"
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

// The least VRAM of a machine that shows the screen, as the BIOS's MODE byte
// says it in bits 1-2: 0 16 KB, 1 64 KB, 2 128 KB. SCREEN 7 and 8 spread each
// page over both 64 KB halves, so they need 128 KB whatever their pages' size.
uint32_t vram_needed(const ScreenMode& mode) {
    const uint64_t end = static_cast<uint64_t>(mode.pages - 1) * mode.page_vram_step + static_cast<uint64_t>(page_picture_bytes(mode));
    if (mode.page_vram_step >= 0x10000 || end > 0x10000) return 2;
    return end > 0x4000 ? 1 : 0;
}

}  // namespace

MsxBytes bload_file(uint16_t start, const MsxBytes& body, uint16_t exec) {
    const BloadHeader header = bload_header_bytes(start, static_cast<uint16_t>(start + body.size() - 1), exec);
    MsxBytes file(header.size() + body.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(body.begin(), body.end(), file.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return file;
}

bool has_first_palettes(const ScreenMode& mode) { return mode.registers != 0 || yjk_screen(mode); }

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
    set(map::ms_vram, vram_needed(mode));
    set(map::ms_records, static_cast<uint32_t>(lines_in_page(mode) - 2));
    if (!tile_screen(mode)) return viewer;
    // The tile screens' tables as BASIC has them; no sprites show (sprite mode 2,
    // SCREEN 4: R#5's low bits set, the VDP masks them off).
    set(map::ms_tiles, mode.tms_colours ? 1 : 2);
    set(map::ms_r2, mode.name_table >> 10);
    set(map::ms_r3, mode.colour_table >> 6 | 0x7F);
    set(map::ms_r4, mode.pattern_table >> 11 | 0x03);
    set(map::ms_r5, static_cast<uint32_t>(mode.sprite_table >> 7 | (mode.sprite_end == 0xD8 ? 0x03 : 0)));
    set(map::ms_r6, 0x3800 >> 11);  // sprite patterns at 3800h, as BASIC has them
    set(map::ms_r9, 0x00);  // 192 lines
    if (mode.tms_colours) set(map::ms_r7, fixed_border == TMS_TRANSPARENT ? 1 : fixed_border & 15);  // black, not transparent
    return viewer;
}

MsxBytes ram_image(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes) {
    MsxBytes image(map::RAM_IMAGE_SIZE, 0);
    const uint32_t table_at[2] = {map::TABLE0, map::TABLE1};
    for (int field = 0; mode.registers != 0 && field < mode.pages; ++field) {
        const MsxBytes& table = files.table[field];
        // SCREEN 4's table of 192 lines is shorter than the space for one of 212.
        const size_t body = std::min<size_t>(table.size() - BLOAD_HEADER_SIZE, map::TABLE_BYTES);
        put(image, table_at[field] - map::RAM_IMAGE_START, table.data() + BLOAD_HEADER_SIZE, body);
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
    if (tile_screen(mode)) return files;  // the MSX-DOS viewer shows the bitmap screens' records
    const std::string stem = files.front().name.substr(0, files.front().name.find('.'));
    files.push_back({"VIEW.COM", view_com_file({stem}, 0)});
    files.push_back({stem + ".SLD", slide_record(mode, picture.files, palettes)});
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
    // Before CLEAR: the viewer's memory below HIMEM (a disk ROM's work area can
    // reach down into it), and a machine that shows the screen (SCREEN n would stop
    // the loader with an error on one that cannot; the viewer's own message is not
    // loaded yet). PEEKs as bytes: &H numbers above 7FFF are negative in BASIC.
    const std::string machine_name[] = {"MSX1", "MSX2", "MSX2+", "MSX turbo R"};
    const uint32_t vram = vram_needed(mode);
    std::string needs = "This picture needs an " + machine_name[std::min<size_t>(mode.machine, 3)];
    if (vram == 2) needs += " with 128 KB of video RAM";
    std::vector<std::string> lines = {
        "10 ' Shows the " + std::string(mode.name) + " picture; a key returns here",
        "12 IF PEEK(&HFC4B)*256+PEEK(&HFC4A)<" + std::to_string(map::RAM_IMAGE_END) +
            " THEN PRINT\"HIMEM is below &H" + hex(map::RAM_IMAGE_END) + ": no room for the viewer at &H" +
            hex(map::RAM_IMAGE_START) + "-&H" + hex(map::RAM_IMAGE_END - 1) + "\":END",
        "14 IF PEEK(&H2D)<" + std::to_string(mode.machine) + " OR (PEEK(&HFAFC)AND6)/2<" + std::to_string(vram) +
            " THEN PRINT\"" + needs + "\":END",
        "20 CLEAR 200,&H" + hex(map::RAM_IMAGE_START - 1),
        "30 SCREEN " + std::to_string(mode.screen) + ":COLOR 15,0,0:CLS",
        (tile_screen(mode) ? "40 " : "40 SET PAGE 0,0:") + bload(0) + ",S",
    };
    if (pages == 2) lines.push_back("50 SET PAGE 1,1:" + bload(1) + ",S");
    if (mode.machine == ScreenMode::MSX1) {
        // MSX1 BASIC has no BLOAD ,S: the page goes to RAM at 8800h (below the
        // viewer's place, which it fills until the viewer is loaded) and the BIOS's
        // LDIRVM (005Ch) copies it to VRAM 0: LD HL,8800h; LD DE,0; LD BC,size; JP 005Ch.
        const auto size = static_cast<uint32_t>(page_picture_bytes(mode));
        for (std::string& line : lines) {
            if (line.rfind("20 ", 0) == 0) line = "20 CLEAR 200,&H87FF";
            if (line.rfind("40 ", 0) == 0) line = "40 " + bload(0) + ",&H8800";
        }
        lines.push_back("50 FOR I=0 TO 11:READ B:POKE &HC000+I,B:NEXT:DEFUSR1=&HC000:A=USR1(0)");
        lines.push_back("60 DATA 33,0,136,17,0,0,1," + std::to_string(size & 0xFF) + "," + std::to_string(size >> 8) + ",195,92,0");
    }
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
