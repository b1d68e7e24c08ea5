// From the page's pixels to the command's files (see page_conversion.h). The
// steps are the command's own; only the reading is the browser's, which gives
// the picture upright, so the placement needs no turning.
#include "web/page_conversion.h"

#include <exception>

#include "decode/formats.h"  // over_background: transparency as the readers put it over the background
#include "sc7convert/area_average.h"
#include "sc7convert/sc7convert.h"

namespace {

// The placement's part of the picture, over the background, resized row by
// row as the command's reader feeds its resizer: no copy of the whole picture.
bool resized_part(const std::vector<uint8_t>& rgba, int32_t width, const Rect& part, const Rect& target,
                  const Background& background, RgbImage& resized) {
    AreaAverage average;
    if (!start_area_average(average, part.width, part.height, target.width, target.height)) return false;
    std::vector<uint8_t> row(3 * static_cast<size_t>(part.width));
    for (int32_t y = 0; y < part.height; ++y) {
        const uint8_t* in = rgba.data() + 4 * (static_cast<size_t>(part.y + y) * static_cast<size_t>(width) + static_cast<size_t>(part.x));
        for (size_t x = 0; x < static_cast<size_t>(part.width); ++x, in += 4) {
            row[3 * x] = over_background(in[0], in[3], background.red);
            row[3 * x + 1] = over_background(in[1], in[3], background.green);
            row[3 * x + 2] = over_background(in[2], in[3], background.blue);
        }
        add_area_row(average, row);
    }
    resized = std::move(average.out);
    return true;
}

bool read_options(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    std::vector<const char*> argv{"sc7convert"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    options = parse_options(static_cast<int>(argv.size()), argv.data());
    if (options.error.empty() && options.inputs.size() != 1) options.error = "one picture at a time";
    if (options.error.empty() && options.convert.route == Route::Classic)
        options.error = "--classic runs the three programs, which the page does not have";
    error = options.error;
    return error.empty();
}

bool convert_steps(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, const Options& options,
                   PageResult& result, std::string& error) {
    ConvertOptions convert = options.convert;
    const ScreenMode& mode = *convert.mode;
    const Placement placement = place_picture(width, height, convert.fit, mode);
    RgbImage resized;
    if (!resized_part(rgba, width, placement.source, placement.target, convert.background, resized)) {
        error = "cannot resize the picture";
        return false;
    }
    const RgbImage screen = screen_with_picture(resized, placement.target, mode, convert.background);
    Conversion conversion;
    if (!convert_quality_route(screen, convert, conversion, error)) return false;
    convert.rom = convert.disk = true;  // the page offers every file
    const OutputNames names = output_names(short_stem(options.inputs[0]), convert);
    MsxBytes view, preview;
    if (!picture_pngs(conversion, view, preview, error)) return false;
    for (int k = 0; k < 2; ++k) {
        if (!names.page[k].empty()) result.files.push_back({names.page[k], conversion.files.page[k]});
        if (!names.table[k].empty()) result.files.push_back({names.table[k], conversion.files.table[k]});
    }
    result.files.push_back({names.view, view});
    result.files.push_back({names.preview, preview});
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
    result.conversion = std::move(conversion);
    return true;
}

}  // namespace

std::string page_size_refusal(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return "the picture has no pixels";
    if (width > PAGE_MAX_SIDE || height > PAGE_MAX_SIDE || static_cast<uint64_t>(width * height) > PAGE_MAX_PIXELS)
        return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels (at most " + std::to_string(PAGE_MAX_SIDE) + " a side and " +
               std::to_string(PAGE_MAX_PIXELS / 1000000) + " megapixels)";
    return {};
}

bool convert_for_page(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                      const std::vector<std::string>& arguments, PageResult& result, std::string& error) {
    result = {};
    error = page_size_refusal(width, height);
    if (error.empty() && rgba.size() != 4 * static_cast<size_t>(width) * static_cast<size_t>(height))
        error = "the picture's pixels do not match its size";
    if (!error.empty()) return false;
    try {
        Options options;
        return read_options(arguments, options, error) && convert_steps(rgba, width, height, options, result, error);
    } catch (const std::exception& e) {  // out of memory, mostly
        error = std::string("conversion: ") + e.what();
    } catch (...) {
        error = "conversion: failed";
    }
    result = {};
    return false;
}

bool make_machine_files(PageResult& result, std::string& error) {
    if (result.machine_made) return true;
    if (result.files.empty() || result.disk_file >= result.files.size() || result.rom_file >= result.files.size()) {
        error = "no conversion to make the ROM and the disk of";
        return false;
    }
    try {
        MsxBytes rom, disk;
        if (!machine_files(result.names, result.conversion, rom, disk, error)) return false;
        result.files[result.rom_file].bytes = std::move(rom);
        result.files[result.disk_file].bytes = std::move(disk);
        result.machine_made = true;
        return true;
    } catch (const std::exception& e) {  // out of memory, mostly
        error = std::string("the ROM and the disk: ") + e.what();
    }
    return false;
}
