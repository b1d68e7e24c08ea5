// PNG files out: an RGB picture as an 8-bit RGB PNG, whole in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/rgb_image.h"

// What a PNG may say beside its pixels: the pixel aspect (a pHYs chunk of
// aspect_x : aspect_y pixels per unknown unit, so that viewers show the shape;
// none while either is 0) and the program that wrote it (a tEXt "Software").
struct PngNotes {
    uint32_t aspect_x = 0;
    uint32_t aspect_y = 0;
    std::string software;
};

// The PNG file's bytes; false (with the cause) when libpng refuses.
bool encode_png(const RgbImage& image, std::vector<uint8_t>& file, std::string& error, const PngNotes& notes = {});
