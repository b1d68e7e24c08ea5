// Output names: shortening to MSX-DOS stems, and clashes numbered in the order
// of the command line.
#include <gtest/gtest.h>

#include "sc7convert/sc7convert.h"

namespace {

TEST(Names, StemsAreShortUpperCaseAndPlain) {
    const std::pair<const char*, const char*> cases[] = {
        {"holiday.jpg", "HOLIDAY"},          {"/photos/2024/My.Photo.png", "MY_PHOTO"},
        {"a b.bmp", "A_B"},                  {"verylongname.png", "VERYLONG"},
        {"x.tar.gz", "X_TAR"},               {"\xC3\x84\xC3\x96.jpg", "PICTURE"},
        {".hidden", "HIDDEN"},               {"noext", "NOEXT"},
        {"holiday photo.jpg", "HOLIDAY"},    {"a~1.png", "A_1"},
        {"under_score-dash.png", "UNDER_SC"},
    };
    for (const auto& [input, stem] : cases) EXPECT_EQ(short_stem(input), stem) << input;
}

TEST(Names, ClashesAreNumberedInCommandLineOrder) {
    const std::vector<std::string> inputs = {"a/holiday.jpg", "b/Holiday.png", "holiday photo.jpg", "other.png",
                                             "HOLIDAY.BMP"};
    EXPECT_EQ(unique_stems(inputs), (std::vector<std::string>{"HOLIDAY", "HOLIDA~1", "HOLIDA~2", "OTHER", "HOLIDA~3"}));
    std::vector<std::string> many(11, "x.png");
    const std::vector<std::string> stems = unique_stems(many);
    EXPECT_EQ(stems[0], "X");
    EXPECT_EQ(stems[9], "X~9");
    EXPECT_EQ(stems[10], "X~10");
    std::vector<std::string> long_names(11, "holidays.png");
    EXPECT_EQ(unique_stems(long_names)[10], "HOLID~10");
}

TEST(Names, OutputNamesOfAStem) {
    const OutputNames names = output_names("HOLIDAY");
    EXPECT_EQ(names.page[0], "HOLIDAY.SC7");
    EXPECT_EQ(names.page[1], "HOLIDAY.S17");
    EXPECT_EQ(names.table[0], "HOLIDAY.PL0");
    EXPECT_EQ(names.table[1], "HOLIDAY.PL1");
    EXPECT_EQ(names.view, "HOLIDAY.PNG");
    EXPECT_EQ(names.preview, "HOLIDAY.PRV.PNG");
}

}  // namespace
