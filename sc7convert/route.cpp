// The one place that picks the conversion route.
#include "sc7convert/sc7convert.h"

bool convert_screen(const RgbImage& screen, const ConvertOptions& options, Conversion& conversion, std::string& error) {
    switch (options.route) {
        case Route::Classic: return convert_classic(screen, conversion, error);
        case Route::Quality: break;
    }
    error = "the quality converter is not built in";
    return false;
}
