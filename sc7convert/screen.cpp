// A picture file to the mode's screen (512 x 424 for SCREEN 7 interlaced): read, fitted, resized and turned
// upright, on the background colour. The resize works in the file's stored orientation (rows
// arrive that way) and only the small result is turned.
#include <algorithm>

#include "sc7convert/sc7convert.h"

namespace {

// The picture at (at.x, at.y); the placement keeps it inside the screen, and
// whatever would not be is left out.
void paste(const RgbImage& picture, const Rect& at, RgbImage& screen) {
    if (at.x < 0 || at.y < 0 || at.x >= screen.width) return;
    const int32_t width = std::min(picture.width, screen.width - at.x);
    const int32_t height = std::min(picture.height, screen.height - at.y);
    for (int32_t y = 0; y < height; ++y) {
        const auto from = picture.pixels.begin() + static_cast<std::ptrdiff_t>(rgb_index(picture, 0, y));
        std::copy(from, from + 3 * width, screen.pixels.begin() + static_cast<std::ptrdiff_t>(rgb_index(screen, at.x, at.y + y)));
    }
}

}  // namespace

RgbImage screen_with_picture(const RgbImage& picture, const Rect& at, const ScreenMode& mode, const Background& background) {
    RgbImage screen{mode.width, mode.height, {}};
    screen.pixels.resize(3 * static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height));
    for (size_t i = 0; i < screen.pixels.size(); i += 3) {  // the borders that --fit leaves
        screen.pixels[i] = background.red;
        screen.pixels[i + 1] = background.green;
        screen.pixels[i + 2] = background.blue;
    }
    paste(picture, at, screen);
    return screen;
}

bool screen_picture(const std::string& path, const ConvertOptions& options, RgbImage& screen, std::string& error) {
    PictureReader reader;
    reader.limits.program = "sc7convert";
    if (!open_picture(path, options.background, reader)) {
        error = reader.error;
        return false;
    }
    const bool turned = orientation_swaps_sides(reader.orientation);
    const int32_t upright_width = turned ? reader.height : reader.width;
    const int32_t upright_height = turned ? reader.width : reader.height;
    const ScreenMode& mode = *options.mode;
    const Placement placement = place_picture(upright_width, upright_height, options.fit, mode);
    const Rect source = stored_rect(placement.source, reader.orientation, reader.width, reader.height);
    RgbImage resized;
    const int32_t width = turned ? placement.target.height : placement.target.width;
    const int32_t height = turned ? placement.target.width : placement.target.height;
    const Averaging averaging = options.route == Route::Classic ? Averaging::Classic : Averaging::Exact;
    if (!resize_rows(reader, source, width, height, options.read_ahead, averaging, resized)) {
        error = reader.error;
        return false;
    }
    screen = screen_with_picture(upright_image(resized, reader.orientation), placement.target, mode, options.background);
    return true;
}
