// The converter's driver: frame lines top to bottom, each field keeping its own
// palette, so that down error may cross from one field into the other.
#include <algorithm>
#include <cstdlib>

#include "quality/output.h"
#include "quality/quality.h"
#include "quality/steps.h"
#include "quality/tiles.h"
#include "quality/yae.h"

namespace {

std::span<float> frame_line(std::vector<float>& carried, int32_t width, int32_t y) {
    return std::span<float>(carried).subspan(3 * static_cast<size_t>(width) * static_cast<size_t>(y),
                                             3 * static_cast<size_t>(width));
}

std::vector<float> picture_values(const RgbImage& picture) {
    return std::vector<float>(picture.pixels.begin(), picture.pixels.end());
}

// The line that receives this line's down error, or nothing.
std::span<float> line_below(std::vector<float>& carried, const RgbImage& picture, int32_t y, Dither dither, int pages) {
    const int32_t next = dither == Dither::Frame ? y + 1 : y + pages;
    if (dither == Dither::None || next >= picture.height) return {};
    return frame_line(carried, picture.width, next);
}

// A field's first two lines, from the picture itself: no error has reached them yet.
MsxPalette field_first_palette(const std::vector<float>& values, int32_t width, int field, int pages,
                               MsxColour background, uint16_t usable) {
    const size_t line = 3 * static_cast<size_t>(width);
    std::vector<float> both(values.begin() + static_cast<std::ptrdiff_t>(line * field),
                            values.begin() + static_cast<std::ptrdiff_t>(line * (field + 1)));
    both.insert(both.end(), values.begin() + static_cast<std::ptrdiff_t>(line * (field + pages)),
                values.begin() + static_cast<std::ptrdiff_t>(line * (field + pages + 1)));
    LineTargets lines;
    set_targets(lines, both, 2 * width);
    return first_palette(lines, background, usable);
}

// --thorough: how far a dithered line's targets are spread for pricing its
// changes, and the plain error's weight per share of the error not diffused
// when trial dithers are compared (as the refinement weighs it).
constexpr float THOROUGH_SPREAD = 0.6f;
constexpr float THOROUGH_PLAIN_PER_STRENGTH = 2.0f / 3.0f;

// A dithered line's changes priced on its spread targets, unless its own
// targets' changes show it exactly (a picture the machine can show as it is
// then still comes out so).
std::array<PaletteChange, CHANGES_PER_RECORD> spread_line_changes(const LineTargets& line, std::span<const float> rgb,
                                                                  MsxPalette& palette, uint16_t unused_before, int limit,
                                                                  uint16_t usable) {
    MsxPalette own = palette;
    const auto own_changes = line_changes(line, own, unused_before, limit, usable);
    if (nearest_of(line, own, usable).total <= 1e-3) return palette = own, own_changes;
    std::vector<float> spread;
    spread_targets(rgb, line.count, THOROUGH_SPREAD, spread);
    LineTargets priced;
    set_targets(priced, spread, line.count);
    return line_changes(priced, palette, unused_before, limit, usable);
}

// Without dithering every line's targets are known from the start, so the next
// line's changes may be chosen while this line is open, with what this line
// loses by leaving their registers unused, and on the line after as well; the
// quality route (the refinement on) takes that, --no-refine keeps each line to
// its own changes and its two cheapest registers.
bool looks_ahead(const QualityOptions& options) { return options.dither == Dither::None && options.refine; }

void convert_line(const RgbImage& picture, const QualityOptions& options, std::vector<float>& carried,
                  int32_t y, FieldWork& work, std::optional<PlannedChanges>& plan) {
    const int32_t width = picture.width;
    const int pages = options.mode->pages;
    const int32_t i = y / pages;
    const int32_t last = picture.height / pages - 1;
    const std::span<float> rgb = frame_line(carried, width, y);
    const bool right_to_left = ((options.dither == Dither::Frame ? y : i) & 1) != 0;
    const float strength = options.dither == Dither::None ? 0.0f : options.strength;
    const std::span<uint8_t> registers =
        std::span<uint8_t>(work.registers).subspan(static_cast<size_t>(i) * static_cast<size_t>(width), static_cast<size_t>(width));
    const std::span<float> below = line_below(carried, picture, y, options.dither, pages);
    const uint16_t usable = usable_registers(*options.mode);
    if (options.mode->tms_colours) {  // SCREEN 2: any fixed colour but the transparent one
        static const TileColours tms = tms_tile_colours();
        return map_tile_line(rgb, tms, static_cast<uint16_t>(0xFFFF & ~(1u << TMS_TRANSPARENT)), strength, right_to_left,
                             registers, below);
    }
    if (usable == 0) return map_fixed_line(rgb, strength, right_to_left, registers, below);
    thread_local LineTargets line;  // set whole for each line; kept so that its rows are not made afresh each time
    set_targets(line, rgb, width);
    const bool thorough = options.thorough && strength > 0 && !tile_screen(*options.mode);
    if (i >= 2) {
        const auto unused_before = static_cast<uint16_t>(~work.used_before & usable);
        work.changes[i] = plan       ? planned_changes(*plan, work.palette, unused_before)
                          : thorough ? spread_line_changes(line, rgb, work.palette, unused_before, options.changes_per_line, usable)
                                     : line_changes(line, work.palette, unused_before, options.changes_per_line, usable);
    }
    work.palettes[i] = work.palette;
    plan.reset();
    uint16_t allowed = usable;
    if (looks_ahead(options) && i >= 1 && i < last) {
        const std::span<const float> next_rgb = frame_line(carried, width, y + pages);
        std::vector<float> two(next_rgb.begin(), next_rgb.end());
        if (i + 1 < last) {
            const std::span<const float> after = frame_line(carried, width, y + 2 * pages);
            two.insert(two.end(), after.begin(), after.end());
        }
        LineTargets next, both;
        set_targets(next, next_rgb, width);
        set_targets(both, two, static_cast<int>(two.size() / 3));
        MsxPalette next_palette = work.palette;
        // As many changes as the mode leaves registers for (SCREEN 6: one).
        const int limit = std::min(options.changes_per_line, registers_dropped(*options.mode));
        plan = plan_next_changes_ahead(line, next, both, next_palette, limit, usable);
        allowed = static_cast<uint16_t>(usable & ~plan->registers);
    } else if (thorough && i != 0 && i != last && registers_dropped(*options.mode) == CHANGES_PER_RECORD) {
        const TrialDither dither{strength, right_to_left, THOROUGH_PLAIN_PER_STRENGTH * (1.0f - strength)};
        reserve_by_trial(rgb, line, work.palette, usable, dither, registers, below);
        work.used_before = registers_used(registers);
        return;
    } else if (i != 0 && i != last) {
        allowed = registers_to_use(line, work.palette, usable, registers_dropped(*options.mode));
    }
    if (tile_screen(*options.mode))
        map_tile_line(rgb, tile_colours(work.palette), allowed, strength, right_to_left, registers, below);
    else
        map_line(rgb, work.palette, allowed, strength, right_to_left, registers, below);
    work.used_before = registers_used(registers);
}

// Every line of both fields, top to bottom, with its palette changes and its
// dither. The error carried down (a float copy of the picture) is freed on the
// way out, so that the refinement's images take its place in memory.
void dither_fields(const RgbImage& picture, const QualityOptions& checked, FieldWork (&fields)[2]) {
    const ScreenMode& mode = *checked.mode;
    std::vector<float> carried = picture_values(picture);
    const int32_t lines = picture.height / mode.pages;
    for (int field = 0; field < mode.pages; ++field) {
        fields[field] = start_field(lines, picture.width);
        if (mode.registers > 0)
            fields[field].palette = field_first_palette(carried, picture.width, field, mode.pages, checked.background,
                                                        usable_registers(mode));
    }
    std::optional<PlannedChanges> plans[2];
    for (int32_t y = 0; y < picture.height; ++y)
        convert_line(picture, checked, carried, y, fields[y % mode.pages], plans[y % mode.pages]);
}

}  // namespace

Status quality_size_refusal(int64_t width, int64_t height) {
    if (width < 2 || width > MSX_SCREEN_WIDTH || width % 2 != 0)
        return Failure{"", "width " + std::to_string(width) + " is not an even number from 2 to 512"};
    if (height < 4 || height > 512 || height % 2 != 0)
        return Failure{"", "height " + std::to_string(height) + " is not an even number from 4 to 512"};
    return {};
}

Status mode_size_refusal(const ScreenMode& mode, int64_t width, int64_t height) {
    if (mode.screen == 7 && mode.interlaced) return quality_size_refusal(width, height);
    if (width != mode.width || height != mode.height)
        return Failure{"", std::string(mode.name) + " takes a picture of " + std::to_string(mode.width) + " x " +
                               std::to_string(mode.height) + ", not " + std::to_string(width) + " x " + std::to_string(height)};
    return {};
}

Result<QualityResult> convert_quality(const RgbImage& picture, const QualityOptions& options) {
    QualityOptions checked = options;
    if (checked.mode == nullptr) checked.mode = &default_screen_mode();
    const ScreenMode& mode = *checked.mode;
    if (Status refusal = mode_size_refusal(mode, picture.width, picture.height); !refusal.ok()) return refusal.failure();
    if (picture.pixels.size() != 3 * static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        return Failure{"", "the pixels do not match the picture's size"};
    if (mode.pages == 1 && checked.dither == Dither::Frame) checked.dither = Dither::Field;  // the same line below
    // Below 0 or not a number: the mode's own; above 1: 1.
    checked.strength = !(options.strength >= 0.0f) ? mode_default_strength(mode, checked.dither)
                       : options.strength > 1.0f  ? 1.0f
                                                  : options.strength;
    if (yae_screen(mode)) return convert_yae(picture, checked);
    if (yjk_screen(mode)) return convert_yjk(picture, checked);
    FieldWork fields[2];
    dither_fields(picture, checked, fields);
    if (tile_screen(mode))
        if (Status refined = refine_tile_field(fields[0], mode, picture, checked); !refined.ok()) return refined.failure();
    if (checked.refine && mode_refines(mode))
        if (Status refined = refine_fields(fields, mode.pages, usable_registers(mode), picture, checked); !refined.ok())
            return refined.failure();
    return finish_mode_result(mode, fields, picture.width, picture.height);
}

float default_strength(Dither dither) {
    return dither == Dither::Frame ? 0.9f : dither == Dither::Field ? 0.7f : 0.0f;
}

float mode_default_strength(const ScreenMode& mode, Dither dither) {
    if (mode.tms_colours && dither != Dither::None) return 0.085f;  // SCREEN 2: the row refinement does the rest
    if (mode.registers > 0 && mode.registers < MSX_REGISTER_COUNT && dither != Dither::None) return 0.4f;
    return default_strength(dither);
}

std::optional<float> strength_named(const std::string& text) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.0f && value <= 1.0f)) return std::nullopt;
    return value;
}

float default_shimmer(Dither dither) { return dither == Dither::Frame ? 0.1f : 0.7f; }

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

bool mode_refines(const ScreenMode& mode) { return mode.registers > 0 && !tile_screen(mode) && !yae_screen(mode); }

Status refine_refusal(const ScreenMode& mode) {
    const std::string start = "--refine chooses palette registers again; " + std::string(mode.name);
    if (mode.registers == 0) return Failure{"", start + " has none"};
    if (yae_screen(mode)) return Failure{"", start + " chooses each pixel's YJK or register in its dither, with no refinement"};
    if (tile_screen(mode)) return Failure{"", start + " gives each 8-pixel row two colours, which one pixel alone cannot change"};
    return {};
}
