// The one place that picks the conversion route: the quality converter, or the
// three programs' code with --classic.
#include "sc7convert/sc7convert.h"

Result<Conversion> convert_screen(const RgbImage& screen, const ConvertOptions& options) {
    switch (options.route) {
        case Route::Classic: return convert_classic(screen);
        case Route::Quality: return convert_quality_route(screen, options);
    }
    return Failure{"", "no such route"};
}
