// sc7quality: a 24-bit BMP of 512 x 424 to the four MSX files and a preview,
// through the quality converter.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/output_files.h"
#include "common/tool_start.h"
#include "decode/picture_reader.h"
#include "quality/quality.h"
#include "tools/msxdecode.h"

namespace {

const char* const USAGE =
    "usage: sc7quality PICTURE [-o FOLDER] [--dither none|field|frame] [--strength S]\n"
    "                  [--shimmer W] [--no-refine]\n"
    "  Converts a picture (PNG, JPEG or BMP) of the MSX2's size, 512 x 424, with\n"
    "  the quality converter, into reduc2's files: the pages out514.sc7 and\n"
    "  out514.s17, the palette tables paldump0 and paldump1 and the preview\n"
    "  out522.bmp. A smaller picture is converted as it is (an even width up to\n"
    "  512, an even height from 4 to 512); sc7convert resizes a photo first.\n"
    "  Each file is written whole or not at all, and never over the picture read.\n"
    "  -o, --output FOLDER  where the files go, made if missing (default: .)\n"
    "  --dither MODE        where Floyd-Steinberg error goes down: none, field\n"
    "                       (next line of the same field, the default) or frame\n"
    "                       (next line of the picture)\n"
    "  --strength S         share of the error diffused, 0 to 1 (default 0.7 with\n"
    "                       field, 0.9 with frame)\n"
    "  --shimmer W          after the dither, each pixel's register is chosen again\n"
    "                       for the picture as the eye sees it; W, 0 to 100, weighs\n"
    "                       flicker between the fields against sharpness as a still\n"
    "                       (default 1; 0.1 with --strength 1 is sharper and still\n"
    "                       flickers less than reduc2; 3 flickers less)\n"
    "  --no-refine          keeps the dither's registers as they are (faster)\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version\n";

struct Command {
    std::string input;
    std::string folder = ".";
    QualityOptions options;
    bool help = false;
    bool version = false;
};

std::optional<Command> parse_command(int argc, char** argv, std::string& error) {
    Command command;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            command.help = true;
        } else if (arg == "-V" || arg == "--version") {
            command.version = true;
        } else if ((arg == "-o" || arg == "--output") && has_value) {
            command.folder = argv[++k];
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
        } else if (arg == "--no-refine") {
            command.options.refine = false;
        } else if ((arg == "-" || (!arg.empty() && arg[0] != '-')) && command.input.empty()) {
            command.input = arg;
        } else {
            return error = "unexpected argument '" + arg + "'", std::nullopt;
        }
    }
    if (command.input.empty() && !command.help && !command.version) return error = "no input picture named", std::nullopt;
    return command;
}

// Any picture the readers take (PNG, JPEG, every common BMP), of a size the
// converter takes: the readers refuse a larger size from the header, before a
// row is read, so that a small file claiming a huge picture costs nothing. The
// file is opened once (it may be standard input).
std::optional<RgbImage> read_picture(const std::string& path, std::string& error) {
    RgbImage image;
    if (!decode_picture(path, Background{}, image, error, {MSX_SCREEN_WIDTH, 512, "sc7quality"})) return std::nullopt;
    if (auto refusal = quality_size_refusal(image.width, image.height)) return error = *refusal, std::nullopt;
    return image;
}

// The folder, made when missing (with its parents), as sc7convert makes its own.
bool prepare_folder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    if (!error) return true;
    std::fprintf(stderr, "sc7quality: %s: cannot make the output folder (%s)\n", folder.c_str(), error.message().c_str());
    return false;
}

int run(const Command& command) {
    const std::string names[] = {std::string(MSX_PAGE_NAMES[0]), std::string(MSX_PAGE_NAMES[1]),
                                 std::string(MSX_TABLE_NAMES[0]), std::string(MSX_TABLE_NAMES[1]),
                                 std::string(MSX_PREVIEW_NAME)};
    for (const std::string& name : names) {
        const std::string path = path_in(command.folder, name);
        if (input_replaced_by(path, std::span(&command.input, 1))) {
            std::fprintf(stderr, "sc7quality: %s: would replace the input %s; nothing written\n", path.c_str(),
                         command.input.c_str());
            return 1;
        }
    }
    std::string error;
    const auto picture = read_picture(command.input, error);
    if (!picture) {
        std::fprintf(stderr, "sc7quality: %s: %s\n", command.input.c_str(), error.c_str());
        return 1;
    }
    if (!prepare_folder(command.folder)) return 1;
    const QualityResult result = convert_quality(*picture, command.options);
    const MsxPicture preview{picture->width, picture->height, result.preview};
    const std::pair<std::string_view, const MsxBytes*> outputs[] = {
        {MSX_PAGE_NAMES[0], &result.files.page[0]},   {MSX_PAGE_NAMES[1], &result.files.page[1]},
        {MSX_TABLE_NAMES[0], &result.files.table[0]}, {MSX_TABLE_NAMES[1], &result.files.table[1]},
    };
    for (const auto& [name, bytes] : outputs) {
        const std::string path = path_in(command.folder, std::string(name));
        if (!write_whole_file(path, *bytes, error)) {
            std::fprintf(stderr, "sc7quality: %s: cannot write (%s)\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    const std::string preview_path = path_in(command.folder, std::string(MSX_PREVIEW_NAME));
    if (!write_whole_file(preview_path, msx_picture_bmp(preview, LevelScale::Times32), error)) {
        std::fprintf(stderr, "sc7quality: %s: cannot write (%s)\n", preview_path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged outputs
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
