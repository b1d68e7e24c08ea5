// The outputs of one picture: the four MSX files as the converter made them,
// and two PNGs with levels as an MSX2 shows them (level x 255 / 7): the MSX view
// (the files decoded as the machine shows them) and the converter's preview.
// All six are staged first, so that a failure leaves none of them.
#include "common/break_cleanup.h"
#include "common/output_files.h"
#include "decode/png_writer.h"
#include "sc7convert/sc7convert.h"
#include "tools/msxdecode.h"

namespace {

RgbImage shown_picture(const std::vector<MsxColour>& colours) {
    RgbImage image;
    image.width = MSX_SCREEN_WIDTH;
    image.height = MSX_SCREEN_HEIGHT;
    image.pixels.resize(3 * colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        image.pixels[3 * i] = shown_level(colours[i].red);
        image.pixels[3 * i + 1] = shown_level(colours[i].green);
        image.pixels[3 * i + 2] = shown_level(colours[i].blue);
    }
    return image;
}

bool picture_pngs(const Conversion& conversion, MsxBytes& view, MsxBytes& preview, std::string& error) {
    const MsxDecoding decoding = decode_msx_files(conversion.files, MsxGeometry{});
    if (!decoding.problems.empty()) {
        error = "converter made files that do not fit: " + decoding.problems.front();
        return false;
    }
    if (conversion.preview.size() != static_cast<size_t>(MSX_SCREEN_WIDTH) * MSX_SCREEN_HEIGHT) {
        error = "converter made no preview";
        return false;
    }
    return encode_png(shown_picture(decoding.picture.pixels), view, error) &&
           encode_png(shown_picture(conversion.preview), preview, error);
}

}  // namespace

bool write_outputs(const std::string& folder, const OutputNames& names, const Conversion& conversion,
                   std::string& error) {
    MsxBytes view, preview, rom, disk;
    if (!picture_pngs(conversion, view, preview, error)) return false;
    if ((!names.rom.empty() || !names.disk.empty()) && !machine_files(names, conversion, rom, disk, error)) return false;
    std::vector<std::pair<const std::string*, const MsxBytes*>> files = {
        {&names.page[0], &conversion.files.page[0]},   {&names.page[1], &conversion.files.page[1]},
        {&names.table[0], &conversion.files.table[0]}, {&names.table[1], &conversion.files.table[1]},
        {&names.view, &view},                          {&names.preview, &preview},
    };
    if (!names.rom.empty()) files.push_back({&names.rom, &rom});
    if (!names.disk.empty()) files.push_back({&names.disk, &disk});
    std::vector<std::string> staged;
    bool good = true;
    for (const auto& [name, bytes] : files) {
        std::string temp;
        good = stage_file(folder, *name, *bytes, temp, error);
        if (!good) {
            error = path_in(folder, *name) + ": " + error;
            break;
        }
        staged.push_back(temp);
    }
    hold_breaks();  // a break waits until all have their names
    size_t committed = 0;
    for (; good && committed < staged.size(); ++committed) {
        const std::string final_path = path_in(folder, *files[committed].first);
        good = commit_file(staged[committed], final_path, error);
        if (!good) error = final_path + ": " + error;
    }
    if (good) return true;  // breaks stay held: the picture is done, and its worker ends as done
    // A rename failed: the ones already made are taken back, so that none of the files is left.
    for (size_t i = 0; i + 1 < committed; ++i) discard_file(path_in(folder, *files[i].first));
    release_breaks();
    for (const std::string& temp : staged) discard_file(temp);
    return false;
}
