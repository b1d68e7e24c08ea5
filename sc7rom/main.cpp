// sc7rom: packs one picture's MSX files with the viewer into an ASCII16 cartridge
// ROM (-o) and/or a boot disk image (--disk).
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/break_cleanup.h"
#include "common/platform/output_files.h"
#include "common/platform/tool_start.h"
#include "common/tile_screen.h"
#include "sc7rom/sc7rom.h"

namespace {

// What the command line asks for. parse_command fills it once, and main, run and the functions
// below them only read it. By the time it is returned, wheres holds at least one entry.
struct Command {
    std::vector<std::string> wheres;  // none: "."
    int seconds = -1;                  // --seconds; -1: not given
    DiskSize disk_size = DiskSize::DoubleSided720;  // --disk-size
    // An empty name here, or in disk below, means that output was not asked for; every later step
    // tests for that before it builds or writes.
    std::string rom;
    std::string disk;
    std::optional<MsxColour> border;  // SCREEN 8's border, as levels
    bool help = false;
    bool version = false;
    // The first thing wrong with the command line. Once it is set, parse_command reads no further
    // arguments and main runs nothing.
    std::string error;
};

// The caller picks the stream: main sends the text to stdout when it was asked for and to stderr
// after a command line error.
void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: sc7rom [FOLDER | PICTURE.SC7 | PICTURE.SC5 | .SC6 | .SC8 | .SCA | .SCB | .SCC\n"
                 "               | .SC2 | .SC4]... [-o PICTURE.rom] [--disk PICTURE.dsk [--disk-size 720|360]]\n"
                 "              [--seconds N]\n"
                 "  Packs an MSX2 SCREEN 4, 5, 6, 7 or 8 picture, an MSX2+ SCREEN 12 one\n"
                 "  (PICTURE.SCC, interlaced with PICTURE.S1C) or SCREEN 10 / 11 one\n"
                 "  (PICTURE.SCA / .SCB with its table .PLA / .PLB; interlaced with .S1A\n"
                 "  and .P1A / .S1B and .P1B), or a SCREEN 2 picture for any MSX (its\n"
                 "  cartridge runs on an MSX1), with its viewer;\n"
                 "  many pictures (of the bitmap screens) make a slideshow, on a cartridge\n"
                 "  or a disk (which also holds VIEW.COM for MSX-DOS): space or any key\n"
                 "  shows the next, left arrow or BS the one before, ESC ends the show;\n"
                 "  its pages are packed, and unpacked by the MSX into VRAM.\n"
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
                 "  palette that each page file carries for BASIC. PICTURE.SC2 is one page of\n"
                 "  tiles (no table); PICTURE.SC4 one page of tiles with its table PICTURE.PL4.\n"
                 "  Outputs are written whole or not at all, and never over an input.\n"
                 "  -o, --output FILE  ASCII16 cartridge ROM, 128 KB; a slideshow's as many\n"
                 "                     16 KB banks as it needs, up to 4 MB\n"
                 "                     (openmsx -cart FILE -romtype ASCII16)\n"
                 "  --disk FILE        MSX disk image that shows the picture (or the show) at boot\n"
                 "  --disk-size KB     720 (double-sided, the default) or 360 (single-sided)\n"
                 "  --seconds N        a slideshow shows each picture N seconds (1 to 255)\n"
                 "                     unless a key comes first\n"
                 "  --border RRGGBB    SCREEN 2 and 8: the border's colour, at its nearest\n"
                 "                     fixed colour (default black); SCREEN 12: at its nearest\n"
                 "                     palette colour; a palette screen's border is its\n"
                 "                     register 0, the background\n"
                 "  -h, --help         this text\n"
                 "  -V, --version      the version\n");
}

// RRGGBB or #RRGGBB in hex, as MSX levels (value x 7 / 255, rounded).
std::optional<MsxColour> parse_border(std::string_view text) {
    // The # is optional and is dropped before the length test, so exactly six digits must remain;
    // an empty text fails that test too.
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    uint8_t levels[3];
    for (size_t i = 0; i < 3; ++i) {
        unsigned value = 0;
        // Each colour is two digits, high digit first: FF8000 is read as FF, 80 and 00.
        for (char c : text.substr(2 * i, 2)) {
            // Setting bit 0x20 turns A to F into a to f, so one range test covers both letter
            // cases; -1 marks a character that is no hex digit.
            const int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // Adding 127 before the division rounds to the nearest level. For 80 hex, 128 x 7 + 127 =
        // 1023, and 1023 / 255 gives 4; FF gives 1912 / 255 = 7 and 00 gives 127 / 255 = 0, so the
        // result stays within 0 to 7.
        levels[i] = static_cast<uint8_t>((value * 7 + 127) / 255);
    }
    return MsxColour{levels[0], levels[1], levels[2]};
}

// Reads the arguments from left to right and stops at the first error. An option given twice keeps
// its last value, while picture names add up in the order given, which is the order of the show.
// The checks that need the whole command line follow the loop.
Command parse_command(int argc, char** argv) {
    Command command;
    for (int i = 1; i < argc && command.error.empty(); ++i) {
        const std::string_view arg = argv[i];
        // Says only that another argument follows, not what it looks like: an option takes the
        // next argument as its value even when that begins with a dash.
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
            // i already points at the value here, so the message quotes the colour and not the
            // option.
            if (!command.border) command.error = "--border: '" + std::string(argv[i]) + "' is not RRGGBB in hex";
        } else if (arg == "--disk-size" && has_value) {
            const std::string_view value = argv[++i];
            if (value == "720") command.disk_size = DiskSize::DoubleSided720;
            else if (value == "360") command.disk_size = DiskSize::SingleSided360;
            else command.error = "--disk-size: '" + std::string(value) + "' is not 720 or 360";
        } else if (arg == "--seconds" && has_value) {
            const std::string_view value = argv[++i];
            int seconds = 0;
            // One to three characters are accepted, so leading zeros pass: 007 means 7 seconds.
            bool digits = !value.empty() && value.size() <= 3;
            // One character that is no digit turns digits false for good, and the sum then no
            // longer matters because digits is tested first. For 30 the sum goes 3, then 3 x 10 +
            // 0 = 30.
            for (char c : value) digits = digits && c >= '0' && c <= '9', seconds = seconds * 10 + (c - '0');
            if (!digits || seconds < 1 || seconds > 255)
                command.error = "--seconds: '" + std::string(value) + "' is not a whole number from 1 to 255";
            command.seconds = seconds;
        } else if (arg == "-o" || arg == "--output" || arg == "--disk" || arg == "--border" || arg == "--seconds" ||
                   arg == "--disk-size") {
            // Reached only when the option is the last argument, since the branches above take the
            // same names whenever a value follows.
            command.error = std::string(arg) + (arg == "--border"    ? " needs a colour"
                                                : arg == "--seconds" ? " needs a number of seconds"
                                                : arg == "--disk-size" ? " needs 720 or 360"
                                                                     : " needs a file name");
        } else if (!arg.empty() && arg[0] != '-') {
            // A lone dash or an empty argument does not get here; both are reported as unexpected
            // below.
            command.wheres.emplace_back(argv[i]);
        } else {
            command.error = "unexpected argument '" + std::string(arg) + "'";
        }
    }
    // An earlier error keeps its place, and a request for help or the version needs no output
    // name.
    if (command.error.empty() && !command.help && !command.version && command.rom.empty() && command.disk.empty())
        command.error = "nothing to write: give -o PICTURE.rom, --disk PICTURE.dsk or both";
    // Keeps wheres from being empty, which run_one relies on when it takes the front entry, and
    // makes a bare command count as one picture in run.
    if (command.wheres.empty()) command.wheres.emplace_back(".");
    FileIdentity rom, disk;
    // Equal names are caught as text, and two spellings of one existing file by their identity.
    // The ROM name must be present first, because two empty names would compare equal.
    if (command.error.empty() && !command.rom.empty() &&
        (command.rom == command.disk ||
         (file_identity(command.rom, rom) && file_identity(command.disk, disk) && rom == disk)))
        command.error = command.rom + ": named for both the ROM and the disk";
    return command;
}

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "sc7rom: %s\n", message.c_str());
    return 1;
}

// An output that is one of the picture's files is refused before anything is read or written.
Status output_over_input(const Command& command, const PictureNames& names) {
    // The preview is empty when find_picture found none, and a screen with one page or no tables
    // leaves those names unset.
    const std::string inputs[] = {names.page[0], names.page[1], names.table[0], names.table[1], names.preview};
    // An output that was not asked for gives a null input here and is passed over.
    for (const std::string* output : {&command.rom, &command.disk})
        if (const std::string* input = output->empty() ? nullptr : input_replaced_by(*output, inputs))
            return Failure{*output, "would replace the input " + *input + "; nothing written"};
    return {};
}

// One picture's files found, read and checked, with its first-line palettes; 0 or the exit status.
int load_picture(const Command& command, const std::string& where, Picture& picture, FirstPalettes& palettes) {
    // The order matters: the names must be known before the outputs can be compared with them, and
    // that comparison comes before the files are read. Both run_one and run_show call this before
    // they write, so a failure here leaves the outputs as they were.
    PictureNames names;
    const ScreenMode* mode = nullptr;
    if (Status found = find_picture(where, names, mode); !found.ok()) return fail(found.text());
    if (Status apart = output_over_input(command, names); !apart.ok()) return fail(apart.text());
    const std::vector<std::string> problems = read_picture(*mode, names, picture);
    // Every problem gets its own line before the closing message, so that one run shows all that
    // read_picture reported.
    for (const std::string& problem : problems) std::fprintf(stderr, "sc7rom: %s\n", problem.c_str());
    if (!problems.empty())
        return fail("the files do not fit a " + std::to_string(mode->width) + " x " + std::to_string(mode->height) + " " +
                    std::string(mode->name) + " picture; nothing written");
    // Refused here only when there is a single picture. In a show another picture may take the
    // colour, so run_show decides after it has seen them all.
    if (command.border && mode->registers != 0 && command.wheres.size() == 1)
        return fail("--border: only SCREEN 2, 8 and 12 take a border colour; the border of " + std::string(mode->name) +
                    " is its register 0, the background; nothing written");
    if (Status fits = first_line_palettes(picture, palettes); !fits.ok()) return fail(fits.text() + "; nothing written");
    // The border is held as levels 0 to 7. A screen with tms_colours is matched on shown values,
    // so each level is converted first; other screens take the levels as they are.
    if (command.border)
        palettes.fixed_border = mode->tms_colours ? nearest_tms_code({shown_level(command.border->red), shown_level(command.border->green),
                                                                      shown_level(command.border->blue)})
                                                  : fixed_colour_byte(*command.border);
    // Called with or without --border: when none was given, a default MsxColour stands in for it.
    if (yjk_screen(*mode) && mode->registers == 0) set_yjk_border(palettes, command.border.value_or(MsxColour{}));
    // Only a note, and the status stays 0. It is limited to the default screen because
    // read_picture loads no preview for the others, which would otherwise bring up this note each
    // time.
    if (!picture.preview && mode == &default_screen_mode())
        std::fprintf(stderr, "sc7rom: note: %s: no preview found; the first line of each field shows with the second line's palette\n",
                     names.page[0].c_str());
    return 0;
}

int run_one(const Command& command) {
    Picture picture;
    FirstPalettes palettes;
    // Any status but 0 has already been reported by load_picture, so it is only passed on.
    if (const int status = load_picture(command, command.wheres.front(), picture, palettes)) return status;
    const ScreenMode* mode = picture.mode;
    if (!command.rom.empty())
        if (Status written = write_file_replacing(command.rom, rom_image(*mode, picture.files, palettes)); !written.ok())
            return fail(written.text());
    if (!command.disk.empty())
        if (Status written = write_disk_image(command.disk, disk_files(*mode, picture, palettes), command.disk_size); !written.ok())
            return fail(written.text());
    return 0;
}

// Many pictures (or one with --seconds): the slideshow, every picture read and
// the whole show fitted before anything is written.
int run_show(const Command& command) {
    std::vector<MsxBytes> records;
    std::vector<std::string> pages;
    bool fixed = false;
    for (const std::string& where : command.wheres) {
        // Declared inside the loop, so each picture starts empty and its files are freed once its
        // record is made; only the record and the page name are kept.
        Picture picture;
        FirstPalettes palettes;
        if (const int status = load_picture(command, where, picture, palettes)) return status;
        if (tile_screen(*picture.mode))
            return fail(where + ": " + std::string(picture.mode->name) +
                        " goes on a cartridge or disk of its own; a slideshow holds the bitmap screens; nothing written");
        // True once any picture has no palette registers, and it stays true for the rest of the
        // loop.
        fixed = fixed || picture.mode->registers == 0;
        records.push_back(slide_record(*picture.mode, picture.files, palettes));
        pages.push_back(picture.names.page[0]);
    }
    if (command.border && !fixed)
        return fail("--border: only SCREEN 8 takes a border colour, and no picture of the show is SCREEN 8; nothing written");
    // No --seconds becomes 0 for the slideshow functions. The two cannot be confused, since
    // parse_command refuses a typed 0.
    const int seconds = command.seconds < 0 ? 0 : command.seconds;
    // Both outputs are built in memory before either is written, so a show that does not fit the
    // disk also leaves the ROM file untouched.
    MsxBytes rom, disk;
    if (!command.rom.empty())
        if (Status made = slideshow_rom(records, seconds, rom); !made.ok())
            return fail(failure_text(failure_under(command.rom, made.failure())) + "; nothing written");
    if (!command.disk.empty()) {
        std::vector<DiskFile> files;
        // The stems come from pages, which was filled in step with records, so entry n of both
        // belongs to the same picture.
        Status made = slideshow_disk_files(records, slide_stems(pages), seconds, files);
        // The image is built only if the files were made; a failure of either step ends in the one
        // report below.
        if (made.ok()) made = disk_image(files, disk, command.disk_size);
        if (!made.ok()) return fail(failure_text(failure_under(command.disk, made.failure())) + "; nothing written");
    }
    if (!command.rom.empty())
        if (Status written = write_file_replacing(command.rom, rom); !written.ok()) return fail(written.text());
    if (!command.disk.empty())
        if (Status written = write_file_replacing(command.disk, disk); !written.ok()) return fail(written.text());
    return 0;
}

int run(const Command& command) {
    // One picture without --seconds (-1) goes to run_one; the same picture with --seconds 10
    // becomes a show of one.
    return command.wheres.size() == 1 && command.seconds < 0 ? run_one(command) : run_show(command);
}

}  // namespace

int main(int argc, char** argv) {
    start_tool(BreakAction::Cleanup);  // a break removes the staged outputs and the disk's work folder
    try {
        const Command command = parse_command(argc, argv);
        // Tested before the error, so --help followed by a bad option still prints the help and
        // returns 0. With the bad option first, parsing stops before --help is seen and the error
        // is reported.
        if (command.help) {
            print_usage(stdout);
            return 0;
        }
        if (command.version) {
            // The two strings are joined at compile time, so MSX_TOOLS_VERSION has to be a string
            // literal.
            std::puts("sc7rom " MSX_TOOLS_VERSION);
            return 0;
        }
        if (!command.error.empty()) {
            std::fprintf(stderr, "sc7rom: %s\n", command.error.c_str());
            print_usage(stderr);
            return 1;
        }
        return run(command);
    } catch (const std::bad_alloc&) {  // the core fails by Status; memory alone may run out beneath it
        return fail("out of memory; nothing written");
    } catch (const std::exception& error) {  // the last resort
        return fail(error.what());
    } catch (...) {
        return fail("unexpected failure");
    }
}
