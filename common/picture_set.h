// The files of one picture, named once: from a screen mode and a stem every
// file's name (STEM.SC5, STEM.PL5, STEM.PNG, ...), and from a page file's name
// the modes and sets it may belong to. Names only: nothing here opens a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/screen_mode.h"

struct PictureSet {
    const ScreenMode* mode = nullptr;
    std::string page[2];   // the page files; empty past mode->pages
    std::string table[2];  // the palette tables; empty past mode->pages and for SCREEN 8
    std::string view;      // STEM.PNG: what the MSX2 shows
    std::string preview;   // STEM.PRV.PNG: the converter's preview
    std::string rom;       // STEM.ROM
    std::string disk;      // STEM.DSK
};

// The names of every file of a picture in `mode`; `stem` may carry a folder.
PictureSet picture_set(const ScreenMode& mode, const std::string& stem);

// The page and table names that the mode has, in order: page 0, page 1, table 0, table 1.
std::vector<const std::string*> msx_file_names(const PictureSet& set);

// A set that a page file of this name may belong to, and which page the file is.
struct PageOfSet {
    PictureSet set;
    int page = 0;
};

// Every mode whose page extension the name ends with (any letter case), the
// interlaced mode before the one-page mode of the same screen; the stem is the
// path without its extension. None for a name with no page extension.
std::vector<PageOfSet> sets_of_page(std::string_view page_path);
