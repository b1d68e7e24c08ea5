// sc7quality: a 24-bit BMP of 512 x 424 to the four MSX files and a preview,
// through the quality converter.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "common/output_files.h"
#include "common/tool_start.h"
#include "decode/picture_reader.h"
#include "quality/quality.h"
#include "tools/msxdecode.h"

namespace {

const char* const USAGE =
    "usage: sc7quality PICTURE [-o FOLDER] [--dither none|field|frame] [--strength S]\n"
    "Converts a picture (PNG, JPEG or BMP, normally 512 x 424) into out514.sc7, out514.s17, paldump0,\n"
    "paldump1 and the preview out522.bmp in FOLDER (default: the current folder).\n"
    "  --dither    where Floyd-Steinberg error goes down: none, field (next line of\n"
    "              the same field, the default) or frame (next line of the picture)\n"
    "  --strength  share of the error diffused, 0 to 1 (default 0.7 with field,\n"
    "              0.9 with frame)\n";

struct Command {
    std::string input;
    std::string folder = ".";
    QualityOptions options;
};

std::optional<Command> parse_command(int argc, char** argv, std::string& error) {
    Command command;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "-o" && has_value) {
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
        } else if (!arg.empty() && arg[0] != '-' && command.input.empty()) {
            command.input = arg;
        } else {
            return error = "unexpected argument '" + arg + "'", std::nullopt;
        }
    }
    if (command.input.empty()) return error = "no input picture named", std::nullopt;
    return command;
}

// Any picture the readers take (PNG, JPEG, every common BMP), of a size the converter takes.
std::optional<RgbImage> read_picture(const std::string& path, std::string& error) {
    RgbImage image;
    if (!decode_picture(path, Background{}, image, error)) return std::nullopt;
    if (auto refusal = quality_size_refusal(image.width, image.height)) return error = *refusal, std::nullopt;
    return image;
}

int run(const Command& command) {
    std::string error;
    const auto picture = read_picture(command.input, error);
    if (!picture) {
        std::fprintf(stderr, "sc7quality: %s: %s\n", command.input.c_str(), error.c_str());
        return 1;
    }
    const QualityResult result = convert_quality(*picture, command.options);
    const MsxPicture preview{picture->width, picture->height, result.preview};
    const std::pair<std::string_view, const MsxBytes*> outputs[] = {
        {MSX_PAGE_NAMES[0], &result.files.page[0]},   {MSX_PAGE_NAMES[1], &result.files.page[1]},
        {MSX_TABLE_NAMES[0], &result.files.table[0]}, {MSX_TABLE_NAMES[1], &result.files.table[1]},
    };
    for (const auto& [name, bytes] : outputs) {
        const std::string path = command.folder + "/" + std::string(name);
        if (!write_whole_file(path, *bytes, error)) {
            std::fprintf(stderr, "sc7quality: %s: cannot write (%s)\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    const std::string preview_path = command.folder + "/" + std::string(MSX_PREVIEW_NAME);
    if (!write_whole_file(preview_path, msx_picture_bmp(preview, LevelScale::Times32), error)) {
        std::fprintf(stderr, "sc7quality: %s: cannot write (%s)\n", preview_path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged outputs
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    std::string error;
    const auto command = parse_command(argc, argv, error);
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
