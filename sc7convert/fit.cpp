// Fitting a picture to the MSX2 screen. In every mode the screen shows the same
// area: SCREEN 7 interlaced's 512 x 424 pixels, each 8/7 as wide as it is high,
// make 4096 : 2968 (about 1.38 : 1); SCREEN 5's 256 x 212 pixels are each twice
// as wide and as high. Keeping the aspect ratio means the picture's width : height
// equals its target width x aspect_x : target height x aspect_y (the record's pixel
// aspect). Sizes are rounded to the nearest pixel.
#include <algorithm>

#include "sc7convert/sc7convert.h"

namespace {

// round(a / b) for a >= 0, b > 0.
int32_t rounded_quotient(int64_t a, int64_t b) { return static_cast<int32_t>((2 * a + b) / (2 * b)); }

Rect centred(int32_t width, int32_t height, int32_t in_width, int32_t in_height) {
    return {(in_width - width) / 2, (in_height - height) / 2, width, height};
}

}  // namespace

Placement place_picture(int32_t width, int32_t height, FitMode fit, const ScreenMode& mode) {
    const int32_t screen_width = mode.width, screen_height = mode.height;
    const int64_t aspect_wide = mode.aspect_x, aspect_high = mode.aspect_y;
    const int64_t screen_wide = int64_t{screen_width} * aspect_wide;  // 4096 in every mode
    const int64_t screen_high = int64_t{screen_height} * aspect_high; // 2968
    const Rect whole{0, 0, width, height};
    const Rect screen{0, 0, screen_width, screen_height};
    // Wider than the screen: width x 2968 > height x 4096.
    const bool wider = int64_t{width} * screen_high > int64_t{height} * screen_wide;
    switch (fit) {
        case FitMode::Stretch: return {whole, screen};
        case FitMode::Fill: {
            // The middle part of the source with the screen's shape.
            const int32_t crop_width = wider ? rounded_quotient(int64_t{height} * screen_wide, screen_high) : width;
            const int32_t crop_height = wider ? height : rounded_quotient(int64_t{width} * screen_high, screen_wide);
            return {centred(std::clamp(crop_width, 1, width), std::clamp(crop_height, 1, height), width, height),
                    screen};
        }
        case FitMode::Fit: break;
    }
    // Target height for the full width, or target width for the full height.
    const int32_t target_width =
        wider ? screen_width : rounded_quotient(int64_t{width} * screen_height * aspect_high, int64_t{height} * aspect_wide);
    const int32_t target_height =
        wider ? rounded_quotient(int64_t{height} * screen_width * aspect_wide, int64_t{width} * aspect_high) : screen_height;
    return {whole, centred(std::clamp(target_width, 1, screen_width), std::clamp(target_height, 1, screen_height),
                           screen_width, screen_height)};
}

Rect stored_rect(const Rect& upright, int orientation, int32_t stored_width, int32_t stored_height) {
    const StoredPoint a = stored_point(orientation, upright.x, upright.y, stored_width, stored_height);
    const StoredPoint b = stored_point(orientation, upright.x + upright.width - 1, upright.y + upright.height - 1,
                                       stored_width, stored_height);
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0 + 1, std::max(a.y, b.y) - y0 + 1};
}
