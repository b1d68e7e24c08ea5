// The refinement after the dither, on small frames of random palettes and
// rules: every pixel stays within its line's registers, the result is a true
// resting point of the weighted sum (summed here from scratch, not from the
// kept blurred images), the figures it aims at get better, and bad input is refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "pictures.h"
#include "quality/quality.h"
#include "quality/steps.h"
#include "tools/metrics.h"

namespace {

// A frame with a random palette and a random set of allowed registers per line,
// each pixel on a random allowed register.
struct Frame {
    int32_t width, height;
    int fields;
    std::vector<uint8_t> source;
    std::vector<MsxPalette> palettes;
    std::vector<uint16_t> allowed;
    std::vector<uint8_t> registers;
    RefineFrame view() const { return {width, height, fields, source, palettes, allowed}; }
};

Frame random_frame(int32_t width, int32_t height, int fields, uint32_t seed) {
    std::mt19937 random(seed);
    Frame frame{width, height, fields, {}, {}, {}, {}};
    const RgbImage picture = generated_picture(PictureKind::Photo, seed, width, height);
    frame.source = picture.pixels;
    for (int32_t y = 0; y < height; ++y) {
        MsxPalette palette;
        for (MsxColour& colour : palette)
            colour = {static_cast<uint8_t>(random() % 8), static_cast<uint8_t>(random() % 8), static_cast<uint8_t>(random() % 8)};
        uint16_t allowed = static_cast<uint16_t>(random() | random() | 1u);  // about three in four, register 0 always
        frame.palettes.push_back(palette);
        frame.allowed.push_back(allowed);
        for (int32_t x = 0; x < width; ++x) {
            int reg = static_cast<int>(random() % 16);
            while (!(allowed >> reg & 1)) reg = (reg + 1) % 16;
            frame.registers.push_back(static_cast<uint8_t>(reg));
        }
    }
    return frame;
}

float shown_value(const Frame& frame, int32_t x, int32_t y, int c) {
    const MsxColour colour = frame.palettes[static_cast<size_t>(y)][frame.registers[static_cast<size_t>(y * frame.width + x)]];
    return shown_level(c == 0 ? colour.red : c == 1 ? colour.green : colour.blue);
}

// The squared sum of an image blurred by the Gaussian of sigma 1 to radius 2,
// its spill past the edges counted.
double blurred_squares(const std::vector<double>& image, int32_t width, int32_t height) {
    double weight[5], total = 0;
    for (int k = 0; k < 5; ++k) total += weight[k] = std::exp(-(k - 2) * (k - 2) / 2.0);
    double sum = 0;
    for (int32_t oy = -2; oy < height + 2; ++oy)
        for (int32_t ox = -2; ox < width + 2; ++ox) {
            double v = 0;
            for (int32_t y = std::max(oy - 2, 0); y <= std::min(oy + 2, height - 1); ++y)
                for (int32_t x = std::max(ox - 2, 0); x <= std::min(ox + 2, width - 1); ++x)
                    v += weight[x - ox + 2] * weight[y - oy + 2] / (total * total) * image[static_cast<size_t>(y * width + x)];
            sum += v * v;
        }
    return sum;
}

// The sum the refinement lowers, from scratch.
double weighted_sum(const Frame& frame, const RefineWeights& weights) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        std::vector<double> error(frame.source.size() / 3);
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                error[static_cast<size_t>(y * frame.width + x)] =
                    shown_value(frame, x, y, c) - frame.source[3 * static_cast<size_t>(y * frame.width + x) + static_cast<size_t>(c)];
        for (double e : error) sum += weights.plain * e * e;
        sum += weights.blurred * blurred_squares(error, frame.width, frame.height);
        if (frame.fields != 2) continue;
        std::vector<double> between(error.size() / 2);
        for (int32_t j = 0; j < frame.height / 2; ++j)
            for (int32_t x = 0; x < frame.width; ++x)
                between[static_cast<size_t>(j * frame.width + x)] =
                    error[static_cast<size_t>(2 * j * frame.width + x)] - error[static_cast<size_t>((2 * j + 1) * frame.width + x)];
        sum += weights.shimmer * blurred_squares(between, frame.width, frame.height / 2);
    }
    return sum;
}

struct WeightCase {
    const char* name;
    int fields;
    RefineWeights weights;
};

const WeightCase WEIGHT_CASES[] = {
    {"blurred only", 2, {1, 0, 0, 50, 0}},
    {"interlaced, all three", 2, {1, 3, 0.2f, 50, 0}},
    {"shimmer heavy", 2, {1, 20, 0.05f, 50, 0}},
    {"one field", 1, {1, 5, 0.2f, 50, 0}},
    {"plain only", 2, {0, 0, 1, 50, 0}},
    {"two others a pixel", 2, {1, 3, 0.2f, 50, 0, 2}},
    {"one other a pixel, one field", 1, {1, 5, 0.2f, 50, 0, 1}},
};

// Run to the end, no pixel on its own can lower the sum any more, and each
// pixel keeps to its line's registers: the kept filtered images, the sign of
// each field in their difference, the pair moves and the few registers tried
// a pixel all agree with the sum taken whole, and the rules of the machine hold.
TEST(QualityRefine, EndsWhereNoPixelCanLowerTheSumAndWithinEachLinesRegisters) {
    for (const WeightCase& c : WEIGHT_CASES) {
        SCOPED_TRACE(c.name);
        Frame frame = random_frame(14, 10, c.fields, 5);
        const double before = weighted_sum(frame, c.weights);
        const int passes = refine_registers(frame.view(), c.weights, frame.registers).value();
        EXPECT_LT(passes, c.weights.max_passes);  // it came to rest
        const double after = weighted_sum(frame, c.weights);
        EXPECT_LT(after, 0.9 * before);
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                uint8_t& reg = frame.registers[static_cast<size_t>(y * frame.width + x)];
                ASSERT_TRUE(frame.allowed[static_cast<size_t>(y)] >> reg & 1) << x << "," << y;
                const uint8_t kept = reg;
                for (int other = 0; other < 16; ++other) {
                    if (!(frame.allowed[static_cast<size_t>(y)] >> other & 1)) continue;
                    reg = static_cast<uint8_t>(other);
                    ASSERT_GE(weighted_sum(frame, c.weights), after - 0.01) << x << "," << y << " to " << other;
                }
                reg = kept;
            }
    }
}

// With at most five registers a line every pair the refinement pairs (a pixel
// with the one below it, on even lines, and with the one beside it, on even
// columns) is tried in every combination, so that at its end no such pair
// moving together lowers the sum either: pixels are passed over only when
// no move of the pair could gain, not when one might.
TEST(QualityRefine, EndsWhereNoPairItTriesCanLowerTheSum) {
    const WeightCase cases[] = {
        {"interlaced, all three", 2, {1, 3, 0.2f, 50, 0}},
        {"shimmer heavy", 2, {1, 20, 0.05f, 50, 0}},
        {"one field", 1, {1, 5, 0.2f, 50, 0}},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame = random_frame(12, 8, c.fields, 21);
        std::mt19937 random(4);
        for (int32_t y = 0; y < frame.height; ++y) {  // five registers a line, each pixel on one of them
            uint16_t& allowed = frame.allowed[static_cast<size_t>(y)];
            allowed = 0;
            while (std::popcount(allowed) < 5) allowed = static_cast<uint16_t>(allowed | 1u << (random() % 16));
            for (int32_t x = 0; x < frame.width; ++x) {
                uint8_t& reg = frame.registers[static_cast<size_t>(y * frame.width + x)];
                while (!(allowed >> reg & 1)) reg = static_cast<uint8_t>((reg + 1) % 16);
            }
        }
        ASSERT_LT(refine_registers(frame.view(), c.weights, frame.registers).value(), c.weights.max_passes);
        const double after = weighted_sum(frame, c.weights);
        const auto try_pair = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
            uint8_t& first = frame.registers[static_cast<size_t>(y * frame.width + x)];
            uint8_t& second = frame.registers[static_cast<size_t>((y + dy) * frame.width + x + dx)];
            const uint8_t kept_first = first, kept_second = second;
            for (int a = 0; a < 16; ++a)
                for (int b = 0; b < 16; ++b) {
                    if (!(frame.allowed[static_cast<size_t>(y)] >> a & 1) || !(frame.allowed[static_cast<size_t>(y + dy)] >> b & 1)) continue;
                    first = static_cast<uint8_t>(a), second = static_cast<uint8_t>(b);
                    EXPECT_GE(weighted_sum(frame, c.weights), after - 0.01) << x << "," << y << " with " << x + dx << "," << y + dy;
                }
            first = kept_first, second = kept_second;
        };
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                if (y % 2 == 0) try_pair(x, y, 0, 1);
                if (x % 2 == 0) try_pair(x, y, 1, 0);
            }
    }
}

// Passes stop after the first that lowers the sum by no more than
// `enough_gain` of the sum it started from: the refinement's own sum, taken
// whole at the start (each term: plain, blurred frame, blurred difference of
// the fields) and then lowered move by move, against the sum taken here from
// scratch after each pass. A pass run alone from where the last one left off
// makes the same moves (pixels are passed over only where nothing changed).
// The share is put between the gains of the last pass wanted and the one
// before it (with the plain error alone, pairs do not interact and the first
// pass settles every pixel: the share is then above its gain).
TEST(QualityRefine, StopsAfterThePassThatGainsLessThanItsShare) {
    struct StopCase {
        WeightCase weights;
        int passes;
        int32_t width = 40;
    };
    const StopCase cases[] = {
        {{"interlaced, all three", 2, {1, 3, 0.2f, 1, 0}}, 3},
        {{"shimmer heavy", 2, {1, 20, 0.05f, 1, 0}}, 3},
        {{"plain heavy", 2, {0.2f, 0.5f, 1, 1, 0}}, 3},
        {{"one field", 1, {1, 0, 0.5f, 1, 0}}, 3},
        {{"plain only", 2, {0, 0, 1, 1, 0}}, 1},
        // Rows of 3 x 5 values: the sums take the last of each row apart from the rest.
        {{"narrow", 2, {1, 3, 0.2f, 1, 0}}, 3, 5},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.weights.name);
        const Frame start = random_frame(c.width, 24, c.weights.fields, 13);
        Frame stepped = start;
        double gain[4] = {};  // per pass, of the sum it started from
        for (int pass = 1; pass <= c.passes; ++pass) {
            const double before = weighted_sum(stepped, c.weights.weights);
            ASSERT_EQ(refine_registers(stepped.view(), c.weights.weights, stepped.registers).value(), 1);
            gain[pass] = (before - weighted_sum(stepped, c.weights.weights)) / before;
        }
        RefineWeights weights = c.weights.weights;
        weights.max_passes = 8;
        weights.enough_gain = c.passes > 1 ? (gain[c.passes - 1] + gain[c.passes]) / 2 : 2 * gain[1];
        ASSERT_LT(1.1 * gain[c.passes], weights.enough_gain) << "the fixture's passes must gain less and less";
        for (int pass = 1; pass < c.passes; ++pass) ASSERT_GT(gain[pass], 1.1 * weights.enough_gain) << pass;
        Frame whole = start;
        EXPECT_EQ(refine_registers(whole.view(), weights, whole.registers).value(), c.passes);
        EXPECT_EQ(whole.registers, stepped.registers);
    }
}

// The figures the weights aim at: the blur weight raises blurred PSNR, the
// shimmer weight lowers shimmer, the plain weight alone gives each pixel its
// nearest allowed colour.
TEST(QualityRefine, EachWeightImprovesTheFigureItStandsFor) {
    Frame start = random_frame(48, 32, 2, 8);
    const auto figures = [](const Frame& frame) {
        RgbImage source{frame.width, frame.height, frame.source}, shown = source;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                for (int c = 0; c < 3; ++c)
                    shown.pixels[rgb_index(shown, x, y) + static_cast<size_t>(c)] = static_cast<uint8_t>(shown_value(frame, x, y, c));
        return *measure_quality(source, shown);
    };
    const QualityFigures before = figures(start);
    Frame sharp = start, steady = start, plain = start;
    refine_registers(sharp.view(), {1, 0, 0, 20, 0}, sharp.registers).value();
    refine_registers(steady.view(), {1, 30, 0, 20, 0}, steady.registers).value();
    refine_registers(plain.view(), {0, 0, 1, 20, 0}, plain.registers).value();
    EXPECT_GT(figures(sharp).blurred_psnr, before.blurred_psnr + 3);
    EXPECT_GT(figures(sharp).blurred_psnr, figures(plain).blurred_psnr);
    EXPECT_LT(figures(steady).shimmer, 0.7 * figures(sharp).shimmer);
    for (int32_t y = 0; y < plain.height; ++y)
        for (int32_t x = 0; x < plain.width; ++x) {
            const auto distance = [&](int reg) {
                double d = 0;
                const MsxColour colour = plain.palettes[static_cast<size_t>(y)][static_cast<size_t>(reg)];
                const uint8_t levels[3] = {colour.red, colour.green, colour.blue};
                for (int c = 0; c < 3; ++c) {
                    const double e = shown_level(levels[c]) - plain.source[3 * static_cast<size_t>(y * plain.width + x) + static_cast<size_t>(c)];
                    d += e * e;
                }
                return d;
            };
            const int reg = plain.registers[static_cast<size_t>(y * plain.width + x)];
            for (int other = 0; other < 16; ++other)
                if (plain.allowed[static_cast<size_t>(y)] >> other & 1) {
                    ASSERT_LE(distance(reg), distance(other)) << x << "," << y;
                }
        }
}

TEST(QualityRefine, RefusesFramesThatDoNotHoldTogether) {
    const Frame good = random_frame(6, 4, 2, 3);
    const RefineWeights weights{1, 1, 0.1f, 4, 0};
    // Refused with a failure naming the refinement, never a throw.
    const auto refused = [&](Frame frame) {
        const Result<int> passes = refine_registers(frame.view(), weights, frame.registers);
        if (passes.ok()) return false;
        EXPECT_EQ(passes.failure().what, "refine");
        return true;
    };
    Frame odd = random_frame(6, 5, 2, 3);
    EXPECT_TRUE(refused(odd));  // two fields need an even height
    odd.fields = 1;
    EXPECT_FALSE(refused(odd));
    Frame short_source = good;
    short_source.source.pop_back();
    EXPECT_TRUE(refused(short_source));
    Frame few_palettes = good;
    few_palettes.palettes.pop_back();
    EXPECT_TRUE(refused(few_palettes));
    Frame outside = good;
    outside.allowed[2] = 1;
    outside.registers[2 * 6 + 1] = 3;
    EXPECT_TRUE(refused(outside));  // a pixel on a register its line may not use
    for (const uint8_t beyond : {uint8_t{16}, uint8_t{31}, uint8_t{32}, uint8_t{255}}) {  // past the sixteen, every one allowed
        Frame past = good;
        past.allowed[1] = ALL_REGISTERS;
        past.registers[6 + 4] = beyond;
        EXPECT_TRUE(refused(past)) << int{beyond};
    }
    Frame none = good;
    none.registers.clear();
    EXPECT_TRUE(refused(none));
}

// Only a real change makes a register off limits: one set to its own colour is none.
TEST(QualityRefine, KeepsEveryRegisterButThoseTheNextLineChanges) {
    MsxPalette line{}, next{};
    for (int reg = 0; reg < 16; ++reg) line[static_cast<size_t>(reg)] = next[static_cast<size_t>(reg)] = {static_cast<uint8_t>(reg % 8), 1, 2};
    EXPECT_EQ(registers_kept(line, next), ALL_REGISTERS);
    next[5] = {7, 7, 7};
    next[12].blue = 3;
    EXPECT_EQ(registers_kept(line, next), ALL_REGISTERS & ~(1u << 5 | 1u << 12));
}

// The one dial: more shimmer weight, less flicker, traded for sharpness as a
// still, by degree; the refinement itself beats the dither it starts from.
TEST(QualityRefine, TheShimmerDialTradesSharpnessForSteadiness) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 12, 96, 64);
    const auto measured = [&](float shimmer, bool refine) {
        QualityOptions options;
        options.shimmer = shimmer;
        options.refine = refine;
        const QualityResult result = convert_quality(picture, options).value();
        RgbImage shown = picture;
        for (size_t p = 0; p < result.preview.size(); ++p) {
            shown.pixels[3 * p] = shown_level(result.preview[p].red);
            shown.pixels[3 * p + 1] = shown_level(result.preview[p].green);
            shown.pixels[3 * p + 2] = shown_level(result.preview[p].blue);
        }
        return *measure_quality(picture, shown);
    };
    const QualityFigures dither = measured(-1, false), sharp = measured(0, true), middle = measured(1, true),
                         steady = measured(10, true);
    EXPECT_GT(sharp.blurred_psnr, middle.blurred_psnr);
    EXPECT_GT(middle.blurred_psnr, steady.blurred_psnr);
    EXPECT_GT(sharp.shimmer, middle.shimmer);
    EXPECT_GT(middle.shimmer, steady.shimmer);
    EXPECT_GT(middle.blurred_psnr, dither.blurred_psnr);
    EXPECT_LT(middle.shimmer, dither.shimmer);
}

// The default converter refines the field dither: against the dither alone
// (--no-refine) it is sharper as the eye sees it and flickers less, at the
// same PSNR.
TEST(QualityRefine, TheDefaultIsTheDitherRefined) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 4, 128, 96);
    const auto measured = [&](bool refine) {
        QualityOptions options;
        if (!refine) options.refine = false;
        const QualityResult result = convert_quality(picture, options).value();
        RgbImage shown = picture;
        for (size_t p = 0; p < result.preview.size(); ++p) {
            shown.pixels[3 * p] = shown_level(result.preview[p].red);
            shown.pixels[3 * p + 1] = shown_level(result.preview[p].green);
            shown.pixels[3 * p + 2] = shown_level(result.preview[p].blue);
        }
        return *measure_quality(picture, shown);
    };
    const QualityFigures default_figures = measured(true), dither = measured(false);
    EXPECT_GT(default_figures.blurred_psnr, dither.blurred_psnr + 0.3);
    EXPECT_LT(default_figures.shimmer, dither.shimmer);
    EXPECT_GT(default_figures.psnr, dither.psnr - 0.1);
}

}  // namespace
