// makepicture: writes a photo-like 24-bit BMP for demonstrations and benchmarks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/platform/output_files.h"
#include "common/platform/tool_start.h"
#include "tools/picture.h"

namespace {

const char* const USAGE =
    "usage: makepicture OUT.bmp WIDTH HEIGHT [photo|gradient|noise|edges|dark] [SEED]\n"
    "  Writes a photo-like 24-bit BMP of WIDTH x HEIGHT (1 to 1000000 each) for\n"
    "  demonstrations and benchmarks: photo (the default) mixes smooth gradients,\n"
    "  noise, hard edges and dark areas; the other kinds give one of them alone.\n"
    "  SEED (default 1) picks another picture of the same kind.\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

// Written under a staged name beside `path` (noted for a break) and renamed once
// whole: a failed write or a break leaves nothing. The rows go straight to the
// file, as a large picture would not fit in memory.
bool write_staged(const std::string& path, PictureKind kind, uint32_t seed, int32_t width, int32_t height,
                  std::string& error) {
    std::string temp;
    if (!stage_beside(path, {}, temp, error)) return false;
    errno = 0;
    if (const Status written = write_picture_bmp(temp, kind, seed, width, height); !written.ok()) {
        error = errno != 0 ? write_failure_text(errno) : written.failure().cause;
        discard_file(temp);
        return false;
    }
    if (commit_file(temp, path, error)) return true;
    discard_file(temp);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged picture
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && (first == "-V" || first == "--version")) {
        std::puts("makepicture " MSX_TOOLS_VERSION);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    const long width = std::strtol(argv[2], nullptr, 10);
    const long height = std::strtol(argv[3], nullptr, 10);
    const auto kind = picture_kind_named(argc > 4 ? argv[4] : "photo");
    const uint32_t seed = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
    if (!kind || width <= 0 || height <= 0 || width > 1000000 || height > 1000000) {
        std::fprintf(stderr, "makepicture: bad size or kind\n");
        return 2;
    }
    std::string error;
    if (!write_staged(argv[1], *kind, seed, static_cast<int32_t>(width), static_cast<int32_t>(height), error)) {
        std::fprintf(stderr, "makepicture: %s: cannot write (%s)\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
