// sc7rom: packs one picture's MSX files with the viewer into an ASCII16 cartridge
// ROM (-o) and/or a boot disk image (--disk).
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "common/break_cleanup.h"
#include "common/output_files.h"
#include "common/tool_start.h"
#include "sc7rom/sc7rom.h"

namespace {

struct Command {
    std::string where = ".";
    std::string rom;
    std::string disk;
    std::optional<MsxColour> border;  // SCREEN 8's border, as levels
    bool help = false;
    bool version = false;
    std::string error;
};

void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: sc7rom [FOLDER | PICTURE.SC7 | PICTURE.SC5 | .SC6 | .SC8 | .SCC] [-o PICTURE.rom]\n"
                 "              [--disk PICTURE.dsk]\n"
                 "  Packs an MSX2 SCREEN 5, 6, 7 or 8 picture, or an MSX2+ SCREEN 12 one\n"
                 "  (PICTURE.SCC, interlaced with PICTURE.S1C) or SCREEN 10 / 11 one\n"
                 "  (PICTURE.SCA / .SCB with its table .PLA / .PLB; interlaced with .S1A\n"
                 "  and .P1A / .S1B and .P1B), with its viewer.\n"
                 "  FOLDER (default: .), or its out514.sc7, holds reduc2's out514.sc7,\n"
                 "  out514.s17, paldump0, paldump1 and out522.bmp; PICTURE.SC7 finds\n"
                 "  PICTURE.S17, .PL0, .PL1 and sc7convert's .PRV.PNG (or a .BMP preview)\n"
                 "  beside it, and never another picture's files. Names match in any letter\n"
                 "  case. The tables must belong to the pages and the preview to both, line\n"
                 "  by line. The preview gives each field's first line its own palette;\n"
                 "  without it that line shows with the second line's palette.\n"
                 "  PICTURE.SC5 (or .SC6, .SC8, or a .SC7 page of one screen) is one page\n"
                 "  with its table PICTURE.PL5 (.PL6, .PL7; SCREEN 8 has none); with\n"
                 "  PICTURE.S15 (.S16, .S18) beside it, two interlaced pages, the second\n"
                 "  with its table PICTURE.P15 (.P16). Their first lines take the\n"
                 "  palette that each page file carries for BASIC.\n"
                 "  Outputs are written whole or not at all, and never over an input.\n"
                 "  -o, --output FILE  ASCII16 cartridge ROM, 128 KB\n"
                 "                     (openmsx -cart FILE -romtype ASCII16)\n"
                 "  --disk FILE        720 KB MSX disk image that shows the picture at boot\n"
                 "  --border RRGGBB    SCREEN 8: the border's colour, at its nearest fixed\n"
                 "                     colour (default black); SCREEN 12: at its nearest\n"
                 "                     palette colour; a palette screen's border is its\n"
                 "                     register 0, the background\n"
                 "  -h, --help         this text\n"
                 "  -V, --version      the version\n");
}

// RRGGBB or #RRGGBB in hex, as MSX levels (value x 7 / 255, rounded).
std::optional<MsxColour> parse_border(std::string_view text) {
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    uint8_t levels[3];
    for (size_t i = 0; i < 3; ++i) {
        unsigned value = 0;
        for (char c : text.substr(2 * i, 2)) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        levels[i] = static_cast<uint8_t>((value * 7 + 127) / 255);
    }
    return MsxColour{levels[0], levels[1], levels[2]};
}

Command parse_command(int argc, char** argv) {
    Command command;
    bool have_where = false;
    for (int i = 1; i < argc && command.error.empty(); ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            command.help = true;
        } else if (arg == "-V" || arg == "--version") {
            command.version = true;
        } else if ((arg == "-o" || arg == "--output") && has_value) {
            command.rom = argv[++i];
        } else if (arg == "--disk" && has_value) {
            command.disk = argv[++i];
        } else if (arg == "--border" && has_value) {
            command.border = parse_border(argv[++i]);
            if (!command.border) command.error = "--border: '" + std::string(argv[i]) + "' is not RRGGBB in hex";
        } else if (arg == "-o" || arg == "--output" || arg == "--disk" || arg == "--border") {
            command.error = std::string(arg) + (arg == "--border" ? " needs a colour" : " needs a file name");
        } else if (!arg.empty() && arg[0] != '-' && !have_where) {
            command.where = argv[i];
            have_where = true;
        } else {
            command.error = "unexpected argument '" + std::string(arg) + "'";
        }
    }
    if (command.error.empty() && !command.help && !command.version && command.rom.empty() && command.disk.empty())
        command.error = "nothing to write: give -o PICTURE.rom, --disk PICTURE.dsk or both";
    FileIdentity rom, disk;
    if (command.error.empty() && !command.rom.empty() &&
        (command.rom == command.disk ||
         (file_identity(command.rom, rom) && file_identity(command.disk, disk) && rom == disk)))
        command.error = command.rom + ": named for both the ROM and the disk";
    return command;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sc7rom: %s\n", message.c_str());
    return 1;
}

// An output that is one of the picture's files is refused before anything is read or written.
std::optional<std::string> output_over_input(const Command& command, const PictureNames& names) {
    const std::string inputs[] = {names.page[0], names.page[1], names.table[0], names.table[1], names.preview};
    for (const std::string* output : {&command.rom, &command.disk})
        if (const std::string* input = output->empty() ? nullptr : input_replaced_by(*output, inputs))
            return *output + ": would replace the input " + *input + "; nothing written";
    return std::nullopt;
}

int run(const Command& command) {
    PictureNames names;
    const ScreenMode* mode = nullptr;
    if (auto problem = find_picture(command.where, names, mode)) return fail(*problem);
    if (auto problem = output_over_input(command, names)) return fail(*problem);
    Picture picture;
    const std::vector<std::string> problems = read_picture(*mode, names, picture);
    for (const std::string& problem : problems) std::fprintf(stderr, "sc7rom: %s\n", problem.c_str());
    if (!problems.empty())
        return fail("the files do not fit a " + std::to_string(mode->width) + " x " + std::to_string(mode->height) + " " +
                    std::string(mode->name) + " picture; nothing written");
    if (command.border && mode->registers != 0)
        return fail("--border: only SCREEN 8 and 12 take a border colour; the border of " + std::string(mode->name) +
                    " is its register 0, the background; nothing written");
    FirstPalettes palettes;
    if (auto problem = first_line_palettes(picture, palettes)) return fail(*problem + "; nothing written");
    if (command.border) palettes.fixed_border = fixed_colour_byte(*command.border);
    if (yjk_screen(*mode) && mode->registers == 0) set_yjk_border(palettes, command.border.value_or(MsxColour{}));  // SCREEN 12
    if (!picture.preview && mode == &default_screen_mode())
        std::fprintf(stderr, "sc7rom: note: no preview found; the first line of each field shows with the second line's palette\n");
    if (!command.rom.empty())
        if (auto problem = write_file_replacing(command.rom, rom_image(*mode, picture.files, palettes))) return fail(*problem);
    if (!command.disk.empty())
        if (auto problem = write_disk_image(command.disk, disk_files(*mode, picture, palettes))) return fail(*problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged outputs and the disk's work folder
    try {
        const Command command = parse_command(argc, argv);
        if (command.help) {
            print_usage(stdout);
            return 0;
        }
        if (command.version) {
            std::puts("sc7rom " MSX_TOOLS_VERSION);
            return 0;
        }
        if (!command.error.empty()) {
            std::fprintf(stderr, "sc7rom: %s\n", command.error.c_str());
            print_usage(stderr);
            return 1;
        }
        return run(command);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("unexpected failure");
    }
}
