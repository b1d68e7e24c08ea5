// rescale with odd and huge target sizes, in each mode, and with sources whose
// size makes the aspect value divide by zero. The targets stay small in one
// direction at least, so every run that works ends quickly.
#include <gtest/gtest.h>

#include "robustness/hostile.h"

namespace {

Bytes small_picture(int32_t width, int32_t height) {
    Bytes pixels(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 53 + 7);
    return make_bmp(width, height, pixels);
}

const char* const SIZES[] = {"0",  "1",          "2",           "3",           "-4",  "32767", "32768",
                             "2147483647", "-2147483648", "99999999999", "1e9", "&HFFFF", "2.5", "abc"};

// A size the program must refuse with a failure report, whatever the mode.
bool must_fail(const std::string& size) { return size == "-4" || size == "32768" || size == "2147483647"; }

TEST(HostileTargetSizes, EachModeWithOddSizes) {
    const Bytes input = small_picture(4, 3);
    for (const char* size : SIZES) {
        for (const auto& [mode, height, width] : {std::tuple{"1", size, ""}, std::tuple{"2", "", size},
                                                 std::tuple{"3", size, "8"}, std::tuple{"3", "5", size}}) {
            const std::string answers = rescale_answers(mode, height, width);
            SCOPED_TRACE("mode " + std::string(mode) + ", height " + height + ", width " + width);
            const HostileRun result = run_hostile(Program::Rescale, input, answers);
            EXPECT_EQ(result.problem, "") << result.run.output.substr(0, 2000);
            if (must_fail(size)) {
                EXPECT_EQ(result.ending, Ending::Failure) << result.last_line;
            }
        }
    }
}

TEST(HostileTargetSizes, ModesWithoutMeaningAskNothingMore) {
    const Bytes input = small_picture(4, 3);
    for (const char* mode : {"0", "4", "-1", "2147483647", "&H80000000"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const HostileRun result = run_hostile(Program::Rescale, input, rescale_answers(mode, "", ""));
        EXPECT_EQ(result.problem, "") << result.run.output.substr(0, 2000);
    }
}

// Targets at the 32767 limit in one direction: long lines or long columns
// (a width of 32765 becomes 32764; 32767 would become 32768).
TEST(HostileTargetSizes, LimitInOneDirection) {
    const Bytes input = small_picture(3, 2);
    for (const auto& [height, width] : {std::pair{"32767", "4"}, std::pair{"4", "32764"}, std::pair{"1", "32765"}}) {
        SCOPED_TRACE(std::string(height) + " x " + width);
        const HostileRun result = run_hostile(Program::Rescale, input, rescale_answers("3", height, width));
        EXPECT_EQ(result.problem, "") << result.run.output.substr(0, 2000);
        EXPECT_EQ(result.ending, Ending::Normal) << result.last_line;
    }
}

// Source sizes that make the aspect value of modes 1 and 2 divide by zero, or
// stop the program when its line buffers are set up. (A negative height is a
// top-down picture.)
TEST(HostileTargetSizes, EmptyOrNegativeSources) {
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{4, 0}, std::pair{0, 0}, std::pair{-4, 3},
                                        std::pair{-4, -3}}) {
        Bytes input = small_picture(4, 3);
        put_le(input, 18, static_cast<uint32_t>(width), 4);
        put_le(input, 22, static_cast<uint32_t>(height), 4);
        for (const char* mode : {"1", "2", "3"}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", mode " + mode);
            const HostileRun result = run_hostile(Program::Rescale, input, rescale_answers(mode, "6", "8"));
            EXPECT_EQ(result.problem, "") << result.run.output.substr(0, 2000);
            EXPECT_EQ(result.ending, Ending::Failure) << result.last_line;
        }
    }
}

}  // namespace
