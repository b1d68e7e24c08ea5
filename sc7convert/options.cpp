// The command line: pictures, the output folder, the screen mode, how to fit,
// which route, the background for transparent pixels, the number of workers. A
// choice the mode or the other options cannot take is refused here, before any
// picture is read.
#include <algorithm>
#include <cstdlib>

#include "sc7convert/sc7convert.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_colour(std::string_view text, Background& colour) {
    if (text == "black") return colour = {0, 0, 0}, true;
    if (text == "white") return colour = {255, 255, 255}, true;
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6) return false;
    uint8_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(text[2 * static_cast<size_t>(i)]), low = hex_digit(text[2 * static_cast<size_t>(i) + 1]);
        if (high < 0 || low < 0) return false;
        parts[i] = static_cast<uint8_t>(high * 16 + low);
    }
    colour = {parts[0], parts[1], parts[2]};
    return true;
}

bool parse_count(std::string_view text, int& count) {
    if (text.empty() || text.size() > 4) return false;
    count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + (c - '0');
    }
    return count > 0;
}

// "--name=value" or "--name value"; the value, or empty with the error set.
std::string_view option_value(std::string_view arg, int argc, const char* const* argv, int& i, std::string& error) {
    if (const size_t equals = arg.find('='); equals != std::string_view::npos) return arg.substr(equals + 1);
    if (i + 1 < argc) return argv[++i];
    error = std::string(arg) + " needs a value";
    return {};
}

// One way of fitting: a second, different one is a mistake, not an override.
void set_fit(std::string_view name, Options& options, std::string& error) {
    const FitMode mode = name == "--fit" ? FitMode::Fit : name == "--fill" ? FitMode::Fill : FitMode::Stretch;
    if (options.fit_given && options.convert.fit != mode)
        error = "--fit, --fill and --stretch exclude each other";
    options.convert.fit = mode;
    options.fit_given = true;
}

void parse_option(std::string_view arg, int argc, const char* const* argv, int& i, Options& options, std::string& error) {
    const std::string_view name = arg.substr(0, arg.find('='));
    if (name == "-h" || name == "--help") {
        options.help = true;
    } else if (name == "-V" || name == "--version") {
        options.version = true;
    } else if (name == "--fit" || name == "--fill" || name == "--stretch") {
        set_fit(name, options, error);
    } else if (name == "--screen") {
        const std::string value(option_value(arg, argc, argv, i, error));
        const auto screen = screen_number_named(value);
        if (error.empty() && !screen) error = "bad --screen '" + value + "' (use " + screen_numbers_known() + ")";
        if (error.empty()) options.screen = *screen;
    } else if (name == "--interlace" || name == "--no-interlace") {
        const int interlace = name == "--interlace" ? 1 : 0;
        if (options.interlace >= 0 && options.interlace != interlace)
            error = "--interlace and --no-interlace exclude each other";
        options.interlace = interlace;
    } else if (name == "--classic") {
        options.convert.route = Route::Classic;
    } else if (name == "--force") {
        options.convert.force = true;
    } else if (name == "--rom") {
        options.convert.rom = true;
    } else if (name == "--disk") {
        options.convert.disk = true;
    } else if (name == "--seconds") {
        const std::string_view value = option_value(arg, argc, argv, i, error);
        if (error.empty() && (!parse_count(value, options.convert.seconds) || options.convert.seconds > 255))
            error = "bad --seconds '" + std::string(value) + "' (use a whole number from 1 to 255)";
        options.seconds_given = true;
    } else if (name == "--disk-size") {
        const std::string_view value = option_value(arg, argc, argv, i, error);
        if (error.empty() && value != "720" && value != "360")
            error = "bad --disk-size '" + std::string(value) + "' (use 720 or 360)";
        options.convert.single_sided = value == "360";
        options.disk_size_given = true;
    } else if (name == "--dither") {
        const std::string value(option_value(arg, argc, argv, i, error));
        const auto dither = dither_named(value);
        if (error.empty() && !dither) error = "bad --dither '" + value + "' (use none, field or frame)";
        if (dither) options.convert.quality.dither = *dither;
    } else if (name == "--strength") {
        const std::string value(option_value(arg, argc, argv, i, error));
        const auto strength = strength_named(value);
        if (strength) options.convert.quality.strength = *strength, options.strength_given = true;
        if (error.empty() && !strength)
            error = "bad --strength '" + value + "' (use a number from 0 to 1)";
    } else if (name == "--refine" || name == "--no-refine") {
        options.convert.quality.refine = name == "--refine";
        options.refine_given = name == "--refine";
    } else if (name == "--thorough") {
        options.convert.quality.thorough = options.thorough_given = true;
    } else if (name == "--shimmer") {
        const std::string value(option_value(arg, argc, argv, i, error));
        const auto shimmer = shimmer_named(value);
        if (shimmer) options.convert.quality.shimmer = *shimmer, options.convert.quality.refine = options.refine_given = true;
        if (error.empty() && !shimmer) error = "bad --shimmer '" + value + "' (use a number from 0 to 100)";
    } else if (name == "-o" || name == "--output") {
        const std::string_view value = option_value(arg, argc, argv, i, error);
        if (error.empty()) options.output_folder = value.empty() ? "." : std::string(value);
    } else if (name == "--background") {
        const std::string_view value = option_value(arg, argc, argv, i, error);
        if (error.empty() && !parse_colour(value, options.convert.background))
            error = "bad colour '" + std::string(value) + "' (use RRGGBB, black or white)";
    } else if (name == "-j" || name == "--jobs") {
        const std::string_view value = option_value(arg, argc, argv, i, error);
        if (error.empty() && !parse_count(value, options.jobs))
            error = "bad number of jobs '" + std::string(value) + "'";
    } else {
        error = "unknown option '" + std::string(arg) + "'";
    }
}

// The mode the options name, and the choices it cannot take; the error names both.
void settle_mode(Options& options, std::string& error) {
    ConvertOptions& convert = options.convert;
    // SCREEN 7 is interlaced unless told, as the tools have always made it; the
    // others show one page of 212 lines, as games and paint programs use them.
    const bool interlaced = options.interlace == -1 ? options.screen == 7 : options.interlace == 1;
    convert.mode = find_screen_mode(options.screen, interlaced);
    if (convert.mode == nullptr) {  // the tile screens have one page
        error = "--interlace: SCREEN " + std::to_string(options.screen) + " has one page only";
        return;
    }
    const std::string mode_name(convert.mode->name);
    if (convert.route == Route::Classic && convert.mode != &default_screen_mode())
        error = "--classic makes SCREEN 7 interlaced only, not " + mode_name;
    else if (options.strength_given && convert.quality.dither == Dither::None)
        error = "--strength has nothing to diffuse with --dither none";
    else if (Status refusal = refine_refusal(*convert.mode); options.refine_given && !refusal.ok())
        error = refusal.text();
    else if (options.thorough_given && !mode_refines(*convert.mode))
        error = "--thorough chooses a palette schedule; " + mode_name + " has none that it works on";
    if (!mode_refines(*convert.mode)) convert.quality.refine = false;
    if (error.empty() && makes_show(options) && tile_screen(*convert.mode))
        error = "--rom and --disk with several pictures make a slideshow, which holds the bitmap screens, not " + mode_name;
}

}  // namespace

Result<Options> parse_options(int argc, const char* const* argv) {
    Options options;
    std::string error;
    bool options_end = false;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            options.inputs.emplace_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else {
            parse_option(arg, argc, argv, i, options, error);
        }
    }
    if (error.empty()) settle_mode(options, error);
    if (error.empty() && options.inputs.empty() && !options.help && !options.version)
        error = "no pictures given";
    if (error.empty() && std::count(options.inputs.begin(), options.inputs.end(), "-") > 1)
        error = "standard input ('-') given more than once";
    if (error.empty() && options.seconds_given && !makes_show(options) && !options.help && !options.version)
        error = "--seconds is for a slideshow: several pictures with --rom or --disk";
    if (error.empty() && options.disk_size_given && !options.convert.disk)
        error = "--disk-size is for --disk";
    if (!error.empty()) return Failure{"", error};
    return options;
}

void print_usage(std::FILE* to) {
    std::fputs(
        "usage: sc7convert [OPTIONS] PICTURE...\n"
        "Converts PNG, JPEG and BMP pictures into MSX2 bitmap pictures, by default\n"
        "SCREEN 7 interlaced. For holiday.jpg it writes HOLIDAY.SC7 and HOLIDAY.S17\n"
        "(the two pages), HOLIDAY.PL0 and HOLIDAY.PL1 (the palette tables),\n"
        "HOLIDAY.PNG (what the MSX2 shows) and HOLIDAY.PRV.PNG (the converter's\n"
        "preview); other screens name their files after the screen (SCREEN 5: .SC5,\n"
        "interlaced also .S15; palette tables .PL5, .P15; SCREEN 2, 8 and 12 have none;\n"
        "SCREEN 12: .SCC, interlaced also .S1C).\n"
        "A PICTURE of '-' is read from standard input, its results named STDIN.*.\n"
        "\n"
        "  -o, --output DIR     folder for the results (default: the current folder)\n"
        "      --screen N       MSX2 screen 5 (256 x 212, 16 colours), 6 (512 x 212,\n"
        "                       4), 7 (512 x 212, 16; the default) or 8 (256 x 212, 256\n"
        "                       fixed colours); MSX2+ screen 12 (256 x 212, YJK: each\n"
        "                       four pixels share a hue, each has its own brightness),\n"
        "                       10 or 11 (YJK runs and palette pixels, .SCA or .SCB);\n"
        "                       the tile screens 256 x 192, two colours\n"
        "                       to each 8 x 1 row: 2 (any MSX, 15 fixed colours; an\n"
        "                       MSX1 cartridge with --rom) or 4 (MSX2, 16 of 512)\n"
        "      --interlace      two pages shown in turn, twice the lines (the default\n"
        "                       for SCREEN 7)\n"
        "      --no-interlace   one page of 212 lines (the default for 5, 6, 8 and 12)\n"
        "      --fit            keep the aspect ratio, borders in the background colour\n"
        "                       (default)\n"
        "      --fill           keep the aspect ratio, crop to fill the screen\n"
        "      --stretch        fill the screen whatever the aspect ratio\n"
        "      --classic        convert as reduc1 and reduc2 do, instead of with the\n"
        "                       quality converter (sc7quality's, the default); SCREEN 7\n"
        "                       interlaced only\n"
        "      --dither D       quality converter: where the error goes down: none,\n"
        "                       field (the default) or frame\n"
        "      --strength S     quality converter: share of the error diffused, 0 to 1\n"
        "                       (not with --dither none)\n"
        "                       (default 0.7 with field, 0.9 with frame; SCREEN 6:\n"
        "                       0.4, SCREEN 2: 0.085)\n"
        "      --shimmer W      quality converter: flicker between the fields against\n"
        "                       sharpness as a still, 0 to 100, where each pixel's\n"
        "                       register is chosen again after the dither (default\n"
        "                       0.7 with field, 0.1 with frame)\n"
        "      --no-refine      quality converter: keep the dither's registers as they\n"
        "                       are (about half the time); --refine: the default\n"
        "      --thorough       quality converter, SCREEN 5, 6 and 7 with dithering:\n"
        "                       each line's register changes priced on its colours\n"
        "                       spread apart, the two it leaves for the next line\n"
        "                       picked by trial dithers (about twice the time;\n"
        "                       --dither frame --strength 1 --shimmer 0.15 --thorough\n"
        "                       is the sharpest setting that flickers less than\n"
        "                       reduc2)\n"
        "      --background C   colour under transparent pixels, of the --fit borders\n"
        "                       and of the screen's border: RRGGBB, black (default)\n"
        "                       or white\n"
        "      --force          replace files of the outputs' names that sc7convert did\n"
        "                       not write (without it such a picture is refused)\n"
        "      --rom            also HOLIDAY.ROM: an MSX2 cartridge (ASCII16) that shows it\n"
        "      --disk           also HOLIDAY.DSK: a 720 KB MSX2 boot disk that shows it\n"
        "                       Of several pictures, --rom and --disk make one slideshow\n"
        "                       of them all instead, SLIDES.ROM (a MegaROM) and\n"
        "                       SLIDES.DSK (AUTOEXEC.BAS, and VIEW.COM for MSX-DOS):\n"
        "                       space shows the next, left arrow or BS the one before,\n"
        "                       ESC ends; the pictures are packed on it\n"
        "      --seconds N      a slideshow shows each picture N seconds (1 to 255)\n"
        "                       unless a key comes first\n"
        "      --disk-size KB   720 (double-sided, the default) or 360 (single-sided)\n"
        "  -j, --jobs N         pictures converted at a time (default: one per core)\n"
        "  -h, --help           this text\n"
        "  -V, --version        the version\n"
        "\n"
        "Exit status 0 when every picture was converted, 130 after a break, 1 otherwise.\n",
        to);
}

bool makes_show(const Options& options) { return options.inputs.size() > 1 && (options.convert.rom || options.convert.disk); }
