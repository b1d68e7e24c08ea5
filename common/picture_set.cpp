// One picture's file names from the screen-mode record's extensions, both ways.
#include "common/picture_set.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string named(const std::string& stem, std::string_view extension) {
    return extension.empty() ? std::string() : stem + "." + std::string(extension);
}

}  // namespace

PictureSet picture_set(const ScreenMode& mode, const std::string& stem) {
    PictureSet set;
    set.mode = &mode;
    for (int k = 0; k < mode.pages && k < 2; ++k) {
        set.page[k] = named(stem, mode.page_extension[static_cast<size_t>(k)]);
        if (mode.registers > 0) set.table[k] = named(stem, mode.table_extension[static_cast<size_t>(k)]);
    }
    set.view = stem + ".PNG";
    set.preview = stem + ".PRV.PNG";
    set.rom = stem + ".ROM";
    set.disk = stem + ".DSK";
    return set;
}

std::vector<const std::string*> msx_file_names(const PictureSet& set) {
    std::vector<const std::string*> names;
    for (const std::string* name : {&set.page[0], &set.page[1], &set.table[0], &set.table[1]})
        if (!name->empty()) names.push_back(name);
    return names;
}

std::vector<PageOfSet> sets_of_page(std::string_view page_path) {
    std::vector<PageOfSet> found;
    const size_t slash = page_path.find_last_of('/');
    const size_t dot = page_path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return found;
    const std::string stem(page_path.substr(0, dot));
    const std::string_view extension = page_path.substr(dot + 1);
    for (const bool interlaced : {true, false})
        for (const ScreenMode& mode : screen_modes()) {
            if (mode.interlaced != interlaced) continue;
            for (int k = 0; k < mode.pages && k < 2; ++k)
                if (same_letters(extension, mode.page_extension[static_cast<size_t>(k)])) {
                    PageOfSet page{picture_set(mode, stem), k};
                    page.set.page[k] = std::string(page_path);  // the name as given
                    found.push_back(page);
                }
        }
    return found;
}
