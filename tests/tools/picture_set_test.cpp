// One picture's file names: from a mode and a stem, and back from a page's name.
#include <gtest/gtest.h>

#include "common/picture_set.h"

namespace {

TEST(PictureSet, EveryModeNamesItsFiles) {
    const struct {
        int screen;
        bool interlaced;
        std::vector<std::string> files;  // pages, then tables
    } cases[] = {
        {7, true, {"D/X.SC7", "D/X.S17", "D/X.PL0", "D/X.PL1"}},
        {7, false, {"D/X.SC7", "D/X.PL7"}},
        {5, false, {"D/X.SC5", "D/X.PL5"}},
        {5, true, {"D/X.SC5", "D/X.S15", "D/X.PL5", "D/X.P15"}},
        {6, false, {"D/X.SC6", "D/X.PL6"}},
        {6, true, {"D/X.SC6", "D/X.S16", "D/X.PL6", "D/X.P16"}},
        {8, false, {"D/X.SC8"}},
        {8, true, {"D/X.SC8", "D/X.S18"}},
    };
    for (const auto& c : cases) {
        const PictureSet set = picture_set(*find_screen_mode(c.screen, c.interlaced), "D/X");
        std::vector<std::string> files;
        for (const std::string* name : msx_file_names(set)) files.push_back(*name);
        EXPECT_EQ(files, c.files) << c.screen << c.interlaced;
        EXPECT_EQ(set.view, "D/X.PNG");
        EXPECT_EQ(set.preview, "D/X.PRV.PNG");
        EXPECT_EQ(set.rom, "D/X.ROM");
        EXPECT_EQ(set.disk, "D/X.DSK");
    }
}

TEST(PictureSet, APageNameGivesTheSetsItMayBelongTo) {
    const struct {
        const char* path;
        std::vector<std::string> modes;  // name and page
        std::string other;               // the first set's other page or table 0
    } cases[] = {
        {"d.x/x.sc5", {"SCREEN 5 interlaced 0", "SCREEN 5 0"}, "d.x/x.S15"},
        {"X.S15", {"SCREEN 5 interlaced 1"}, "X.SC5"},
        {"X.SC7", {"SCREEN 7 interlaced 0", "SCREEN 7 0"}, "X.S17"},
        {"X.s18", {"SCREEN 8 interlaced 1"}, "X.SC8"},
        {"X.SC6", {"SCREEN 6 interlaced 0", "SCREEN 6 0"}, "X.S16"},
        {"X.PL5", {}, ""},
        {"X.PNG", {}, ""},
        {"d.sc5/X", {}, ""},
        {"SC5", {}, ""},
    };
    for (const auto& c : cases) {
        const std::vector<PageOfSet> found = sets_of_page(c.path);
        std::vector<std::string> modes;
        for (const PageOfSet& page : found) modes.push_back(std::string(page.set.mode->name) + " " + std::to_string(page.page));
        EXPECT_EQ(modes, c.modes) << c.path;
        if (found.empty()) continue;
        EXPECT_EQ(found[0].set.page[found[0].page], c.path);  // the given name as it is
        EXPECT_EQ(found[0].set.page[1 - found[0].page], c.other) << c.path;
    }
}

}  // namespace
