// sc7quality: a picture to the MSX files of a bitmap screen (by default the four
// SCREEN 7 interlaced files) and a preview, through the quality converter.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/output_files.h"
#include "common/picture_set.h"
#include "common/platform/large_pages.h"
#include "common/platform/tool_start.h"
#include "decode/picture_reader.h"
#include "quality/quality.h"
#include "tools/msxdecode.h"

namespace {

const char* const USAGE =
    "usage: sc7quality PICTURE [-o FOLDER] [--screen 2|4|5|6|7|8|10|11|12] [--interlace|--no-interlace]\n"
    "                  [--name STEM] [--dither none|field|frame] [--strength S]\n"
    "                  [--shimmer W] [--no-refine] [--thorough] [--simplest]\n"
    "  Converts a picture (PNG, JPEG or BMP) of the screen's size with the quality\n"
    "  converter. By default for SCREEN 7 interlaced, 512 x 424, into reduc2's\n"
    "  files: the pages out514.sc7 and out514.s17, the palette tables paldump0 and\n"
    "  paldump1 and the preview out522.bmp; there a smaller picture is converted as\n"
    "  it is (an even width up to 512, an even height from 4 to 512). Another screen\n"
    "  takes exactly its size (SCREEN 5, 8, 10, 11 and 12: 256 wide, 6 and 7: 512;\n"
    "  212 lines, 424 interlaced; SCREEN 2 and 4: 256 x 192, one page) and writes\n"
    "  STEM.SC5 (.SC2 .SC4 .SC6 .SC7 .SC8 .SCA .SCB .SCC; the second page as the mode\n"
    "  names it, .S15 ... .S1C), the palette tables STEM.PL5 ... and the preview\n"
    "  STEM.BMP (SCREEN 2, 10, 11 and 12's at their shown colours, the others' levels\n"
    "  x 32). sc7convert resizes a photo first.\n"
    "  Each file is written whole or not at all, and never over the picture read.\n"
    "  -o, --output FOLDER  where the files go, made if missing (default: .)\n"
    "  --screen N           the screen: 2 (MSX1 tiles, 15 fixed colours), 4 (MSX2\n"
    "                       tiles, a palette per line), 5, 6, 7 (the default) or 8,\n"
    "                       or the MSX2+'s 12 (YJK: 19268 colours, each four pixels\n"
    "                       sharing their hue) or 10 and 11 (YJK runs with 4-bit\n"
    "                       brightness, a pixel of the 16-colour palette wherever\n"
    "                       YJK does worst)\n"
    "  --interlace          two pages, 424 lines (the default for SCREEN 7)\n"
    "  --no-interlace       one page, 212 lines (the default for 5, 6, 8 and 12)\n"
    "  --name STEM          the files' stem (default: PICTURE; for SCREEN 7\n"
    "                       interlaced without it, reduc2's names)\n"
    "  --dither MODE        where Floyd-Steinberg error goes down: none, field\n"
    "                       (next line of the same field, the default) or frame\n"
    "                       (next line of the picture); with one page both are\n"
    "                       the next line\n"
    "  --strength S         share of the error diffused, 0 to 1 (default 0.7 with\n"
    "                       field, 0.9 with frame; SCREEN 6: 0.4, SCREEN 2: 0.085;\n"
    "                       with one page frame is field)\n"
    "  --shimmer W          weighs flicker between the fields against sharpness as\n"
    "                       a still, 0 to 100, when each pixel's register is chosen\n"
    "                       again after the dither (default 0.7 with field, 0.1\n"
    "                       with frame; --dither frame --strength 1 --shimmer 0.15\n"
    "                       --thorough is the sharpest setting that still flickers\n"
    "                       less than reduc2; 3 flickers less)\n"
    "  --no-refine          keeps the dither's registers as they are (about half\n"
    "                       the time; SCREEN 4, 8, 10, 11 and 12 always do;\n"
    "                       SCREEN 2 always chooses its rows again)\n"
    "  --refine             chooses them again (the default)\n"
    "  --thorough           with dithering, prices each line's register changes on\n"
    "                       its colours spread apart and picks the two registers\n"
    "                       it leaves for the next line by trial dithers (SCREEN\n"
    "                       5, 6 and 7; about twice the time; sharper and\n"
    "                       steadier with the frame dither at full strength)\n"
    "  --simplest           SCREEN 10/11: plain YJK, each run's chroma from its mean\n"
    "                       colour, no palette pixel (to measure against)\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version\n";

struct Command {
    std::string input;
    std::string folder = ".";
    QualityOptions options;
    int screen = 7;
    int interlace = -1;  // --interlace 1, --no-interlace 0; neither: SCREEN 7 only
    std::string stem;  // empty: reduc2's names for SCREEN 7 interlaced, else PICTURE
    bool help = false;
    bool version = false;
};

std::optional<Command> parse_command(int argc, char** argv, std::string& error) {
    Command command;
    bool refine_asked = false;  // --refine or --shimmer named: a screen without registers refuses it
    bool thorough_asked = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            command.help = true;
        } else if (arg == "-V" || arg == "--version") {
            command.version = true;
        } else if ((arg == "-o" || arg == "--output") && has_value) {
            command.folder = argv[++k];
        } else if (arg == "--screen" && has_value) {
            const auto screen = screen_number_named(argv[++k]);
            if (!screen) return error = std::string("--screen '") + argv[k] + "' is not " + screen_numbers_known(), std::nullopt;
            command.screen = *screen;
        } else if (arg == "--interlace" || arg == "--no-interlace") {
            command.interlace = arg == "--interlace" ? 1 : 0;
        } else if (arg == "--name" && has_value) {
            command.stem = argv[++k];
            if (command.stem.empty() || command.stem.find('/') != std::string::npos)
                return error = "--name '" + command.stem + "' is not a file name stem", std::nullopt;
        } else if (arg == "--dither" && has_value) {
            const auto dither = dither_named(argv[++k]);
            if (!dither) return error = std::string("unknown --dither '") + argv[k] + "'", std::nullopt;
            command.options.dither = *dither;
        } else if (arg == "--strength" && has_value) {
            const auto strength = strength_named(argv[++k]);
            if (!strength)
                return error = std::string("--strength '") + argv[k] + "' is not a number from 0 to 1", std::nullopt;
            command.options.strength = *strength;
        } else if (arg == "--shimmer" && has_value) {
            const auto shimmer = shimmer_named(argv[++k]);
            if (!shimmer) return error = std::string("--shimmer '") + argv[k] + "' is not a number from 0 to 100", std::nullopt;
            command.options.shimmer = *shimmer;
            command.options.refine = refine_asked = true;
        } else if (arg == "--refine") {
            command.options.refine = refine_asked = true;
        } else if (arg == "--no-refine") {
            command.options.refine = false;
        } else if (arg == "--thorough") {
            command.options.thorough = thorough_asked = true;
        } else if (arg == "--simplest") {
            command.options.simplest = true;
        } else if ((arg == "-" || (!arg.empty() && arg[0] != '-')) && command.input.empty()) {
            command.input = arg;
        } else {
            return error = "unexpected argument '" + arg + "'", std::nullopt;
        }
    }
    if (command.input.empty() && !command.help && !command.version) return error = "no input picture named", std::nullopt;
    // As sc7convert: SCREEN 7 is interlaced unless told, the others one page.
    const bool interlaced = command.interlace == -1 ? command.screen == 7 : command.interlace == 1;
    command.options.mode = find_screen_mode(command.screen, interlaced);
    if (command.options.mode == nullptr)
        return error = "--interlace: SCREEN " + std::to_string(command.screen) + " has one page only", std::nullopt;
    if (refine_asked)
        if (Status refusal = refine_refusal(*command.options.mode); !refusal.ok()) return error = refusal.text(), std::nullopt;
    if (thorough_asked && !mode_refines(*command.options.mode))
        return error = "--thorough chooses a palette schedule; " + std::string(command.options.mode->name) +
                       " has none that it works on", std::nullopt;
    if (!mode_refines(*command.options.mode)) command.options.refine = false;
    if (command.options.simplest && !yae_screen(*command.options.mode))
        return error = "--simplest is SCREEN 10 and 11's plain YJK, not " + std::string(command.options.mode->name), std::nullopt;
    return command;
}

// Any picture the readers take (PNG, JPEG, every common BMP), of a size the
// converter takes: the readers refuse a larger size from the header, before a
// row is read, so that a small file claiming a huge picture costs nothing. The
// file is opened once (it may be standard input).
std::optional<RgbImage> read_picture(const std::string& path, const ScreenMode& mode, std::string& error) {
    Result<RgbImage> decoded = decode_picture(path, Background{}, {MSX_SCREEN_WIDTH, 512, "sc7quality"});
    if (!decoded.ok()) return error = decoded.failure().cause, std::nullopt;  // the caller names the file
    RgbImage image = std::move(decoded).value();
    if (Status refusal = mode_size_refusal(mode, image.width, image.height); !refusal.ok()) return error = refusal.text(), std::nullopt;
    return image;
}

// The files to write, by name: reduc2's for SCREEN 7 interlaced without a stem,
// else the stem with the mode's extensions (the preview: STEM.BMP).
struct Output {
    std::string name;
    const MsxBytes* bytes = nullptr;  // none: the preview
};

std::vector<Output> outputs_of(const Command& command, const QualityResult& result) {
    const ScreenMode& mode = *command.options.mode;
    if (command.stem.empty() && mode.screen == 7 && mode.interlaced)
        return {{std::string(MSX_PAGE_NAMES[0]), &result.files.page[0]},
                {std::string(MSX_PAGE_NAMES[1]), &result.files.page[1]},
                {std::string(MSX_TABLE_NAMES[0]), &result.files.table[0]},
                {std::string(MSX_TABLE_NAMES[1]), &result.files.table[1]},
                {std::string(MSX_PREVIEW_NAME), nullptr}};
    const std::string stem = command.stem.empty() ? "PICTURE" : command.stem;
    const PictureSet set = picture_set(mode, stem);  // the names every tool gives a picture's files
    std::vector<Output> outputs;
    for (int k = 0; k < 2; ++k) {
        if (!set.page[k].empty()) outputs.push_back({set.page[k], &result.files.page[k]});
        if (!set.table[k].empty()) outputs.push_back({set.table[k], &result.files.table[k]});
    }
    outputs.push_back({stem + ".BMP", nullptr});
    return outputs;
}

int run(const Command& command) {
    const QualityResult nothing;
    for (const Output& output : outputs_of(command, nothing)) {
        const std::string path = path_in(command.folder, output.name);
        if (input_replaced_by(path, std::span(&command.input, 1))) {
            std::fprintf(stderr, "sc7quality: %s: would replace the input %s; nothing written\n", path.c_str(),
                         command.input.c_str());
            return 1;
        }
    }
    std::string error;
    const auto picture = read_picture(command.input, *command.options.mode, error);
    if (!picture) {
        std::fprintf(stderr, "sc7quality: %s: %s\n", command.input.c_str(), error.c_str());
        return 1;
    }
    if (std::string cause; !make_folder(command.folder, cause)) {
        std::fprintf(stderr, "sc7quality: %s: cannot make the output folder (%s)\n", command.folder.c_str(), cause.c_str());
        return 1;
    }
    const Result<QualityResult> converted = convert_quality(*picture, command.options);
    if (!converted.ok()) {
        std::fprintf(stderr, "sc7quality: %s: %s\n", command.input.c_str(), converted.text().c_str());
        return 1;
    }
    const QualityResult& result = converted.value();
    const MsxPicture preview{picture->width, picture->height, result.preview, result.shown};
    const MsxBytes preview_bmp = msx_picture_bmp(preview, LevelScale::Times32);
    // The files go in together, so that a failure leaves no mixed set.
    std::vector<NamedBytes> files;
    for (const Output& output : outputs_of(command, result))
        files.push_back({path_in(command.folder, output.name), output.bytes ? *output.bytes : preview_bmp});
    if (!write_file_set(files, error)) {
        std::fprintf(stderr, "sc7quality: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged outputs
    heap_on_large_pages(CONVERSION_HEAP);
    std::string error;
    const auto command = parse_command(argc, argv, error);
    if (command && command->help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command && command->version) {
        std::puts("sc7quality " MSX_TOOLS_VERSION);
        return 0;
    }
    if (!command) {
        std::fprintf(stderr, "sc7quality: %s\n%s", error.c_str(), USAGE);
        return 1;
    }
    try {
        return run(*command);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sc7quality: %s: %s\n", command->input.c_str(), failure.what());
        return 1;
    }
}
