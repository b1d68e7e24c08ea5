// The converter's steps and the state they share, one file each: distance
// tables of a line, the exact best register swap, the first palette of a field,
// a line's changes, mapping a line to registers (with or without dithering), and
// the output files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/msx_format.h"
#include "common/tile_screen.h"
#include "quality/quality.h"

constexpr int LEVELS = 8;
constexpr int COLOUR_COUNT = 512;
constexpr uint16_t ALL_REGISTERS = 0xFFFF;
// Every register but the backdrop's: the ones a palette step may change.
constexpr uint16_t CHANGEABLE_REGISTERS = static_cast<uint16_t>(ALL_REGISTERS & ~(1u << BACKDROP_REGISTER));

// A colour index 0..511: red x 64 + green x 8 + blue, levels 0..7.
inline int colour_index(MsxColour colour) { return colour.red * 64 + colour.green * 8 + colour.blue; }
inline MsxColour colour_of_index(int index) {
    return {static_cast<uint8_t>(index >> 6 & 7), static_cast<uint8_t>(index >> 3 & 7), static_cast<uint8_t>(index & 7)};
}

// Level as shown (level x 255 / 7), as a float for distances.
float shown(uint8_t level);
// The level whose shown value is nearest to v (0..255).
uint8_t nearest_level(float v);

// The pixels of one line (or two) as targets, with each channel's squared
// distance to every level, so that d(colour, pixel) is a sum of three lookups.
struct LineTargets {
    int count = 0;
    std::vector<float> target;                  // 3 x count: red, green, blue
    std::array<std::vector<float>, 3 * LEVELS> level_distance;  // [channel x 8 + level][pixel]
};

void set_targets(LineTargets& line, std::span<const float> rgb, int count);

// Each pixel's nearest and second-nearest register among `allowed` (at least one).
struct Nearest {
    std::vector<float> e1, e2;
    std::vector<uint8_t> best;
    double total = 0;  // sum of e1
};

void find_nearest(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest);
// The same where the search keeps it, with no copy: valid until the next search.
const Nearest& nearest_of(const LineTargets& line, const MsxPalette& palette, uint16_t allowed);

struct Swap {
    int reg = -1;         // -1: no swap lowers the error
    int colour = 0;
    double error = 0;     // the line's error after the swap
};

// What changing each register costs besides the line's own error (what the
// line before loses without it), added to the price of every swap of it.
using RegisterCosts = std::array<double, MSX_REGISTER_COUNT>;

// The exact best single change register := colour over the registers in
// `changeable` (pixels may use every register in `allowed`, a superset).
Swap best_swap(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, uint16_t changeable,
               const RegisterCosts& costs = {});

// A field's first palette from its first two lines together, the backdrop
// register holding `background`.
// Only registers in `usable` are chosen (the rest stay black).
MsxPalette first_palette(const LineTargets& lines, MsxColour background, uint16_t usable = ALL_REGISTERS);

// The changes before a field line (at most `limit`, among registers the line
// before left unused, never the backdrop's), applied to `palette`; unused
// entries are no-ops. Pixels may use the registers in `usable`.
std::array<PaletteChange, CHANGES_PER_RECORD> line_changes(const LineTargets& line, MsxPalette& palette,
                                                           uint16_t unused_before, int limit,
                                                           uint16_t usable = ALL_REGISTERS);

// Without dithering: the changes of the next line of a field (`next`), chosen
// while this `line` is open, so that each swap is priced on the next line plus
// what this line loses without the register (this line then leaves the changed
// ones unused). `next_palette` starts as this line's palette and ends as the
// next line's; unused entries are left for planned_changes to fill.
struct PlannedChanges {
    std::array<PaletteChange, CHANGES_PER_RECORD> change{};
    int count = 0;
    uint16_t registers = 0;  // the registers changed, which this line must leave unused
};
PlannedChanges plan_next_changes(const LineTargets& line, const LineTargets& next, MsxPalette& next_palette, int limit,
                                 uint16_t usable = ALL_REGISTERS);
// The same, or where the next line's own plan leaves it some error and `both`
// (the next line's targets, then the line after it) holds two lines, the plan
// priced on both of them when that costs less over them and this line.
PlannedChanges plan_next_changes_ahead(const LineTargets& line, const LineTargets& next, const LineTargets& both,
                                       MsxPalette& next_palette, int limit, uint16_t usable = ALL_REGISTERS);
// The planned changes applied to `palette`, the unused entries no-ops as line_changes makes them.
std::array<PaletteChange, CHANGES_PER_RECORD> planned_changes(const PlannedChanges& plan, MsxPalette& palette,
                                                              uint16_t unused_before);

// --thorough: a dithered line's targets for pricing its changes, each pushed by
// `amount` away from the mean of the pixels within SPREAD_RADIUS along the line
// (t + amount (t - mean)), within 0..255.
constexpr int SPREAD_RADIUS = 8;
void spread_targets(std::span<const float> rgb, int count, float amount, std::vector<float>& spread);

// How map_line is to dither a line, and the weight of the plain error beside
// the error blurred along the line when trial dithers are compared.
struct TrialDither {
    float strength = 0;
    bool right_to_left = false;
    float plain = 0;
};
// The trial's candidates are ranked by registers_to_mix with this share: mostly
// what the dither loses, a tenth the nearest colour, so that registers no pixel
// takes come first (chosen on four photos, see README).
constexpr float TRIAL_RANKING_MIX = 0.9f;
// --thorough: a dithered line (16 registers, two left for the next line) mapped
// with the two registers left chosen by trial: among the few cheapest by
// registers_to_mix's segment cost alone, the pair without which the dithered line has the
// least error blurred along it (plus plain x its plain error). `registers` and
// `below` get that dither's result; returns the registers the line may use.
uint16_t reserve_by_trial(std::span<const float> rgb, const LineTargets& line, const MsxPalette& palette, uint16_t usable,
                          const TrialDither& dither, std::span<uint8_t> registers, std::span<float> below);

// The same for a dithered line, each register's cost (1 - mixing) x the
// nearest-colour cost plus mixing x how much farther the pixels then lie from
// the segment between their two nearest registers (what a dither mixes).
uint16_t registers_to_mix(const LineTargets& line, const MsxPalette& palette, uint16_t usable, int dropped, float mixing);

// The changeable register of `allowed` whose `cost` (a line's, of going without
// it) is least, the first of equals; -1 when there is none.
inline int cheapest_register(const double (&cost)[MSX_REGISTER_COUNT], uint16_t allowed) {
    int cheapest = -1;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        if ((allowed & CHANGEABLE_REGISTERS) >> reg & 1 && (cheapest < 0 || cost[reg] < cost[cheapest])) cheapest = reg;
    return cheapest;
}

// The registers a line may use: all of `usable` but the `dropped` changeable
// ones that cost it least, which the next line may then change.
uint16_t registers_to_use(const LineTargets& line, const MsxPalette& palette, uint16_t usable = ALL_REGISTERS,
                          int dropped = CHANGES_PER_RECORD);

// The registers a pixel of the mode can name (none for fixed colours), and how
// many of them a line leaves for the next line to change: two of 16, one of 4
// (a line of three colours and one change a line beat two colours and two).
uint16_t usable_registers(const ScreenMode& mode);
int registers_dropped(const ScreenMode& mode);

// Floyd-Steinberg for one channel of pixel x: 7/16 of `error` goes on along
// the line (into `along`); with a line below (`down`), 3/16, 5/16 and 1/16 to
// its pixels behind, under and ahead of x, within its `count` pixels.
inline void diffuse_error(float error, size_t channel, int x, int step, int count, bool down, float& along,
                          std::span<float> below) {
    along = error * (7.0f / 16);
    if (!down) return;
    const auto share = [&](int to, float weight) {
        if (to >= 0 && to < count) below[3 * static_cast<size_t>(to) + channel] += error * weight;
    };
    share(x - step, 3.0f / 16);
    share(x, 5.0f / 16);
    share(x + step, 1.0f / 16);
}

// One line of SCREEN 8 colour bytes (GGGRRRBB, shown as fixed_colour()): the
// nearest fixed colour, or Floyd-Steinberg as map_line, in the same error measure.
void map_fixed_line(std::span<const float> rgb, float strength, bool right_to_left, std::span<uint8_t> bytes,
                    std::span<float> below);

// The YJK screens (SCREEN 12): the whole picture, `options` checked (the mode's
// size, strength and dither as convert_quality settles them).
QualityResult convert_yjk(const RgbImage& picture, const QualityOptions& options);

// One pixel's register number per entry of `registers`: nearest among `allowed`,
// or Floyd-Steinberg in the given direction. `rgb` is the line's targets with
// the error carried in from above; each diffused share goes to `below` (3 x count
// floats, the line that receives the down error; may be empty) and along the line.
void map_line(std::span<const float> rgb, const MsxPalette& palette, uint16_t allowed, float strength,
              bool right_to_left, std::span<uint8_t> registers, std::span<float> below);

uint16_t registers_used(std::span<const uint8_t> registers);

// --- tile screens (tile_rows.cpp) ---

// Each colour a tile screen's pixel may name, as shown (0..255 a channel).
struct TileColours {
    std::array<std::array<float, 3>, 16> shown{};
};
TileColours tile_colours(const MsxPalette& palette);  // SCREEN 4's registers
TileColours tms_tile_colours();                       // SCREEN 2's fixed colours

// One line of a tile screen, width a multiple of 8: each row of 8 pixels the pair
// of `allowed` colours (with one allowed, that one) whose dithered row has the
// least error, as map_line dithers; arguments as map_line's.
void map_tile_line(std::span<const float> rgb, const TileColours& colours, uint16_t allowed, float strength,
                   bool right_to_left, std::span<uint8_t> values, std::span<float> below);

// --- refinement after the dither (refine.cpp) ---

// What the refinement lowers: `blurred` times the squared error of the frame
// after a Gaussian blur of sigma 1 (as the eye sees a dither), plus `shimmer`
// times the squared difference between the two fields, each blurred, beyond the
// source's (as an interlaced screen flickers), plus `plain` times the squared
// error unblurred.
struct RefineWeights {
    float blurred = 1;
    float shimmer = 0;
    float plain = 0;
    int max_passes = 0;        // 0: the registers stay as they are
    double enough_gain = 0;    // a pass that lowers the sum by less than this share is the last
    // Registers besides its own tried for each pixel, the most promising alone
    // (1 to 4): two do nearly as well as four with the plain error weighed in.
    int others = 4;
};

// A picture to refine, in picture lines (top first), whatever the screen:
// `fields` is 2 when even and odd lines are shown in turn (the height then
// even), 1 when every line is shown each frame (no shimmer term).
struct RefineFrame {
    int32_t width = 0, height = 0;
    int fields = 2;
    std::span<const uint8_t> source;         // 3 x width x height, red, green, blue
    std::span<const MsxPalette> palettes;    // per picture line, as the line shows
    std::span<const uint16_t> allowed;       // per picture line: the registers its pixels may use
};

// Re-chooses each pixel's register (width x height, picture lines) among its
// line's allowed ones so that the weighted sum falls; returns the number of
// passes made. Fails (naming "refine") when the sizes do not match, a
// line allows no register, or a pixel's register is not allowed on its line.
Result<int> refine_registers(const RefineFrame& frame, const RefineWeights& weights, std::span<uint8_t> registers);

// The registers a field line may use once its palette schedule is fixed: all
// but those the next line of the field changes.
uint16_t registers_kept(const MsxPalette& line, const MsxPalette& next);

struct FieldWork;
// The hook after the dither: the registers of each of the `pages` fields refined
// with the weights the options ask for, their palettes and changes as they are;
// a register outside `usable` (SCREEN 6 has four) is never taken.
Status refine_fields(FieldWork (&fields)[2], int pages, uint16_t usable, const RgbImage& picture,
                     const QualityOptions& options);
