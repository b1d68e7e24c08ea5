// The work area the stages move their blocks through, and the size of a block.
#include <algorithm>

#include "rescale/planes.h"

std::span<uint8_t> work_bytes(WorkArea& area, size_t size) {
    if (area.size < size) {
        area.bytes.reset();
        area.bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        area.size = size;
    }
    return {area.bytes.get(), size};
}

int32_t lines_per_block(int64_t line_bytes, int32_t lines) {
    const int64_t fit = line_bytes > 0 ? BLOCK_BYTES / line_bytes : BLOCK_BYTES;
    return static_cast<int32_t>(std::clamp<int64_t>(fit, 1, std::max(lines, 1)));
}
