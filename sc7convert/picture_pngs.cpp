// The two PNGs of a picture, with the colours as the MSX shows them:
// the MSX view (the files decoded as the machine shows them) and the converter's preview.
#include "common/png_file.h"
#include "sc7convert/sc7convert.h"
#include "tools/msxdecode.h"

namespace {

RgbImage shown_picture(const MsxPicture& picture) {
    return {picture.width, picture.height, picture_rgb(picture, LevelScale::Full)};
}

}  // namespace

Status picture_pngs(const Conversion& conversion, MsxBytes& view, MsxBytes& preview) {
    const ScreenMode& mode = *conversion.mode;
    const MsxDecoding decoding = decode_msx_files(mode, conversion.files);
    if (!decoding.problems.empty()) return Failure{"", "converter made files that do not fit: " + decoding.problems.front()};
    const MsxPicture& shown = conversion.preview;
    if (shown.width != mode.width || shown.height != mode.height ||
        picture_rgb(shown, LevelScale::Full).size() != 3 * static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height))
        return Failure{"", "converter made no preview"};
    // The mode's pixel shape, so that viewers show the picture as the MSX2 does, and our mark.
    const PngNotes notes{static_cast<uint32_t>(mode.aspect_x), static_cast<uint32_t>(mode.aspect_y), SOFTWARE_MARK};
    Result<MsxBytes> made = png_file(shown_picture(decoding.picture), notes);
    if (!made.ok()) return failure_under("the view", made.failure());
    view = std::move(made).value();
    // The preview is most often what the files show: the same picture, the same bytes.
    const bool same = conversion.preview.pixels == decoding.picture.pixels && conversion.preview.shown == decoding.picture.shown;
    if (same) {
        preview = view;
        return {};
    }
    made = png_file(shown_picture(conversion.preview), notes);
    if (!made.ok()) return failure_under("the preview", made.failure());
    preview = std::move(made).value();
    return {};
}
