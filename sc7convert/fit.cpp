// Fitting a picture to the MSX2 screen. The screen is 512 x 424 pixels, each 8/7
// as wide as it is high, so it shows a 4096 : 2968 (about 1.38 : 1) area.
// Keeping the aspect ratio means the picture's width : height equals its target
// width x 8/7 : target height. Sizes are rounded to the nearest pixel.
#include <algorithm>

#include "sc7convert/sc7convert.h"

namespace {

constexpr int64_t SCREEN_WIDE = int64_t{MSX_SCREEN_WIDTH} * PIXEL_ASPECT_WIDE;   // 4096
constexpr int64_t SCREEN_HIGH = int64_t{MSX_SCREEN_HEIGHT} * PIXEL_ASPECT_HIGH;  // 2968

// round(a / b) for a >= 0, b > 0.
int32_t rounded_quotient(int64_t a, int64_t b) { return static_cast<int32_t>((2 * a + b) / (2 * b)); }

Rect centred(int32_t width, int32_t height, int32_t in_width, int32_t in_height) {
    return {(in_width - width) / 2, (in_height - height) / 2, width, height};
}

}  // namespace

Placement place_picture(int32_t width, int32_t height, FitMode mode) {
    const Rect whole{0, 0, width, height};
    const Rect screen{0, 0, MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT};
    // Wider than the screen: width x 2968 > height x 4096.
    const bool wider = int64_t{width} * SCREEN_HIGH > int64_t{height} * SCREEN_WIDE;
    switch (mode) {
        case FitMode::Stretch: return {whole, screen};
        case FitMode::Fill: {
            // The middle part of the source with the screen's shape.
            const int32_t crop_width = wider ? rounded_quotient(int64_t{height} * SCREEN_WIDE, SCREEN_HIGH) : width;
            const int32_t crop_height = wider ? height : rounded_quotient(int64_t{width} * SCREEN_HIGH, SCREEN_WIDE);
            return {centred(std::clamp(crop_width, 1, width), std::clamp(crop_height, 1, height), width, height),
                    screen};
        }
        case FitMode::Fit: break;
    }
    // Target height for the full width, or target width for the full height.
    const int32_t target_width =
        wider ? MSX_SCREEN_WIDTH
              : rounded_quotient(int64_t{width} * MSX_SCREEN_HEIGHT * PIXEL_ASPECT_HIGH, int64_t{height} * PIXEL_ASPECT_WIDE);
    const int32_t target_height =
        wider ? rounded_quotient(int64_t{height} * MSX_SCREEN_WIDTH * PIXEL_ASPECT_WIDE, int64_t{width} * PIXEL_ASPECT_HIGH)
              : MSX_SCREEN_HEIGHT;
    return {whole, centred(std::clamp(target_width, 1, MSX_SCREEN_WIDTH), std::clamp(target_height, 1, MSX_SCREEN_HEIGHT),
                           MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT)};
}

Rect stored_rect(const Rect& upright, int orientation, int32_t stored_width, int32_t stored_height) {
    const StoredPoint a = stored_point(orientation, upright.x, upright.y, stored_width, stored_height);
    const StoredPoint b = stored_point(orientation, upright.x + upright.width - 1, upright.y + upright.height - 1,
                                       stored_width, stored_height);
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0 + 1, std::max(a.y, b.y) - y0 + 1};
}
