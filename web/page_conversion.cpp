// From the page's pixels to the command's files (see page_conversion.h). The
// steps are the command's own; only the reading is the browser's, which gives
// the picture upright, so the placement needs no turning.
#include "web/page_conversion.h"

#include <exception>
#include <new>

#include "decode/formats.h"  // over_background: transparency as the readers put it over the background
#include "sc7convert/area_average.h"
#include "sc7convert/sc7convert.h"

namespace {

// The placement's part of the picture, over the background, resized row by
// row as the command's reader feeds its resizer: no copy of the whole picture.
Status resized_part(const std::vector<uint8_t>& rgba, int32_t width, const Rect& part, const Rect& target,
                    const Background& background, RgbImage& resized) {
    // The averager is told both sizes first, then takes exactly part.height rows from top to
    // bottom; its output is taken only after the last one.
    AreaAverage average;
    if (Status started = start_area_average(average, part.width, part.height, target.width, target.height); !started.ok())
        return Failure{"", "cannot resize the picture: " + started.text()};
    std::vector<uint8_t> row(3 * static_cast<size_t>(part.width));
    for (int32_t y = 0; y < part.height; ++y) {
        // Rows are spaced by the whole picture's width, not the part's: with width 100, part.x 10
        // and part.y 2 the first byte is at 4 x (2 x 100 + 10) = 840.
        const uint8_t* in = rgba.data() + 4 * (static_cast<size_t>(part.y + y) * static_cast<size_t>(width) + static_cast<size_t>(part.x));
        for (size_t x = 0; x < static_cast<size_t>(part.width); ++x, in += 4) {
            // Four bytes go in and three come out: the alpha in in[3] is used up here, blending
            // each channel with the background's.
            row[3 * x] = over_background(in[0], in[3], background.red);
            row[3 * x + 1] = over_background(in[1], in[3], background.green);
            row[3 * x + 2] = over_background(in[2], in[3], background.blue);
        }
        add_area_row(average, row);
    }
    resized = std::move(average.out);
    return {};
}

Status read_options(const std::vector<std::string>& arguments, Options& options) {
    // The program's name fills argv[0], where a command line has it, so the page's arguments start
    // at index 1. The pointers borrow the text of `arguments`, which must stay unchanged during
    // the parse.
    std::vector<const char*> argv{"sc7convert"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    Result<Options> parsed = parse_options(static_cast<int>(argv.size()), argv.data());
    if (!parsed.ok()) return parsed.status();
    options = std::move(parsed).value();
    if (options.inputs.size() != 1) return Failure{"", "one picture at a time"};
    if (options.convert.route == Route::Classic) return Failure{"", "--classic runs the three programs, which the page does not have"};
    return {};
}

// Expects options that read_options accepted. Both failure returns come before `result` is
// touched; a throw further down can leave it half filled, which convert_for_page clears.
Status convert_steps(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, const Options& options,
                     PageResult& result) {
    ConvertOptions convert = options.convert;
    const ScreenMode& mode = *convert.mode;
    const Placement placement = place_picture(width, height, convert.fit, mode);
    RgbImage resized;
    if (Status made = resized_part(rgba, width, placement.source, placement.target, convert.background, resized); !made.ok())
        return made;
    const RgbImage screen = screen_with_picture(resized, placement.target, mode, convert.background);
    Result<Conversion> converted = convert_quality_route(screen, convert);
    if (!converted.ok()) return converted.failure();
    Conversion& conversion = converted.value();
    // Set on the local copy whatever the arguments said, and before output_names, which takes its
    // choices from it.
    convert.rom = convert.disk = true;  // the page offers every file
    const OutputNames names = output_names(short_stem(options.inputs[0]), convert);
    // An unused page or table has an empty name and gets no entry, so the number of entries before
    // the PNGs varies. The bytes are copied, since the conversion is still needed whole below.
    for (int k = 0; k < 2; ++k) {
        if (!names.page[k].empty()) result.files.push_back({names.page[k], conversion.files.page[k]});
        if (!names.table[k].empty()) result.files.push_back({names.table[k], conversion.files.table[k]});
    }
    // Each index is taken just before its push, so it is the new entry's position: after one page
    // and one table, the view is 2, the preview 3, the ROM 4 and the disk 5. The bytes stay empty
    // until make_requested_files.
    result.view_file = result.files.size();
    result.files.push_back({names.view, {}});
    result.preview_file = result.files.size();
    result.files.push_back({names.preview, {}});
    result.rom_file = result.files.size();
    result.files.push_back({names.rom, {}});
    result.disk_file = result.files.size();
    result.files.push_back({names.disk, {}});
    const MsxDecoding decoding = decode_msx_files(mode, conversion.files);  // as picture_pngs made STEM.PNG
    result.view = {mode.width, mode.height, picture_rgb(decoding.picture, LevelScale::Full)};  // the shown colours where a screen has them
    result.mode_name = std::string(mode.name);
    result.aspect_x = mode.aspect_x;
    result.aspect_y = mode.aspect_y;
    result.names = names;
    // Moved last, because the file entries and the decoding above read from it.
    // make_requested_files needs it, with the names, later.
    result.conversion = std::move(conversion);
    return {};
}

}  // namespace

Status page_size_refusal(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return Failure{"", "the picture has no pixels"};
    // The sides are tested first, so the product is at most 2^30. The limit is 50331648 pixels:
    // 8192 x 6144 is just taken, 8192 x 6145 is refused.
    if (width > PAGE_MAX_SIDE || height > PAGE_MAX_SIDE || static_cast<uint64_t>(width * height) > PAGE_MAX_PIXELS)
        return Failure{"", "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels (at most " + std::to_string(PAGE_MAX_SIDE) + " a side and " +
                               std::to_string(PAGE_MAX_PIXELS / 1000000) + " megapixels)"};
    return {};
}

Status convert_for_page(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                        const std::vector<std::string>& arguments, PageResult& result) {
    // Cleared before any check, so a refusal leaves no files of an earlier conversion behind.
    result = {};
    if (Status size = page_size_refusal(width, height); !size.ok()) return size;
    // resized_part reads through a bare pointer computed from the width, so the buffer must hold
    // exactly four bytes for each pixel.
    if (rgba.size() != 4 * static_cast<size_t>(width) * static_cast<size_t>(height))
        return Failure{"", "the picture's pixels do not match its size"};
    Status done;
    try {
        Options options;
        done = read_options(arguments, options);
        if (done.ok()) done = convert_steps(rgba, width, height, options, result);
    } catch (const std::bad_alloc&) {  // the core throws nothing else
        done = Failure{"conversion", "out of memory"};
    } catch (const std::exception& e) {  // the last resort
        done = Failure{"conversion", e.what()};
    } catch (...) {
        done = Failure{"conversion", "failed"};
    }
    // Drops whatever convert_steps had added before a throw, so a failure never comes with some of
    // the files.
    if (!done.ok()) result = {};
    return done;
}

// The PNGs (deflate) and the ROM and the disk (packing) take longer than the rest
// of a conversion: the view is shown without waiting for them.
Status make_requested_files(PageResult& result) {
    if (result.requested_made) return {};
    const size_t count = result.files.size();
    // A cleared result has no files and all four indexes at 0, so 0 >= 0 refuses it here before
    // any entry is accessed.
    if (result.view_file >= count || result.preview_file >= count || result.rom_file >= count || result.disk_file >= count)
        return Failure{"", "no conversion to make the files of"};
    try {
        // Made in locals and moved into the entries only when both steps succeed. After a failure
        // the entries are still empty and requested_made is still false, so another call tries
        // again.
        MsxBytes view, preview, rom, disk;
        if (Status made = picture_pngs(result.conversion, view, preview); !made.ok()) return made;
        if (Status made = machine_files(result.names, result.conversion, rom, disk); !made.ok()) return made;
        result.files[result.view_file].bytes = std::move(view);
        result.files[result.preview_file].bytes = std::move(preview);
        result.files[result.rom_file].bytes = std::move(rom);
        result.files[result.disk_file].bytes = std::move(disk);
        result.requested_made = true;
        return {};
    } catch (const std::bad_alloc&) {  // the core throws nothing else
        return Failure{"the files", "out of memory"};
    } catch (const std::exception& e) {  // the last resort
        return Failure{"the files", e.what()};
    }
}

// The size test matters for a cleared result, whose four indexes are 0 and would otherwise match
// index 0.
bool file_on_request(const PageResult& result, size_t index) {
    return !result.requested_made && index < result.files.size() &&
           (index == result.view_file || index == result.preview_file || index == result.rom_file || index == result.disk_file);
}
