// The quality converter's route, on its own so that the web page runs the very
// same code: the options' mode and background, and no exception let out.
#include "sc7convert/sc7convert.h"

Result<Conversion> convert_quality_route(const RgbImage& screen, const ConvertOptions& options) {
    Conversion conversion;
    QualityOptions quality = options.quality;  // the border shows the background
    quality.mode = options.mode;
    quality.background = nearest_colour(options.background.red, options.background.green, options.background.blue);
    conversion.border = quality.background;
    Result<QualityResult> converted = convert_quality(screen, quality);
    if (!converted.ok()) return converted.failure();  // a size it does not take; the screen always fits
    QualityResult& result = converted.value();
    conversion.mode = quality.mode;
    conversion.files = std::move(result.files);
    conversion.preview = {quality.mode->width, quality.mode->height, std::move(result.preview), std::move(result.shown)};
    return conversion;
}
