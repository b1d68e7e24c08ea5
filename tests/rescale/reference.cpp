// The resizer's rule written out literally: each output value from its own
// quotients, single-precision stores and roundings, one file byte at a time.
#include "reference.h"

#include <random>

#include "common/classic/reals.h"

int32_t model_value(const std::vector<int16_t>& values, int32_t m, int32_t i) {
    const auto n = static_cast<int32_t>(values.size());
    const int32_t p = i * n;
    const int16_t first = round_to_int16(floor_real(static_cast<Real>(p) / m));
    const int16_t last = round_to_int16(floor_real(static_cast<Real>(p + n - 1) / m));
    if (first == last) return values.at(static_cast<size_t>(first));
    const float s = store_single(static_cast<Real>(p) / m);
    const float f = store_single(floor_real(static_cast<Real>(p) / m) + 1.0L);
    int32_t acc = round_to_int32((m * (static_cast<Real>(f) - static_cast<Real>(s))) * values.at(static_cast<size_t>(first)));
    const float e = store_single(static_cast<Real>(p + n) / m);
    acc = round_to_int32(acc + (m * (static_cast<Real>(e) - last)) * values.at(static_cast<size_t>(last)));
    for (int32_t k = first + 1; k <= last - 1; ++k) acc = acc + values.at(static_cast<size_t>(k)) * m;
    return round_to_int32(static_cast<Real>(acc) / n);
}

std::vector<int32_t> model_line(const std::vector<int16_t>& values, int32_t m) {
    std::vector<int32_t> line;
    for (int32_t i = 0; i < m; ++i) line.push_back(model_value(values, m, i));
    return line;
}

namespace {

uint8_t model_byte(int32_t value) { return static_cast<uint8_t>(value == 256 ? 255 : value); }

}  // namespace

ModelRun model_run(int32_t width, int32_t height, const Bytes& pixels, int32_t new_width, int32_t new_height) {
    ModelRun run;
    for (int c = 0; c < 3; ++c) {
        Bytes& plane = run.planes[c];
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x) plane.push_back(pixels.at(static_cast<size_t>((r * width + x) * 3 + c)));
        run.raw.assign(static_cast<size_t>(new_width * height), 0);
        for (int32_t r = 0; r < height; ++r) {
            std::vector<int16_t> row;
            for (int32_t x = 0; x < width; ++x) row.push_back(plane.at(static_cast<size_t>(r * width + x)));
            for (int32_t x = 0; x < new_width; ++x)
                run.raw.at(static_cast<size_t>(r * new_width + x)) = model_byte(model_value(row, new_width, x));
        }
        run.resized[c].assign(static_cast<size_t>(new_width * new_height), 0);
        for (int32_t x = 0; x < new_width; ++x) {
            std::vector<int16_t> column;
            for (int32_t y = 0; y < height; ++y) column.push_back(run.raw.at(static_cast<size_t>(y * new_width + x)));
            for (int32_t y = 0; y < new_height; ++y)
                run.resized[c].at(static_cast<size_t>(y * new_width + x)) = model_byte(model_value(column, new_height, y));
        }
    }
    for (int32_t r = new_height - 1; r >= 0; --r)
        for (int32_t x = 0; x < new_width; ++x)
            for (int c = 0; c < 3; ++c) run.pixels.push_back(run.resized[c].at(static_cast<size_t>(r * new_width + x)));
    return run;
}

Bytes random_pixels(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (auto& byte : pixels) byte = static_cast<uint8_t>(generator() >> 24);
    return pixels;
}

bool is_failure_report(const std::string& line, const std::string& text) {
    const std::string head = text + " in module RESCALE  at address ";
    if (line.size() != head.size() + 9 || line.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < line.size(); ++i) {
        const char c = line[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == head.size() + 4 ? c != ':' : !hex) return false;
    }
    return true;
}
