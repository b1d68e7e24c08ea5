// The one place that picks the conversion route: the quality converter, or the
// three programs' code with --classic.
#include "sc7convert/sc7convert.h"

bool convert_screen(const RgbImage& screen, const ConvertOptions& options, Conversion& conversion, std::string& error) {
    switch (options.route) {
        case Route::Classic: return convert_classic(screen, conversion, error);
        case Route::Quality: return convert_quality_route(screen, options, conversion, error);
    }
    error = "no such route";
    return false;
}
