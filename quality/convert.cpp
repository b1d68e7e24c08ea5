// The converter's driver: frame lines top to bottom, each field keeping its own
// palette, so that down error may cross from one field into the other.
#include <cstdlib>
#include <stdexcept>

#include "quality/output.h"
#include "quality/quality.h"
#include "quality/steps.h"

namespace {

std::span<float> frame_line(std::vector<float>& carried, int32_t width, int32_t y) {
    return std::span<float>(carried).subspan(3 * static_cast<size_t>(width) * static_cast<size_t>(y),
                                             3 * static_cast<size_t>(width));
}

std::vector<float> picture_values(const RgbImage& picture) {
    return std::vector<float>(picture.pixels.begin(), picture.pixels.end());
}

// The line that receives this line's down error, or nothing.
std::span<float> line_below(std::vector<float>& carried, const RgbImage& picture, int32_t y, Dither dither) {
    const int32_t next = dither == Dither::Frame ? y + 1 : y + 2;
    if (dither == Dither::None || next >= picture.height) return {};
    return frame_line(carried, picture.width, next);
}

// A field's first two lines, from the picture itself: no error has reached them yet.
MsxPalette field_first_palette(const std::vector<float>& values, int32_t width, int field, MsxColour background) {
    const size_t line = 3 * static_cast<size_t>(width);
    std::vector<float> both(values.begin() + static_cast<std::ptrdiff_t>(line * field),
                            values.begin() + static_cast<std::ptrdiff_t>(line * (field + 1)));
    both.insert(both.end(), values.begin() + static_cast<std::ptrdiff_t>(line * (field + 2)),
                values.begin() + static_cast<std::ptrdiff_t>(line * (field + 3)));
    LineTargets lines;
    set_targets(lines, both, 2 * width);
    return first_palette(lines, background);
}

void convert_line(const RgbImage& picture, const QualityOptions& options, std::vector<float>& carried,
                  int32_t y, FieldWork& work) {
    const int32_t width = picture.width;
    const int32_t i = y / 2;
    const int32_t last = lines_in_field(picture.height) - 1;
    const std::span<float> rgb = frame_line(carried, width, y);
    LineTargets line;
    set_targets(line, rgb, width);
    if (i >= 2) {
        const auto unused_before = static_cast<uint16_t>(~work.used_before);
        work.changes[i] = line_changes(line, work.palette, unused_before, options.changes_per_line);
    }
    work.palettes[i] = work.palette;
    const uint16_t allowed = i == 0 || i == last ? ALL_REGISTERS : registers_to_use(line, work.palette);
    const bool right_to_left = ((options.dither == Dither::Frame ? y : i) & 1) != 0;
    const float strength = options.dither == Dither::None ? 0.0f : options.strength;
    const std::span<uint8_t> registers =
        std::span<uint8_t>(work.registers).subspan(static_cast<size_t>(i) * static_cast<size_t>(width), static_cast<size_t>(width));
    map_line(rgb, work.palette, allowed, strength, right_to_left, registers, line_below(carried, picture, y, options.dither));
    work.used_before = registers_used(registers);
}

}  // namespace

std::optional<std::string> quality_size_refusal(int64_t width, int64_t height) {
    if (width < 2 || width > MSX_SCREEN_WIDTH || width % 2 != 0)
        return "width " + std::to_string(width) + " is not an even number from 2 to 512";
    if (height < 4 || height > 512 || height % 2 != 0)
        return "height " + std::to_string(height) + " is not an even number from 4 to 512";
    return std::nullopt;
}

QualityResult convert_quality(const RgbImage& picture, const QualityOptions& options) {
    if (auto refusal = quality_size_refusal(picture.width, picture.height)) throw std::invalid_argument(*refusal);
    if (picture.pixels.size() != 3 * static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        throw std::invalid_argument("the pixels do not match the picture's size");
    QualityOptions checked = options;  // below 0 or not a number: the mode's own; above 1: 1
    checked.strength = !(options.strength >= 0.0f) ? default_strength(options.dither)
                       : options.strength > 1.0f  ? 1.0f
                                                  : options.strength;
    std::vector<float> carried = picture_values(picture);
    FieldWork fields[2];
    const int32_t lines = lines_in_field(picture.height);
    for (int field = 0; field < 2; ++field) {
        fields[field] = start_field(lines, picture.width);
        fields[field].palette = field_first_palette(carried, picture.width, field, options.background);
    }
    for (int32_t y = 0; y < picture.height; ++y) convert_line(picture, checked, carried, y, fields[y & 1]);
    refine_fields(fields, picture, checked);
    return finish_result(fields, picture.width, picture.height);
}

float default_strength(Dither dither) {
    return dither == Dither::Frame ? 0.9f : dither == Dither::Field ? 0.7f : 0.0f;
}

std::optional<float> strength_named(const std::string& text) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.0f && value <= 1.0f)) return std::nullopt;
    return value;
}

float default_shimmer(Dither dither) { return dither == Dither::Frame ? 0.1f : 1.0f; }

std::optional<float> shimmer_named(const std::string& text) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.0f && value <= 100.0f)) return std::nullopt;
    return value;
}

MsxColour nearest_colour(uint8_t red, uint8_t green, uint8_t blue) {
    return {nearest_level(red), nearest_level(green), nearest_level(blue)};
}

std::optional<Dither> dither_named(const std::string& name) {
    if (name == "none") return Dither::None;
    if (name == "field") return Dither::Field;
    if (name == "frame") return Dither::Frame;
    return std::nullopt;
}
