// The converter's files, decoded as the MSX2 shows them, must give its preview: on
// every line of a field but the first exactly, and on the first wherever the second
// line's palette still holds the register (elsewhere that register shows 77 07, white).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "msx_handmade.h"
#include "support/crafted_lines.h"
#include "support/fixture.h"
#include "tools/msxdecode.h"
#include "tools/picture.h"

#ifdef PROGRAM_reduc2

namespace {

struct Converted {
    MsxGeometry geometry;
    MsxFiles files;
    Bytes preview;
};

Converted convert(const ScratchDir& dir, int32_t width, int32_t height) {
    const RunResult run = run_program(PROGRAM_reduc2, {"in.bmp"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    Converted converted{{width, height}, {}, {}};
    for (int field = 0; field < 2; ++field) {
        converted.files.page[field] = read_file(dir.file(std::string(MSX_PAGE_NAMES[field])));
        converted.files.table[field] = read_file(dir.file(std::string(MSX_TABLE_NAMES[field])));
    }
    converted.preview = read_file(dir.file(std::string(MSX_PREVIEW_NAME)));
    return converted;
}

MsxColour preview_colour(const Converted& c, int32_t line, int32_t x, bool& exact_levels) {
    const size_t row = (3 * static_cast<size_t>(c.geometry.width) + 3) / 4 * 4;
    const size_t at = 54 + static_cast<size_t>(c.geometry.height - 1 - line) * row + 3 * static_cast<size_t>(x);
    const uint8_t blue = c.preview.at(at), green = c.preview.at(at + 1), red = c.preview.at(at + 2);
    exact_levels = blue % 32 == 0 && green % 32 == 0 && red % 32 == 0;
    return {static_cast<uint8_t>(red / 32), static_cast<uint8_t>(green / 32), static_cast<uint8_t>(blue / 32)};
}

std::string colour_text(MsxColour c) {
    char text[16];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", c.red, c.green, c.blue);
    return text;
}

int page_register(const Converted& c, int32_t line, int32_t x) {
    const uint8_t byte = c.files.page[line & 1].at(7 + static_cast<size_t>(line / 2) * static_cast<size_t>(c.geometry.width / 2) +
                                                   static_cast<size_t>(x / 2));
    return x % 2 == 0 ? byte >> 4 : byte & 15;
}

// Compares every pixel that a page holds; reports the first mismatch of each kind in full.
void expect_decoded_as_preview(const Converted& c, const std::string& name) {
    const MsxDecoding decoding = decode_msx_files(c.files, c.geometry);
    ASSERT_TRUE(decoding.problems.empty()) << name << ": " << decoding.problems.front();
    ASSERT_EQ(bmp_geometry(c.preview)->width, c.geometry.width) << name;
    const int32_t lines = lines_in_field(c.geometry.height);
    int mismatches = 0;
    for (int32_t line = 0; line < 2 * lines; ++line) {
        const bool first_of_field = line < 2;
        if (first_of_field && !decoding.palette_loaded[line & 1]) continue;  // power-on palette: nothing to compare
        for (int32_t x = 0; x < c.geometry.width / 2 * 2; ++x) {
            bool exact = false;
            const MsxColour shown = pixel_at(decoding.picture, line, x);
            const MsxColour preview = preview_colour(c, line, x, exact);
            if (exact && shown == preview) continue;
            if (exact && first_of_field && shown == MsxColour{7, 7, 7}) continue;
            if (mismatches++ == 0)
                ADD_FAILURE() << name << ": line " << line << " (field " << (line & 1) << ", field line " << line / 2
                              << "), pixel " << x << ": register " << page_register(c, line, x) << " shows "
                              << colour_text(shown) << ", preview " << colour_text(preview)
                              << (exact ? "" : " (preview bytes not level x 32)");
        }
    }
    EXPECT_EQ(mismatches, 0) << name << ": pixels that differ from the preview";
}

struct PictureCase {
    const char* name;
    PictureKind kind;
    uint32_t seed;
    int32_t width, height;
};

class ConverterInvariant : public testing::TestWithParam<PictureCase> {};

TEST_P(ConverterInvariant, DecodedFieldsEqualThePreview) {
    const PictureCase& p = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("in.bmp"), p.kind, p.seed, p.width, p.height).ok());
    const Converted converted = convert(dir, p.width, p.height);
    if (p.width == 512 && p.height == 424) {
        for (int field = 0; field < 2; ++field) {
            EXPECT_EQ(converted.files.page[field].size(), 54279u) << p.name;
            EXPECT_EQ(converted.files.table[field].size(), 1299u) << p.name;
        }
    }
    expect_decoded_as_preview(converted, p.name);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ConverterInvariant,
    testing::Values(PictureCase{"photo1", PictureKind::Photo, 1, 512, 424},
                    PictureCase{"photo7", PictureKind::Photo, 7, 512, 424},
                    PictureCase{"gradient", PictureKind::Gradient, 3, 512, 424},
                    PictureCase{"noise", PictureKind::Noise, 4, 512, 424},
                    PictureCase{"edges", PictureKind::Edges, 5, 512, 424},
                    PictureCase{"dark", PictureKind::Dark, 6, 512, 424},
                    PictureCase{"odd_height", PictureKind::Photo, 2, 512, 7},
                    PictureCase{"height2", PictureKind::Noise, 8, 512, 2},
                    PictureCase{"height3", PictureKind::Photo, 9, 512, 3},
                    PictureCase{"odd_width", PictureKind::Photo, 10, 33, 20},
                    PictureCase{"narrow_noise", PictureKind::Noise, 11, 40, 6},
                    PictureCase{"tall", PictureKind::Photo, 12, 16, 1030}),
    [](const testing::TestParamInfo<PictureCase>& param_info) { return std::string(param_info.param.name); });

TEST(ConverterInvariantEdges, AFirstLineUsingFifteenRegisters) {
    constexpr int32_t width = 512, height = 12;
    const Bytes crafted = fifteen_register_line();
    ASSERT_EQ(crafted.size(), 3u * width);
    Bytes pixels;
    Bytes row(3 * width);
    for (int32_t line = 0; line < height; ++line) {
        picture_row(PictureKind::Dark, 21, width, height, line, row);
        pixels.insert(pixels.end(), line < 4 ? crafted.begin() : row.begin(), line < 4 ? crafted.end() : row.end());
    }
    ScratchDir dir;
    write_file(dir.file("in.bmp"), make_bmp(width, height, pixels));
    const Converted converted = convert(dir, width, height);
    int highest = 0;
    for (int32_t x = 0; x < width; ++x) highest = std::max(highest, page_register(converted, 0, x));
    EXPECT_EQ(highest, 14) << "line 0 should hand out registers 1 to 14 besides black's 0";
    expect_decoded_as_preview(converted, "fifteen_registers");
}

TEST(ConverterInvariantEdges, AFirstLineWithMoreThan14Colours) {
    constexpr int32_t width = 24, height = 6;
    Bytes pixels;
    for (int32_t line = 0; line < height; ++line)
        for (int32_t x = 0; x < width; ++x) {  // 24 colours, neighbours one level apart
            pixels.push_back(static_cast<uint8_t>((x % 8) * 32));
            pixels.push_back(static_cast<uint8_t>((x / 8 + line) % 8 * 32));
            pixels.push_back(static_cast<uint8_t>(((x + line) % 3) * 96));
        }
    ScratchDir dir;
    write_file(dir.file("in.bmp"), make_bmp(width, height, pixels));
    const Converted converted = convert(dir, width, height);
    expect_decoded_as_preview(converted, "many_colours");
}

}  // namespace

#endif  // PROGRAM_reduc2
