// PNG files out: an RGB picture as an 8-bit RGB PNG, whole in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/png_file.h"  // PngNotes
#include "common/rgb_image.h"

// The PNG file's bytes; false (with the cause) when libpng refuses.
bool encode_png(const RgbImage& image, std::vector<uint8_t>& file, std::string& error, const PngNotes& notes = {});
