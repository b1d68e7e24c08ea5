// Photo-like test pictures: smooth gradients, noise, hard edges and dark areas,
// alone or mixed as in a photograph.
#include "tools/picture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/bmp.h"

namespace {

// Computes pixels from the seed and the position alone, with no state kept between calls, so rows
// can be made in any order. write_picture_bmp asks picture_row for one line at a time; picture_row
// turns the position into fractions u and v from 0 to 1 and picks the colour function of the kind.
// Colours stay doubles, which may leave 0 to 255, until clamp_byte limits them as the row is
// stored.
uint32_t hash3(uint32_t seed, uint32_t x, uint32_t y) {
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

uint8_t clamp_byte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Rgb {
    double r, g, b;
};

Rgb gradient(uint32_t seed, double u, double v) {
    // The seed picks one of only seven phases, so seeds 0 and 7 give the same gradient. Each
    // channel swings between 8 and 248.
    const double phase = (seed % 7) * 0.7;
    return {128 + 120 * std::sin(3.1 * u + phase), 128 + 120 * std::sin(2.3 * v + 1.3 * u + phase),
            128 + 120 * std::cos(1.7 * (u - v) + phase)};
}

Rgb edges(uint32_t seed, int32_t x, int32_t y) {
    // Integer division gives a whole block, 37 wide and 23 high, one hash and so one flat colour:
    // x = 36 falls in column 0, x = 37 in column 1.
    const uint32_t cell = hash3(seed, static_cast<uint32_t>(x / 37), static_cast<uint32_t>(y / 23));
    return {static_cast<double>(cell & 0xFF), static_cast<double>(cell >> 8 & 0xFF),
            static_cast<double>(cell >> 16 & 0xFF)};
}

Rgb noise(uint32_t seed, int32_t x, int32_t y) {
    const uint32_t n = hash3(seed + 17, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return {static_cast<double>(n & 0xFF), static_cast<double>(n >> 8 & 0xFF), static_cast<double>(n >> 16 & 0xFF)};
}

Rgb photo(uint32_t seed, double u, double v, int32_t x, int32_t y) {
    Rgb sky = gradient(seed, u, v);
    const double horizon = 0.55 + 0.1 * std::sin(6 * u + seed);
    if (v > horizon) {  // darker, textured ground with objects
        Rgb block = edges(seed, x, y);
        const double shade = 0.25 + 0.5 * (1 - v);
        sky = {block.r * shade, block.g * shade * 0.8, block.b * shade * 0.5};
    }
    // Measured in fractions of the picture, so the sun is round only in a square one. Its radius
    // of about 0.141 ends at v = 0.441, above the highest horizon of 0.45, so it never covers the
    // ground.
    const double dx = u - 0.3, dy = v - 0.3;
    if (dx * dx + dy * dy < 0.02) sky = {250, 230, 140};  // a sun with a hard rim
    // One value from -12 to 12 for all three channels. The sun's red can reach 262, which
    // clamp_byte cuts to 255.
    const double grain = static_cast<double>(hash3(seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) % 25) - 12;
    return {sky.r + grain, sky.g + grain, sky.b + grain};
}

}  // namespace

std::optional<PictureKind> picture_kind_named(std::string_view name) {
    if (name == "photo") return PictureKind::Photo;
    if (name == "gradient") return PictureKind::Gradient;
    if (name == "noise") return PictureKind::Noise;
    if (name == "edges") return PictureKind::Edges;
    if (name == "dark") return PictureKind::Dark;
    return std::nullopt;
}

void picture_row(PictureKind kind, uint32_t seed, int32_t width, int32_t height, int32_t line,
                 std::span<uint8_t> row) {
    const double v = height > 1 ? static_cast<double>(line) / (height - 1) : 0.0;
    // Also stops where the row has no room for three more bytes. Bytes past 3 x width are left as
    // they were.
    for (int32_t x = 0; x < width && 3 * static_cast<size_t>(x) + 2 < row.size(); ++x) {
        const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
        Rgb c{};
        switch (kind) {
            case PictureKind::Photo: c = photo(seed, u, v, x, line); break;
            case PictureKind::Gradient: c = gradient(seed, u, v); break;
            case PictureKind::Noise: c = noise(seed, x, line); break;
            case PictureKind::Edges: c = edges(seed, x, line); break;
            case PictureKind::Dark: {
                const Rgb g = gradient(seed, u, v);
                const Rgb n = noise(seed, x, line);
                // The sum is at most 248 x 0.12 + 255 x 0.05 = 42.51, so no byte exceeds 42.
                c = {g.r * 0.12 + n.r * 0.05, g.g * 0.12 + n.g * 0.05, g.b * 0.12 + n.b * 0.05};
                break;
            }
        }
        row[3 * static_cast<size_t>(x)] = clamp_byte(c.b);
        row[3 * static_cast<size_t>(x) + 1] = clamp_byte(c.g);
        row[3 * static_cast<size_t>(x) + 2] = clamp_byte(c.r);
    }
}

Status write_picture_bmp(const std::string& path, PictureKind kind, uint32_t seed, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return Failure{path, "a picture of no pixels"};
    const int64_t row_size = bmp_padded_row_size(width);
    if (BMP_HEADER_SIZE + row_size * height > 0x7FFFFFFF) return Failure{path, "too large for a BMP"};
    const BmpHeaderBytes header = bmp_serialise_header(bmp_classic_header(width, height));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return Failure{path, std::strerror(errno)};
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    // The size includes the padding to a multiple of four, 16 bytes for a width of 5. picture_row
    // never writes the padding, so it stays zero in every row.
    std::vector<uint8_t> row(static_cast<size_t>(row_size), 0);
    for (int32_t y = height - 1; ok && y >= 0; --y) {  // bottom row first
        picture_row(kind, seed, width, height, y, row);
        ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    // Closing writes out what is still buffered, so it can fail after every fwrite succeeded. It
    // runs after a failed write too, to release the file.
    const bool closed = std::fclose(out) == 0;
    if (!ok || !closed) return Failure{path, errno != 0 ? std::strerror(errno) : "cannot write"};
    return {};
}
