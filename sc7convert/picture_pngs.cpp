// The two PNGs of a picture, with levels as an MSX2 shows them (level x 255 / 7):
// the MSX view (the files decoded as the machine shows them) and the converter's preview.
#include "common/png_file.h"
#include "sc7convert/sc7convert.h"
#include "tools/msxdecode.h"

namespace {

RgbImage shown_picture(const MsxPicture& picture) {
    const std::vector<MsxColour>& colours = picture.pixels;
    RgbImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.pixels.resize(3 * colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        image.pixels[3 * i] = shown_level(colours[i].red);
        image.pixels[3 * i + 1] = shown_level(colours[i].green);
        image.pixels[3 * i + 2] = shown_level(colours[i].blue);
    }
    return image;
}

}  // namespace

bool picture_pngs(const Conversion& conversion, MsxBytes& view, MsxBytes& preview, std::string& error) {
    const ScreenMode& mode = *conversion.mode;
    const MsxDecoding decoding = decode_msx_files(mode, conversion.files);
    if (!decoding.problems.empty()) {
        error = "converter made files that do not fit: " + decoding.problems.front();
        return false;
    }
    const MsxPicture& shown = conversion.preview;
    if (shown.width != mode.width || shown.height != mode.height ||
        shown.pixels.size() != static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height)) {
        error = "converter made no preview";
        return false;
    }
    // The mode's pixel shape, so that viewers show the picture as the MSX2 does, and our mark.
    const PngNotes notes{static_cast<uint32_t>(mode.aspect_x), static_cast<uint32_t>(mode.aspect_y), SOFTWARE_MARK};
    view = png_file(shown_picture(decoding.picture), notes);
    // The preview is most often what the files show: the same picture, the same bytes.
    preview = conversion.preview.pixels == decoding.picture.pixels ? view : png_file(shown_picture(conversion.preview), notes);
    return true;
}
