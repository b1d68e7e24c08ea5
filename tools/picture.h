// Photo-like test pictures, made row by row so that any size fits in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/failure.h"

enum class PictureKind { Photo, Gradient, Noise, Edges, Dark };

std::optional<PictureKind> picture_kind_named(std::string_view name);

// Fills `row` (3 x width bytes: blue, green, red per pixel) with line `line` of the
// picture; line 0 is the top line. The same arguments always give the same bytes.
void picture_row(PictureKind kind, uint32_t seed, int32_t width, int32_t height, int32_t line,
                 std::span<uint8_t> row);

// Writes the picture as a classic 24-bit BMP; the failure names the file, and
// errno is the write's own when the cause is one.
Status write_picture_bmp(const std::string& path, PictureKind kind, uint32_t seed, int32_t width, int32_t height);
