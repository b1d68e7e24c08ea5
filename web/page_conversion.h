// The web page's conversion: the browser's RGBA pixels of an upright picture and
// the command line the page's choices make, through the very functions that
// sc7convert calls (options, fitting, exact resize, quality route, PNGs, ROM and
// disk), to every file the command would write for that picture. The ROM and
// the disk, whose packing takes longer than the rest, are made only when asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/rgb_image.h"
#include "sc7convert/sc7convert.h"

// The largest picture the page takes: a side of the command's readers, and the
// bytes its readers hold for a picture decoded whole (4 a pixel here).
constexpr int32_t PAGE_MAX_SIDE = 32768;
constexpr uint64_t PAGE_MAX_PIXELS = (uint64_t{192} << 20) / 4;

struct PageFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct PageResult {
    std::vector<PageFile> files;  // in the order of the command's file set
    RgbImage view;                // STEM.PNG's pixels
    std::string mode_name;        // "SCREEN 7 interlaced"
    int aspect_x = 1;             // the screen's pixel shape
    int aspect_y = 1;
    // The entries in `files` that stay empty until make_requested_files (the two
    // PNGs, the ROM and the disk), and what they are made from.
    size_t view_file = 0, preview_file = 0, rom_file = 0, disk_file = 0;
    bool requested_made = false;
    Conversion conversion;
    OutputNames names;
};

// Ok when a picture of this size is taken, else the refusal in words.
Status page_size_refusal(int64_t width, int64_t height);

// `arguments` as on sc7convert's command line (the picture's name last, for its
// stem); the failure as the page shows it (failure_text). The pages, the palette
// tables and the view are made; the other files when first asked for. Throws nothing: out of memory and any other throw of last
// resort come back as a failure of "conversion".
Status convert_for_page(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                        const std::vector<std::string>& arguments, PageResult& result);

// The PNGs', the ROM's and the disk's bytes of a conversion (once; asked again,
// nothing is done). Throws nothing.
Status make_requested_files(PageResult& result);

// Whether files[index] is one of those, not yet made.
bool file_on_request(const PageResult& result, size_t index);
