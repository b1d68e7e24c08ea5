// PNG files out: an RGB picture as an 8-bit RGB PNG, whole in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/png_file.h"  // PngNotes
#include "common/rgb_image.h"

// The PNG file's bytes, or the cause when libpng refuses (the caller names the file).
Result<std::vector<uint8_t>> encode_png(const RgbImage& image, const PngNotes& notes = {});
