// The slideshow's bytes: each picture as the record msx/slides_show.asm streams
// in (its viewer settings, tables, first-line palettes, packed pages); the
// ASCII16 MegaROM that holds the show's code and a directory of the records;
// and the disk's files: a record a picture (NAME.SLD), the show for Disk BASIC
// (SLIDES.BIN, AUTOEXEC.BAS) and for MSX-DOS (VIEW.COM).
// msx/slides_map.asm says where everything goes.
#include <algorithm>
#include <cstdio>

#include "msx/viewer_image.h"
#include "sc7rom/sc7rom.h"

namespace {

namespace map = viewer_sym;
namespace slides = slides_sym;

// The slideshow assembles the viewer into itself: the labels the records fill must be the viewer's.
static_assert(slides::mode_settings == map::mode_settings && slides::show == map::show &&
              slides::TABLE0 == map::TABLE0 && slides::FIRST_PALETTES == map::FIRST_PALETTES);

constexpr size_t BANK = map::ROM_BANK_SIZE;

void put(MsxBytes& image, size_t at, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

void put16(MsxBytes& image, size_t at, size_t value) {
    image.at(at) = static_cast<uint8_t>(value);
    image.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

size_t rom_banks_for(size_t bytes) {
    size_t banks = 2;
    while (banks * BANK < bytes) banks *= 2;
    return banks;
}

}  // namespace

MsxBytes slide_record(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes) {
    const MsxBytes viewer = viewer_code(mode, palettes.fixed_border);
    const size_t settings = map::mode_settings - map::VIEWER_START;
    MsxBytes record(viewer.begin() + static_cast<std::ptrdiff_t>(settings),
                    viewer.begin() + static_cast<std::ptrdiff_t>(map::mode_settings_end - map::VIEWER_START));
    if (mode.registers != 0)
        for (int field = 0; field < mode.pages; ++field) {
            // The table's bytes as the viewer's RAM holds them; a shorter file leaves zeros.
            const MsxBytes& table = files.table[field];
            const size_t from = std::min<size_t>(table.size(), BLOAD_HEADER_SIZE);
            const size_t have = std::min<size_t>(table.size() - from, map::TABLE_BYTES);
            record.insert(record.end(), table.begin() + static_cast<std::ptrdiff_t>(from),
                          table.begin() + static_cast<std::ptrdiff_t>(from + have));
            record.resize(record.size() + (map::TABLE_BYTES - have), 0);
        }
    if (has_first_palettes(mode)) {
        const MsxBytes first = first_palette_bytes(palettes);
        record.insert(record.end(), first.begin(), first.end());
    }
    const auto page_bytes = static_cast<size_t>(page_picture_bytes(mode));
    for (int field = 0; field < mode.pages; ++field) {
        const MsxBytes packed =
            pack_bytes(std::span<const uint8_t>(files.page[field]).subspan(BLOAD_HEADER_SIZE, page_bytes));
        record.insert(record.end(), packed.begin(), packed.end());
    }
    return record;
}

MsxBytes slides_ram_image(size_t count, int seconds, size_t directory_at) {
    MsxBytes image(slides::SLIDES_IMAGE_SIZE, 0);
    const auto code = msx_slides_code();
    put(image, map::VIEWER_START - map::RAM_IMAGE_START, code);
    put16(image, slides::slide_count - map::RAM_IMAGE_START, count);
    image.at(slides::slide_seconds - map::RAM_IMAGE_START) = static_cast<uint8_t>(seconds);
    put16(image, slides::slide_directory - map::RAM_IMAGE_START, directory_at);
    return image;
}

Status slideshow_rom(const std::vector<MsxBytes>& records, int seconds, MsxBytes& rom) {
    if (records.empty()) return Failure{"", "no pictures for the slideshow"};
    if (seconds < 0 || seconds > 255) return Failure{"", "a picture's time is 0 to 255 seconds, not " + std::to_string(seconds)};
    const size_t directory = slides::ROM_DIRECTORY;
    size_t end = directory + records.size() * slides::DIRECTORY_ENTRY;
    for (const MsxBytes& record : records) end += record.size();
    const size_t limit = slides::ROM_MAX_BANKS * BANK;
    const size_t most = (BANK - directory) / slides::DIRECTORY_ENTRY;  // the directory stays in bank 0
    if (records.size() > most)
        return Failure{"", std::to_string(records.size()) + " pictures; a slideshow cartridge holds at most " + std::to_string(most)};
    if (end > limit)
        return Failure{"", "the " + std::to_string(records.size()) + " pictures need " + std::to_string(end) +
                               " bytes; an ASCII16 cartridge holds " + std::to_string(limit) + " (" +
                               std::to_string(slides::ROM_MAX_BANKS) + " banks of 16 KB)"};
    MsxBytes image(rom_banks_for(end) * BANK, 0xFF);
    const auto boot = msx_slides_boot_code();
    put(image, 0, boot);
    put(image, map::ROM_RAM_IMAGE, slides_ram_image(records.size(), seconds, 0x4000 + directory));
    size_t at = directory + records.size() * slides::DIRECTORY_ENTRY;
    for (size_t k = 0; k < records.size(); ++k) {
        const size_t entry = directory + k * slides::DIRECTORY_ENTRY;
        image[entry] = static_cast<uint8_t>(at / BANK);
        put16(image, entry + 1, 0x4000 + at % BANK);
        put(image, at, records[k]);
        at += records[k].size();
    }
    // The bank the boot shows in page 2: one the BIOS will not take for a second cartridge.
    size_t page2 = 1;
    while (page2 * BANK < image.size() && image[page2 * BANK] == 'A' && image[page2 * BANK + 1] == 'B') ++page2;
    if (page2 * BANK >= image.size()) return Failure{"", "every bank of the cartridge starts with a cartridge header"};
    image.at(slides_boot_sym::page2_bank - 0x4000) = static_cast<uint8_t>(page2);
    rom = std::move(image);
    return {};
}

namespace {

bool dos_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '~';
}

// NAME, then NAME    SLD as the disk's slideshow finds it in its list.
std::string list_entry(const std::string& stem) {
    std::string entry = stem;
    entry.resize(8, ' ');
    return entry + "SLD";
}

MsxBytes disk_show_image(const std::vector<std::string>& stems, int seconds) {
    const auto code = msx_slides_disk_code();
    MsxBytes image(code.begin(), code.end());
    image.resize(slides_disk_sym::slide_names - map::VIEWER_START, 0);
    put16(image, slides_disk_sym::slide_count - map::VIEWER_START, stems.size());
    image.at(slides_disk_sym::slide_seconds - map::VIEWER_START) = static_cast<uint8_t>(seconds);
    for (const std::string& stem : stems) {
        const std::string entry = list_entry(stem);
        image.insert(image.end(), entry.begin(), entry.end());
    }
    return image;
}

}  // namespace

MsxBytes view_com_file(const std::vector<std::string>& stems, int seconds) {
    const MsxBytes image = disk_show_image(stems, seconds);
    const auto stub = msx_view_com_code();
    MsxBytes com(stub.begin(), stub.end());
    put16(com, view_com_sym::image_length - 0x100, image.size());
    com.insert(com.end(), image.begin(), image.end());
    return com;
}

std::vector<std::string> slide_stems(const std::vector<std::string>& page_paths) {
    std::vector<std::string> stems;
    for (const std::string& path : page_paths) {
        const size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        name = name.substr(0, name.find('.'));
        std::string stem;
        for (char c : name) {
            const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            if (dos_name_character(upper) && stem.size() < 8) stem += upper;
        }
        if (stem.empty()) stem = "PICTURE";
        const std::string base = stem;
        for (int k = 1; std::find(stems.begin(), stems.end(), stem) != stems.end(); ++k) {
            char tail[8];
            const int length = std::snprintf(tail, sizeof tail, "~%d", k % 1000000);
            stem = base.substr(0, 8 - static_cast<size_t>(length));
            stem.append(tail);
        }
        stems.push_back(stem);
    }
    return stems;
}

std::string slides_autoexec_text(size_t count) {
    auto hex = [](uint32_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        return std::string(text);
    };
    const std::string lines[] = {
        "10 ' Shows the " + std::to_string(count) + " pictures: space the next, left arrow the one before, ESC ends",
        // HIMEM (FC4Ah) below the show's end: the disk's work area is where the show would go.
        "15 IF PEEK(&HFC4B)<&H" + hex(slides::SLIDES_END >> 8) + " THEN PRINT\"Too little memory for the show\":END",
        "20 CLEAR 200,&H" + hex(slides_disk_sym::SLIDE_BUFFER - 1),
        "30 BLOAD\"SLIDES.BIN\"",
        "40 DEFUSR=&H" + hex(slides_disk_sym::SLIDES_START) + ":A=USR(0)",  // jp slides_basic_start
        "50 SCREEN 0:COLOR 15,4,4:KEY ON",
        "60 IF PEEK(&H" + hex(slides_disk_sym::slide_missing) + ") THEN PRINT\"Cannot open \";:FOR I=1 TO 11:PRINT CHR$(PEEK(&H" +
            hex(slides_disk_sym::slide_fcb) + "+I));:NEXT:PRINT",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "\x1A";
}

Status slideshow_disk_files(const std::vector<MsxBytes>& records, const std::vector<std::string>& stems, int seconds,
                            std::vector<DiskFile>& files) {
    if (records.empty() || records.size() != stems.size()) return Failure{"", "no pictures for the slideshow"};
    if (seconds < 0 || seconds > 255) return Failure{"", "a picture's time is 0 to 255 seconds, not " + std::to_string(seconds)};
    const size_t most = (slides::SLIDES_END - slides_disk_sym::slide_names) / 11;
    if (records.size() > most)
        return Failure{"", std::to_string(records.size()) + " pictures; a slideshow disk lists at most " + std::to_string(most)};
    const MsxBytes image = disk_show_image(stems, seconds);
    std::vector<DiskFile> made;
    const std::string loader = slides_autoexec_text(records.size());
    made.push_back({"AUTOEXEC.BAS", MsxBytes(loader.begin(), loader.end())});
    made.push_back({"SLIDES.BIN", bload_file(static_cast<uint16_t>(map::VIEWER_START), image, 0)});
    made.push_back({"VIEW.COM", view_com_file(stems, seconds)});
    for (size_t k = 0; k < records.size(); ++k) made.push_back({stems[k] + ".SLD", records[k]});
    files = std::move(made);
    return {};
}
