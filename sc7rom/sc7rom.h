// sc7rom: packs the converter's pages and palette tables, with the viewer, into
// what an MSX2 can start: an ASCII16 cartridge ROM, or a 720 KB boot disk.
// msx/map.asm says where everything goes; msx/viewer_image.h (made by the build
// from it) gives those places and the assembled viewer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/msx_format.h"
#include "common/screen_mode.h"

// Where one picture's files are. The preview is optional.
struct PictureNames {
    std::string page[2];   // out514.sc7, out514.s17 (or NAME.SC7, NAME.S17)
    std::string table[2];  // paldump0, paldump1 (or NAME.PL0, NAME.PL1)
    std::string preview;   // out522.bmp (or NAME.BMP, NAME.PRV.PNG); empty when there is none
};

struct Picture {
    const ScreenMode* mode = &default_screen_mode();
    PictureNames names;
    MsxFiles files;
    std::optional<MsxBytes> preview;
};

// Each page's palette for its first line: the table's full palette with the
// first line's colours, as the preview shows them, in the registers it uses
// (SCREEN 7 interlaced), or the palette the page file carries for BASIC.
// SCREEN 8 has none; its border is a colour byte, the background's.
struct FirstPalettes {
    MsxPalette field[2];
    uint8_t fixed_border = 0;
};

// --- inputs.cpp ---
// Finds the files of `where`: a folder holding reduc2's files (or its page
// out514.sc7 named), or a page NAME.SC7 with NAME.S17, NAME.PL0, NAME.PL1 and, if
// there, NAME.PRV.PNG or NAME.BMP beside it, never another picture's names. Names
// match in any letter case. Fails, naming the file, when a file is missing.
Status find_picture(const std::string& where, PictureNames& names);
// The same, with the screen the page's extension names (and, for SCREEN 7, its
// end address; for the others, whether the second page is beside it).
Status find_picture(const std::string& where, PictureNames& names, const ScreenMode*& mode);
// Reads the files and checks them against a 512 x 424 picture and each other
// (a preview's size before its pixels); one problem per file that does not fit,
// each naming the file.
std::vector<std::string> read_picture(const PictureNames& names, Picture& picture);
// The same for a picture of `mode`: each page and table must have its header and length.
std::vector<std::string> read_picture(const ScreenMode& mode, const PictureNames& names, Picture& picture);

// --- belonging.cpp ---
// Whether the files are one picture's: each table changes only registers that
// the line before does not use (the converters' rule, so another picture's
// table breaks it on nearly every line), and the preview shows, from each
// field's second line on, what the pages and tables show. One problem per
// file that does not belong, each naming it.
std::vector<std::string> files_that_do_not_belong(const Picture& picture);

// --- first_palettes.cpp ---
// The first-line palettes; fails (naming the preview) when the preview does
// not fit the pages. Without a preview the tables' palettes are taken.
Status first_line_palettes(const Picture& picture, FirstPalettes& palettes);
// One pixel of a 24-bit BMP, as levels (byte / 32), or none when the file does not
// hold it or its bytes are not levels x 32.
std::optional<MsxColour> bmp_pixel_levels(const MsxBytes& bmp, int32_t x, int32_t line);

// Whether the first-line palettes go along: for a palette screen, and for a YJK
// screen, whose border (R#7 = 0) shows palette register 0 as the V9958 does outside YJK.
bool has_first_palettes(const ScreenMode& mode);

// A file BLOAD loads to `start` (and runs from `exec` with ,R): its header, then `body`.
MsxBytes bload_file(uint16_t start, const MsxBytes& body, uint16_t exec);

// --- images.cpp ---
MsxBytes first_palette_bytes(const FirstPalettes& palettes);
// A YJK screen's border: palette register 0 of both fields (its other registers no pixel shows).
inline void set_yjk_border(FirstPalettes& palettes, MsxColour border) {
    for (MsxPalette& palette : palettes.field) palette[0] = border;
}  // 64 bytes, field 0 first
// The viewer with the screen's VDP values in its mode_settings (see viewer.asm).
MsxBytes viewer_code(const ScreenMode& mode, uint8_t fixed_border);
// What the viewer finds in RAM from A000: the table bodies, the first-line
// palettes, the viewer; zeros for what the mode has not.
MsxBytes ram_image(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes);
// The 128 KB ASCII16 cartridge: the pages' picture lines from ROM_PAGES on.
MsxBytes rom_image(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes);
inline MsxBytes rom_image(const MsxFiles& files, const FirstPalettes& palettes) {
    return rom_image(default_screen_mode(), files, palettes);
}

// The files of the boot disk, each a name (8.3, upper case) and its bytes.
struct DiskFile {
    std::string name;
    MsxBytes bytes;
};
// The pages, the tables, FIRSTPAL (palette modes), VIEWER and AUTOEXEC.BAS;
// then for MSX-DOS VIEW.COM and the picture packed as a slideshow holds it,
// STEM.SLD after the first page's name (`VIEW STEM`).
std::vector<DiskFile> disk_files(const ScreenMode& mode, const Picture& picture, const FirstPalettes& palettes);
inline std::vector<DiskFile> disk_files(const Picture& picture, const FirstPalettes& palettes) {
    return disk_files(*picture.mode, picture, palettes);
}
// The BASIC loader, CR LF lines; `files` as disk_files orders them.
std::string autoexec_text(const ScreenMode& mode, const std::vector<DiskFile>& files);

// --- disk_image.cpp ---
// 2DD: 80 tracks on both sides; 1DD: on one side.
enum class DiskSize { DoubleSided720, SingleSided360 };
// The 720 KB MSX boot disk (FAT12, media F9h) or the 360 KB one (media F8h)
// holding the files in this order, its boot sector handing over to Disk BASIC;
// the same files give the same bytes. It fails, and no image, when a name
// is not NAME.EXT of upper-case MSX-DOS characters or is there twice, or the
// files do not fit (the failure names no file: the caller names the disk).
Status disk_image(const std::vector<DiskFile>& files, MsxBytes& image, DiskSize size = DiskSize::DoubleSided720);

// --- packing.cpp (the format is stated there) ---
// How many Z80 cycles of unpacking a byte less is worth (bench/slides.sh shows the trade).
constexpr unsigned PACKING_CYCLES_PER_BYTE = 500;
// The bytes as the packed stream that msx/unpack.asm writes into VRAM, end
// token included: the stream of least bytes x cycles_per_byte + the Z80 cycles
// the unpacker takes (0: the quickest, very large: the shortest).
MsxBytes pack_bytes(std::span<const uint8_t> bytes, unsigned cycles_per_byte = PACKING_CYCLES_PER_BYTE);
// The stream's bytes, at most `limit` of them; fails when the stream is
// not one, runs past its end or gives more. `used`: the stream's length.
Status unpack_bytes(std::span<const uint8_t> packed, size_t limit, MsxBytes& bytes, size_t* used = nullptr);

// --- slideshow.cpp (msx/slides_map.asm lays it out) ---
// One picture as the slideshow streams it in: the viewer's mode_settings for
// its screen, its tables and first-line palettes (palette screens), its pages packed.
MsxBytes slide_record(const ScreenMode& mode, const MsxFiles& files, const FirstPalettes& palettes);
// The slideshow's RAM image (the viewer and the show, from A000), for `count`
// pictures of `seconds` each (0: until a key), its directory at `directory_at`.
MsxBytes slides_ram_image(size_t count, int seconds, size_t directory_at);
// The ASCII16 MegaROM of the records in this order, as many banks as they need
// (a power of two); fails, and no ROM, when they do not fit the mapper.
Status slideshow_rom(const std::vector<MsxBytes>& records, int seconds, MsxBytes& rom);

// The pictures' names on a slideshow disk, from their pages' names: upper-case
// MSX-DOS characters, at most 8, each name once (a second OUT514 is OUT514~1).
std::vector<std::string> slide_stems(const std::vector<std::string>& page_paths);
// VIEW.COM listing the pictures STEM.SLD (`VIEW` shows them all, `VIEW STEM` one).
MsxBytes view_com_file(const std::vector<std::string>& stems, int seconds);
// The Disk BASIC loader of a slideshow disk of `count` pictures, CR LF lines.
std::string slides_autoexec_text(size_t count);
// The slideshow disk's files: AUTOEXEC.BAS, SLIDES.BIN (the show, BLOADed by
// the loader), VIEW.COM (the show from MSX-DOS) and STEM.SLD, a record a picture.
Status slideshow_disk_files(const std::vector<MsxBytes>& records, const std::vector<std::string>& stems, int seconds,
                            std::vector<DiskFile>& files);

// --- output.cpp ---
// Writes the file under a temporary name beside it, then renames it; the failure names the path.
Status write_file_replacing(const std::string& path, const MsxBytes& bytes);
// The disk image written as write_file_replacing writes.
Status write_disk_image(const std::string& path, const std::vector<DiskFile>& files,
                        DiskSize size = DiskSize::DoubleSided720);
