// The converted picture packed for the machine: the same cartridge and boot
// disk that sc7rom makes from the four files and the preview.
#include "common/tile_screen.h"
#include "sc7convert/sc7convert.h"
#include "sc7rom/sc7rom.h"
#include "tools/msxdecode.h"

Status machine_files(const OutputNames& names, const Conversion& conversion, MsxBytes& rom, MsxBytes& disk,
                     bool single_sided) {
    Picture picture;
    picture.mode = conversion.mode;
    picture.names.page[0] = names.page[0];
    picture.names.page[1] = names.page[1];
    picture.names.table[0] = names.table[0];
    picture.names.table[1] = names.table[1];
    picture.names.preview = names.preview;
    picture.files = conversion.files;
    // sc7rom reads the preview as a BMP; only SCREEN 7 interlaced takes its first
    // lines' colours from it (the other pages carry their palette for BASIC).
    if (conversion.mode == &default_screen_mode())
        picture.preview = msx_picture_bmp(conversion.preview, LevelScale::Times32);
    FirstPalettes palettes;
    if (Status fits = first_line_palettes(picture, palettes); !fits.ok())
        return Failure{"", "the preview does not fit the pages: " + fits.text()};
    const MsxColour& border = conversion.border;  // SCREEN 8's and SCREEN 2's border: their nearest fixed colour
    palettes.fixed_border = conversion.mode->tms_colours
                                ? nearest_tms_code({shown_level(border.red), shown_level(border.green), shown_level(border.blue)})
                                : fixed_colour_byte(border);
    if (yjk_screen(*conversion.mode) && conversion.mode->registers == 0) set_yjk_border(palettes, conversion.border);
    if (!names.rom.empty()) rom = rom_image(*picture.mode, picture.files, palettes);
    if (names.disk.empty()) return {};
    const DiskSize size = single_sided ? DiskSize::SingleSided360 : DiskSize::DoubleSided720;
    if (Status made = disk_image(disk_files(*picture.mode, picture, palettes), disk, size); !made.ok())
        return failure_under(names.disk, made.failure());
    return {};
}
