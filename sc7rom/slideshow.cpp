// The slideshow's bytes: each picture as the record msx/slideshow.asm streams
// in (its viewer settings, tables, first-line palettes, packed pages), and the
// ASCII16 MegaROM that holds the show's code and a directory of the records.
// msx/slides_map.asm says where everything goes.
#include <algorithm>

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
                    viewer.begin() + static_cast<std::ptrdiff_t>(map::show - map::VIEWER_START));
    if (mode.registers != 0) {
        for (int field = 0; field < mode.pages; ++field) {
            const MsxBytes& table = files.table[field];
            record.insert(record.end(), table.begin() + BLOAD_HEADER_SIZE,
                          table.begin() + static_cast<std::ptrdiff_t>(BLOAD_HEADER_SIZE + map::TABLE_BYTES));
        }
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

std::optional<std::string> slideshow_rom(const std::vector<MsxBytes>& records, int seconds, MsxBytes& rom) {
    if (records.empty()) return "no pictures for the slideshow";
    if (seconds < 0 || seconds > 255) return "a picture's time is 0 to 255 seconds, not " + std::to_string(seconds);
    const size_t directory = slides::ROM_DIRECTORY;
    size_t end = directory + records.size() * slides::DIRECTORY_ENTRY;
    for (const MsxBytes& record : records) end += record.size();
    const size_t limit = slides::ROM_MAX_BANKS * BANK;
    const size_t most = (BANK - directory) / slides::DIRECTORY_ENTRY;  // the directory stays in bank 0
    if (records.size() > most)
        return std::to_string(records.size()) + " pictures; a slideshow cartridge holds at most " + std::to_string(most);
    if (end > limit)
        return "the " + std::to_string(records.size()) + " pictures need " + std::to_string(end) +
               " bytes; an ASCII16 cartridge holds " + std::to_string(limit) + " (" +
               std::to_string(slides::ROM_MAX_BANKS) + " banks of 16 KB)";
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
    if (page2 * BANK >= image.size()) return "every bank of the cartridge starts with a cartridge header";
    image.at(slides_boot_sym::page2_bank - 0x4000) = static_cast<uint8_t>(page2);
    rom = std::move(image);
    return std::nullopt;
}
