// Test pictures for the quality converter, in memory.
#pragma once

#include <cstdint>

#include <vector>

#include "common/msx_format.h"
#include "common/rgb_image.h"
#include "tools/picture.h"

// A picture of the generator's kind (rows come as blue, green, red).
RgbImage generated_picture(PictureKind kind, uint32_t seed, int32_t width, int32_t height);

// Sum of squared differences between the picture and a preview, levels shown as x 255 / 7.
double shown_error(const RgbImage& picture, const std::vector<MsxColour>& preview);
