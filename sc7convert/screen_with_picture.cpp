// The mode's screen: the background colour, and the resized upright picture
// where the placement puts it (the borders that --fit leaves keep the background).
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
