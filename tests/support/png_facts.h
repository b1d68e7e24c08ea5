// Test support: what a PNG file says of itself beside its pixels, read back
// with libpng: the pixel aspect (pHYs) and the Software text.
#pragma once

#include <png.h>

#include <string>

struct PngFacts {
    png_uint_32 x = 0, y = 0;
    int unit = -1;  // -1: no pHYs chunk
    std::string software;
};

PngFacts png_facts(const std::string& path);
