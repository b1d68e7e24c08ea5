// The one place that picks the conversion route: the quality converter, or the
// three programs' code with --classic.
#include <exception>

#include "sc7convert/sc7convert.h"

namespace {

bool convert_with_quality(const RgbImage& screen, const QualityOptions& options, Conversion& conversion,
                          std::string& error) {
    try {
        QualityResult result = convert_quality(screen, options);
        conversion.mode = options.mode;
        conversion.files = std::move(result.files);
        conversion.preview = {options.mode->width, options.mode->height, std::move(result.preview), std::move(result.shown)};
        return true;
    } catch (const std::exception& e) {  // a size it does not take; the screen always fits
        error = e.what();
        return false;
    }
}

}  // namespace

bool convert_screen(const RgbImage& screen, const ConvertOptions& options, Conversion& conversion, std::string& error) {
    switch (options.route) {
        case Route::Classic: return convert_classic(screen, conversion, error);
        case Route::Quality: {
            QualityOptions quality = options.quality;  // the border shows the background
            quality.mode = options.mode;
            quality.background = nearest_colour(options.background.red, options.background.green, options.background.blue);
            conversion.border = quality.background;
            return convert_with_quality(screen, quality, conversion, error);
        }
    }
    error = "no such route";
    return false;
}
