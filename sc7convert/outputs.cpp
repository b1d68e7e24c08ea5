// The outputs of one picture: the mode's MSX files as the converter made them,
// and two PNGs with levels as an MSX2 shows them (level x 255 / 7): the MSX view
// (the files decoded as the machine shows them) and the converter's preview.
// All are staged first, so that a failure leaves none of them, and none
// replaces a file that sc7convert did not write unless --force says so.
#include "common/break_cleanup.h"
#include "common/output_files.h"
#include "decode/png_writer.h"
#include "sc7convert/sc7convert.h"
#include "tools/msxdecode.h"

namespace {

RgbImage shown_picture(const MsxPicture& picture) {
    return {picture.width, picture.height, picture_rgb(picture, LevelScale::Full)};
}

bool picture_pngs(const Conversion& conversion, MsxBytes& view, MsxBytes& preview, std::string& error) {
    const ScreenMode& mode = *conversion.mode;
    const MsxDecoding decoding = decode_msx_files(mode, conversion.files);
    if (!decoding.problems.empty()) {
        error = "converter made files that do not fit: " + decoding.problems.front();
        return false;
    }
    const MsxPicture& shown = conversion.preview;
    if (shown.width != mode.width || shown.height != mode.height ||
        picture_rgb(shown, LevelScale::Full).size() != 3 * static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height)) {
        error = "converter made no preview";
        return false;
    }
    // The mode's pixel shape, so that viewers show the picture as the MSX2 does, and our mark.
    const PngNotes notes{static_cast<uint32_t>(mode.aspect_x), static_cast<uint32_t>(mode.aspect_y), SOFTWARE_MARK};
    return encode_png(shown_picture(decoding.picture), view, error, notes) &&
           encode_png(shown_picture(conversion.preview), preview, error, notes);
}

}  // namespace

bool write_outputs(const std::string& folder, const OutputNames& names, const Conversion& conversion, bool force,
                   std::string& error) {
    MsxBytes view, preview, rom, disk;
    if (!picture_pngs(conversion, view, preview, error)) return false;
    if ((!names.rom.empty() || !names.disk.empty()) && !machine_files(names, conversion, rom, disk, error)) return false;
    // Headers that every file of ours starts with: the BLOAD header (pages and tables), the
    // cartridge's 16 bytes, the boot sector's jump and maker's name.
    constexpr size_t ROM_HEADER = 16, DISK_HEADER = 11;
    std::vector<OutputFile> files;
    for (int k = 0; k < 2; ++k) {
        if (!names.page[k].empty()) files.push_back({&names.page[k], &conversion.files.page[k], BLOAD_HEADER_SIZE, false});
        if (!names.table[k].empty()) files.push_back({&names.table[k], &conversion.files.table[k], BLOAD_HEADER_SIZE, false});
    }
    files.push_back({&names.view, &view, 0, true});
    files.push_back({&names.preview, &preview, 0, true});
    if (!names.rom.empty()) files.push_back({&names.rom, &rom, ROM_HEADER, false});
    if (!names.disk.empty()) files.push_back({&names.disk, &disk, DISK_HEADER, false});
    if (!force) {
        error = foreign_output(folder, names.view, files);
        if (!error.empty()) return false;
    }
    std::vector<std::string> staged, final_paths;
    bool good = true;
    for (const OutputFile& file : files) {
        std::string temp;
        good = stage_file(folder, *file.name, *file.bytes, temp, error);
        if (!good) {
            error = path_in(folder, *file.name) + ": " + error;
            break;
        }
        staged.push_back(temp);
        final_paths.push_back(path_in(folder, *file.name));
    }
    hold_breaks();  // a break waits until all have their names
    good = good && commit_files(staged, final_paths, error);
    if (good) return true;  // breaks stay held: the picture is done, and its worker ends as done
    release_breaks();
    for (const std::string& temp : staged) discard_file(temp);
    return false;
}
