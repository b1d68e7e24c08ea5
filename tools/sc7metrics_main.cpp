// sc7metrics: quality figures of a converted picture against its source, one line.
#include <cerrno>
#include <cstdio>
#include <string>

#include "common/platform/tool_start.h"
#include "tools/metrics.h"

// Reads two pictures named on the command line, has measure_quality compare them and prints the
// figures as one line on standard output. Messages about failures go to standard error, so a
// script reading the output sees only figures. The exit status is 0 for figures, help or version,
// and 1 for wrong arguments, an unreadable picture, different sizes or output that could not be
// written.
int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // nothing to remove: a break ends it with the break status
    // Recognised only as the sole argument; with a second one, "--help" is taken as a file name.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs("usage: sc7metrics SOURCE.ppm SHOWN.ppm\n"
                   "  Compares a converted picture with its source (both binary PPM, P6, of\n"
                   "  one size) and prints one line: psnr=DB blurred=DB ssim=S shimmer=RMS\n"
                   "  streak=RMS."
                   "  psnr: peak signal-to-noise ratio; blurred: the same after a small blur,\n"
                   "  as the eye sees dithering; ssim: structural similarity, 1 at best;\n"
                   "  shimmer: how much more the two fields differ than the source's do,\n"
                   "  which an interlaced screen shows as flicker; streak: how far whole\n"
                   "  lines stray lighter or darker after the blur, which shows as streaks.\n"
                   "  -h, --help     this text\n"
                   "  -V, --version  the version\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && (std::string(argv[1]) == "--version" || std::string(argv[1]) == "-V")) {
        std::puts("sc7metrics " MSX_TOOLS_VERSION);
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: sc7metrics SOURCE.ppm SHOWN.ppm (see --help)\n", stderr);
        return 1;
    }
    RgbImage pictures[2];
    // The order matters: index 0 is the source and index 1 the shown picture, as measure_quality
    // is given them. The first unreadable file ends the run.
    for (int k = 0; k < 2; ++k) {
        Result<RgbImage> picture = read_ppm(argv[k + 1]);
        if (!picture.ok()) {
            std::fprintf(stderr, "sc7metrics: %s\n", picture.text().c_str());
            return 1;
        }
        pictures[k] = std::move(picture).value();
    }
    // Empty when the two sizes differ, so the figures may be read only after this check.
    const auto figures = measure_quality(pictures[0], pictures[1]);
    if (!figures) {
        std::fprintf(stderr, "sc7metrics: %s and %s differ in size\n", argv[1], argv[2]);
        return 1;
    }
    std::printf("psnr=%.2f blurred=%.2f ssim=%.4f shimmer=%.2f streak=%.2f\n", figures->psnr, figures->blurred_psnr,
                figures->ssim, figures->shimmer, figures->streak);
    if (std::fflush(stdout) != 0) {  // a line that did not get out is a failure, not a silent success
        std::fprintf(stderr, "sc7metrics: standard output: %s\n", write_failure_text(errno).c_str());
        return 1;
    }
    return 0;
}
