// Picture lines made to reach a rule of the interlaced converter exactly.
#include "support/crafted_lines.h"

#include <array>
#include <vector>

Bytes fifteen_register_line() {
    struct Run {
        std::array<uint8_t, 3> levels;  // blue, green, red
        int count;
    };
    std::vector<Run> runs = {{{0, 0, 0}, 100}, {{0, 0, 1}, 200}, {{0, 0, 2}, 1}, {{7, 0, 7}, 1}};
    const std::array<uint8_t, 3> far_apart[12] = {{0, 0, 3}, {0, 0, 6}, {0, 3, 0}, {0, 3, 3}, {0, 3, 6}, {0, 6, 0},
                                                   {0, 6, 3}, {0, 6, 6}, {3, 0, 0}, {3, 0, 3}, {3, 0, 6}, {3, 3, 0}};
    for (int i = 0; i < 12; ++i) runs.push_back({far_apart[i], i < 6 ? 18 : 17});
    Bytes line;
    for (const Run& run : runs)
        for (int n = 0; n < run.count; ++n)
            for (uint8_t level : run.levels) line.push_back(static_cast<uint8_t>(level * 32));
    return line;
}
