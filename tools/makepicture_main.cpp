// makepicture: writes a photo-like 24-bit BMP for demonstrations and benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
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
    if (!write_picture_bmp(argv[1], *kind, seed, static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        std::fprintf(stderr, "makepicture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
