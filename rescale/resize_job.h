// The resizer's one state record: the answers the dialogue settled, the input's
// layout, the line plans both passes share and the work area the stages move
// their blocks through. Also the fixed file names and the slot each stage keeps
// its files in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/classic/bmp_file.h"
#include "rescale/resample.h"

// Blocks on their way between files. One area serves every stage, so that its
// memory is set up once; it grows to the largest stage's need.
struct WorkArea {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// At least `size` bytes of the area; what they hold is left from earlier use.
std::span<uint8_t> work_bytes(WorkArea& area, size_t size);

struct ResizeJob {
    std::string input_name;
    std::string output_name;
    int32_t source_width = 0;
    int32_t source_height = 0;
    int32_t resize_mode = 0;
    int32_t new_height = 0;  // 0 until set
    int32_t new_width = 0;   // 0 until set; a multiple of 4 once the dialogue is over
    int16_t input_row_stride = 0;
    BmpLayout input_layout;
    // Made after the split: the resampling of a line (source width to new width)
    // and of a column (source height to new height).
    LinePlan column_plan;
    LinePlan line_plan;
    WorkArea work;
};

// One channel: the plane the split writes and the file its two passes end in.
struct ChannelFiles {
    const char* plane;
    const char* resized;
};

constexpr int CHANNEL_COUNT = 3;
constexpr ChannelFiles CHANNEL_FILES[CHANNEL_COUNT] = {
    {"cred", "cred2"},
    {"cgreen", "cgreen2"},
    {"cblue", "cblue2"},
};
constexpr const char* RAW_FILE = "craw2";  // one channel after the horizontal pass

// Slots, stage by stage.
constexpr int SLOT_INPUT = 1;  // dialogue and split
constexpr int SLOT_FIRST_PLANE = 2;  // split: planes in slots 2, 3, 4
constexpr int SLOT_PASS_SOURCE = 1;  // both passes read from slot 1
constexpr int SLOT_PASS_TARGET = 2;  // and write to slot 2
constexpr int SLOT_ASSEMBLY_OUTPUT = 2;
constexpr int SLOT_ASSEMBLY_INPUT = 3;
constexpr int SLOT_FIRST_RESIZED = 4;  // reassembly: resized planes in slots 4, 5, 6
constexpr int SLOT_PATCH = 1;
constexpr int SLOT_RESERVE = 7;  // end of the dialogue: the output's name checked

// Line buffers are indexed by signed 16-bit numbers, so a dimension fits them
// when its upper index, dimension - 1, lies in 0 to 32767.
constexpr int32_t MAX_LINE_LENGTH = 32768;
