// A picture file to the mode's screen (512 x 424 for SCREEN 7 interlaced): read, fitted, resized and turned
// upright, on the background colour. The resize works in the file's stored orientation (rows
// arrive that way) and only the small result is turned.
#include "sc7convert/sc7convert.h"

Result<RgbImage> screen_picture(const std::string& path, const ConvertOptions& options) {
    PictureReader reader;
    reader.limits.program = "sc7convert";
    if (Status opened = open_picture(path, options.background, reader); !opened.ok()) return opened.failure();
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
    if (Status read = resize_rows(reader, source, width, height, options.read_ahead, averaging, resized); !read.ok())
        return read.failure();
    return screen_with_picture(upright_image(resized, reader.orientation), placement.target, mode, options.background);
}
