// SCREEN 10 and 11's driver: frame lines top to bottom, each field keeping its
// own palette (chosen for the pixels that YJK serves badly) and its own bytes.
#include "common/yae_line.h"
#include "quality/yae.h"

namespace {

std::span<float> frame_line(std::vector<float>& carried, int32_t width, int32_t y) {
    return std::span<float>(carried).subspan(3 * static_cast<size_t>(width) * static_cast<size_t>(y),
                                             3 * static_cast<size_t>(width));
}

std::span<float> line_below(std::vector<float>& carried, const RgbImage& picture, int32_t y, Dither dither, int pages) {
    const int32_t next = dither == Dither::Frame ? y + 1 : y + pages;
    if (dither == Dither::None || next >= picture.height) return {};
    return frame_line(carried, picture.width, next);
}

void set_hard_targets(LineTargets& line, const std::vector<float>& hard) {
    set_targets(line, hard, static_cast<int>(hard.size() / 3));
}

// A field's first palette from the hard pixels of its first two lines, as the
// picture has them (no error has reached them yet).
MsxPalette field_first_palette(std::vector<float>& values, const RgbImage& picture, int field, int pages,
                               MsxColour background) {
    std::vector<float> first, second;
    hard_pixels(frame_line(values, picture.width, field), picture.width, first);
    hard_pixels(frame_line(values, picture.width, field + pages), picture.width, second);
    first.insert(first.end(), second.begin(), second.end());
    LineTargets lines;
    set_hard_targets(lines, first);
    return first_palette(lines, background, ALL_REGISTERS);
}

void convert_yae_line(const RgbImage& picture, const QualityOptions& options, std::vector<float>& carried, int32_t y,
                      FieldWork& work) {
    const int32_t width = picture.width;
    const int pages = options.mode->pages;
    const int32_t i = y / pages;
    const int32_t last = picture.height / pages - 1;
    const std::span<float> rgb = frame_line(carried, width, y);
    std::vector<float> hard_targets;
    if (!options.simplest) hard_pixels(rgb, width, hard_targets);
    LineTargets hard;
    set_hard_targets(hard, hard_targets);
    if (i >= 2) {
        const auto unused_before = static_cast<uint16_t>(~work.used_before);
        const int limit = options.simplest ? 0 : options.changes_per_line;  // plain YJK: no-ops
        work.changes[i] = line_changes(hard, work.palette, unused_before, limit, ALL_REGISTERS);
    }
    work.palettes[i] = work.palette;
    YaeLineMap how;
    how.palette = &work.palette;
    how.allowed = i == 0 || i == last ? ALL_REGISTERS : registers_to_use(hard, work.palette, ALL_REGISTERS, CHANGES_PER_RECORD);
    how.strength = options.dither == Dither::None ? 0.0f : options.strength;
    how.right_to_left = ((options.dither == Dither::Frame ? y : i) & 1) != 0;
    how.simplest = options.simplest;
    const std::span<uint8_t> bytes =
        std::span<uint8_t>(work.registers).subspan(static_cast<size_t>(i) * static_cast<size_t>(width), static_cast<size_t>(width));
    work.used_before = map_yae_line(rgb, how, bytes, line_below(carried, picture, y, options.dither, pages));
}

QualityResult finish_yae(const ScreenMode& mode, const FieldWork (&fields)[2], int32_t width, int32_t height) {
    QualityResult result;
    for (int page = 0; page < mode.pages; ++page) {
        const FieldWork& work = fields[page];
        result.files.page[page] = encode_mode_page(mode, work.registers, work.palettes[0]);
        result.files.table[page] = encode_table(page, work.palettes, work.changes);
    }
    const auto w = static_cast<size_t>(width);
    result.shown.assign(3 * w * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        const FieldWork& work = fields[y % mode.pages];
        const auto i = static_cast<size_t>(y / mode.pages);
        const std::span<uint8_t> rgb = std::span(result.shown).subspan(3 * w * static_cast<size_t>(y), 3 * w);
        yae_shown_line(std::span(work.registers).subspan(i * w, w), work.palettes[i], rgb);
    }
    return result;
}

}  // namespace

QualityResult convert_yae(const RgbImage& picture, const QualityOptions& options) {
    const ScreenMode& mode = *options.mode;
    std::vector<float> carried(picture.pixels.begin(), picture.pixels.end());
    FieldWork fields[2];
    const int32_t lines = picture.height / mode.pages;
    for (int field = 0; field < mode.pages; ++field) {
        fields[field] = start_field(lines, picture.width);
        fields[field].palette = field_first_palette(carried, picture, field, mode.pages, options.background);
    }
    for (int32_t y = 0; y < picture.height; ++y) convert_yae_line(picture, options, carried, y, fields[y % mode.pages]);
    return finish_yae(mode, fields, picture.width, picture.height);
}
