// openMSX driven by a Tcl script: fast forward until the viewer's loop is
// reached, then real speed for a tenth of a second (nothing is drawn while fast
// forwarding), a screenshot, a key, and a look at the VDP.
#include "emulator.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "sc7rom/sc7rom.h"
#include "support/fixture.h"

namespace {

constexpr int32_t SHOT_LEFT = 64, SHOT_TOP = 28;
// Screen levels of 0..7 with gamma 1.0.
constexpr uint8_t SCREEN_LEVEL[8] = {0, 36, 72, 109, 145, 182, 218, 255};

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string script(const std::string& dir, uint32_t loop_address, const std::string& setup) {
    return "set gamma 1.0\n"
           "set throttle off\n"
           "after time 60 { exit 3 }\n" + setup +
           "set ::loop [debug set_bp " + hex(loop_address) + " {} {\n"
           "  debug remove_bp $::loop\n"
           "  set throttle on\n"
           "  after time 0.12 {\n"
           "    screenshot -raw -doublesize " + dir + "/shot.png\n"
           "    keymatrixdown 8 0x01\n"
           "    after time 0.2 {\n"
           "      set f [open " + dir + "/after_key.txt w]\n"
           "      puts $f \"[vdpreg 9] [reg pc] [vdpreg 25] [peek 0xFFFA]\"\n"
           "      close $f\n"
           "      exit 0\n"
           "    }\n"
           "  }\n"
           "  debug cont\n"
           "}]\n";
}

}  // namespace

bool read_png_file(const std::string& path, Screenshot& shot) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    shot.width = static_cast<int32_t>(image.width);
    shot.height = static_cast<int32_t>(image.height);
    shot.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

namespace {

EmulatorRun run_openmsx(const std::string& dir, std::vector<std::string> args, uint32_t loop_address,
                        const std::string& setup) {
    EmulatorRun run;
    const std::string tcl = dir + "/run.tcl";
    const std::string text = script(dir, loop_address, setup);
    write_file(tcl, Bytes(text.begin(), text.end()));
    std::vector<std::string> command = {"HOME=" + dir, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "openmsx"};
    command.insert(command.end(), args.begin(), args.end());
    command.insert(command.end(), {"-script", tcl});
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run_program("/usr/bin/env", command, dir);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.log = "openmsx status " + std::to_string(result.status) + ":\n" + result.output;
    run.shown = result.status == 0 && read_png_file(dir + "/shot.png", run.screenshot);
    std::ifstream after(dir + "/after_key.txt");
    unsigned r9 = 0, pc = 0;
    if (after >> r9 >> pc) run.returned = (r9 & 0x0C) == 0 && (pc < 0xB040 || pc >= 0xB400);
    if (!(after >> run.r25_after_key >> run.r25_saved)) run.r25_after_key = run.r25_saved = 0x100;
    run.after_key = "R#9 " + std::to_string(r9) + ", PC " + hex(pc);
    return run;
}

}  // namespace

EmulatorRun run_cartridge(const std::string& dir, const std::string& machine, const std::string& rom,
                          uint32_t loop_address) {
    return run_openmsx(dir, {"-machine", machine, "-cart", rom, "-romtype", "ASCII16"}, loop_address, "");
}

// Interrupts are taken at 0038; there the loads happen and the machine goes on
// in the viewer, with `jr $` at the return address on the stack.
EmulatorRun run_loaded(const std::string& dir, const std::string& machine, const std::vector<BloadLoad>& loads,
                       uint32_t entry, uint32_t return_address, uint32_t loop_address) {
    std::string setup =
        "proc load {space address path} {\n"
        "  set f [open $path rb]; set data [read $f]; close $f\n"
        "  debug write_block $space $address $data\n"
        "}\n"
        "after time 4 {\n"
        "  set ::start [debug set_bp 0x0038 {} {\n"
        "    debug remove_bp $::start\n";
    for (const BloadLoad& load : loads)
        setup += "    load " + std::string(load.vram ? "VRAM " : "memory ") + hex(load.address) + " " + load.body_path + "\n";
    setup += "    debug write memory " + hex(return_address) + " 0x18\n"
             "    debug write memory " + hex(return_address + 1) + " 0xFE\n"
             "    reg sp [expr {[reg sp] - 2}]\n"
             "    debug write memory [reg sp] " + hex(return_address & 0xFF) + "\n"
             "    debug write memory [expr {[reg sp] + 1}] " + hex(return_address >> 8) + "\n"
             "    reg pc " + hex(entry) + "\n"
             "    debug cont\n"
             "  }]\n"
             "}\n";
    return run_openmsx(dir, {"-machine", machine}, loop_address, setup);
}

Comparison compare_with_preview(const Screenshot& shot, const std::vector<uint8_t>& preview_bmp) {
    Comparison comparison;
    comparison.line_mismatches.assign(MSX_SCREEN_HEIGHT, 0);
    if (shot.width < SHOT_LEFT + MSX_SCREEN_WIDTH || shot.height < SHOT_TOP + MSX_SCREEN_HEIGHT) {
        comparison.first = "screenshot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
        comparison.mismatches = 1;
        return comparison;
    }
    for (int32_t line = 0; line < MSX_SCREEN_HEIGHT; ++line)
        for (int32_t x = 0; x < MSX_SCREEN_WIDTH; ++x) {
            const size_t at = 3 * (static_cast<size_t>(SHOT_TOP + line) * static_cast<size_t>(shot.width) +
                                   static_cast<size_t>(SHOT_LEFT + x));
            const uint8_t* shown = &shot.rgb[at];
            const auto levels = bmp_pixel_levels(preview_bmp, x, line);
            ++comparison.pixels;
            if (levels && shown[0] == SCREEN_LEVEL[levels->red] && shown[1] == SCREEN_LEVEL[levels->green] &&
                shown[2] == SCREEN_LEVEL[levels->blue])
                continue;
            ++comparison.mismatches;
            ++comparison.line_mismatches[static_cast<size_t>(line)];
            if (comparison.first.empty()) {
                std::ostringstream text;
                text << "line " << line << ", pixel " << x << ": screen " << int(shown[0]) << "," << int(shown[1]) << ","
                     << int(shown[2]);
                if (levels)
                    text << ", preview levels " << int(levels->red) << "," << int(levels->green) << "," << int(levels->blue);
                else
                    text << ", preview pixel not level x 32";
                comparison.first = text.str();
            }
        }
    return comparison;
}

Comparison compare_with_picture(const Screenshot& shot, int32_t width, int32_t height, const std::vector<MsxColour>& pixels) {
    Comparison comparison;
    comparison.line_mismatches.assign(static_cast<size_t>(height > 0 ? height : 0), 0);
    const bool fits = width > 0 && height > 0 && MSX_SCREEN_WIDTH % width == 0 && MSX_SCREEN_HEIGHT % height == 0 &&
                      pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!fits || shot.width < SHOT_LEFT + MSX_SCREEN_WIDTH || shot.height < SHOT_TOP + MSX_SCREEN_HEIGHT) {
        comparison.first = "screenshot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height) +
                           " for a picture of " + std::to_string(width) + " x " + std::to_string(height);
        comparison.mismatches = 1;
        return comparison;
    }
    const int32_t wide = MSX_SCREEN_WIDTH / width, tall = MSX_SCREEN_HEIGHT / height;
    for (int32_t sy = 0; sy < MSX_SCREEN_HEIGHT; ++sy)
        for (int32_t sx = 0; sx < MSX_SCREEN_WIDTH; ++sx) {
            const int32_t line = sy / tall, x = sx / wide;
            const MsxColour want = pixels[static_cast<size_t>(line) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const size_t at = 3 * (static_cast<size_t>(SHOT_TOP + sy) * static_cast<size_t>(shot.width) + static_cast<size_t>(SHOT_LEFT + sx));
            const uint8_t* shown = &shot.rgb[at];
            ++comparison.pixels;
            if (shown[0] == SCREEN_LEVEL[want.red & 7] && shown[1] == SCREEN_LEVEL[want.green & 7] &&
                shown[2] == SCREEN_LEVEL[want.blue & 7])
                continue;
            ++comparison.mismatches;
            ++comparison.line_mismatches[static_cast<size_t>(line)];
            if (comparison.first.empty()) {
                std::ostringstream text;
                text << "line " << line << ", pixel " << x << " (screenshot " << SHOT_LEFT + sx << ", " << SHOT_TOP + sy
                     << "): screen " << int(shown[0]) << "," << int(shown[1]) << "," << int(shown[2]) << ", levels "
                     << int(want.red) << "," << int(want.green) << "," << int(want.blue);
                comparison.first = text.str();
            }
        }
    return comparison;
}

BorderCheck check_border(const Screenshot& shot, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t expected[3] = {SCREEN_LEVEL[red & 7], SCREEN_LEVEL[green & 7], SCREEN_LEVEL[blue & 7]};
    return check_border_shown(shot, expected);
}

BorderCheck check_border_shown(const Screenshot& shot, const uint8_t (&expected)[3], int32_t shift) {
    BorderCheck check;
    std::set<uint32_t> seen;
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x) {
            const bool picture = y >= SHOT_TOP && y < SHOT_TOP + MSX_SCREEN_HEIGHT && x >= SHOT_LEFT + shift &&
                                 x < SHOT_LEFT + shift + MSX_SCREEN_WIDTH;
            if (picture) continue;
            const size_t at = 3 * (static_cast<size_t>(y) * static_cast<size_t>(shot.width) + static_cast<size_t>(x));
            if (at + 3 > shot.rgb.size()) break;
            const uint8_t* shown = &shot.rgb[at];
            ++check.pixels;
            seen.insert(static_cast<uint32_t>(shown[0]) << 16 | static_cast<uint32_t>(shown[1]) << 8 | shown[2]);
            if (shown[0] == expected[0] && shown[1] == expected[1] && shown[2] == expected[2]) continue;
            if (check.mismatches++ == 0) {
                std::ostringstream text;
                text << "x " << x << ", y " << y << ": screen " << int(shown[0]) << "," << int(shown[1]) << ","
                     << int(shown[2]) << ", border " << int(expected[0]) << "," << int(expected[1]) << "," << int(expected[2]);
                check.first = text.str();
            }
        }
    check.colours = static_cast<int64_t>(seen.size());
    return check;
}

uint8_t v9958_palette_shown(uint8_t level) {
    const unsigned five = (level & 7u) << 2 | (level & 7u) >> 1;
    return static_cast<uint8_t>(five * 255 / 31);
}

Comparison compare_with_rgb(const Screenshot& shot, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                            int32_t shift) {
    Comparison comparison;
    comparison.line_mismatches.assign(static_cast<size_t>(height > 0 ? height : 0), 0);
    const bool fits = width > 0 && height > 0 && MSX_SCREEN_WIDTH % width == 0 && MSX_SCREEN_HEIGHT % height == 0 &&
                      rgb.size() == 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!fits || shift < -SHOT_LEFT || shot.width < SHOT_LEFT + shift + MSX_SCREEN_WIDTH ||
        shot.height < SHOT_TOP + MSX_SCREEN_HEIGHT) {
        comparison.first = "screenshot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height) +
                           " for a picture of " + std::to_string(width) + " x " + std::to_string(height);
        comparison.mismatches = 1;
        return comparison;
    }
    const int32_t wide = MSX_SCREEN_WIDTH / width, tall = MSX_SCREEN_HEIGHT / height, left = SHOT_LEFT + shift;
    for (int32_t sy = 0; sy < MSX_SCREEN_HEIGHT; ++sy)
        for (int32_t sx = 0; sx < MSX_SCREEN_WIDTH; ++sx) {
            const int32_t line = sy / tall, x = sx / wide;
            const uint8_t* want = &rgb[3 * (static_cast<size_t>(line) * static_cast<size_t>(width) + static_cast<size_t>(x))];
            const size_t at = 3 * (static_cast<size_t>(SHOT_TOP + sy) * static_cast<size_t>(shot.width) + static_cast<size_t>(left + sx));
            const uint8_t* shown = &shot.rgb[at];
            ++comparison.pixels;
            if (std::equal(shown, shown + 3, want)) continue;
            ++comparison.mismatches;
            ++comparison.line_mismatches[static_cast<size_t>(line)];
            if (comparison.first.empty()) {
                std::ostringstream text;
                text << "line " << line << ", pixel " << x << " (screenshot " << left + sx << ", " << SHOT_TOP + sy
                     << "): screen " << int(shown[0]) << "," << int(shown[1]) << "," << int(shown[2]) << ", expected "
                     << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
                comparison.first = text.str();
            }
        }
    return comparison;
}
