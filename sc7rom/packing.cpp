// The packed form of a page (and of anything else the slideshow streams into
// VRAM): a byte-aligned LZ77 stream that msx/unpack.asm turns back into the
// bytes while writing them to VRAM, reading every copied string back from
// VRAM itself, so it needs no window in RAM. This file owns the format:
//
//   token   what follows   what it gives
//   00      -              the end of the stream
//   01-7F   t bytes        t literal bytes (1 to 127)
//   80-BF   o              a copy of (t - 80h) + 2 bytes (2 to 65) from
//                          o + 1 bytes back (1 to 256)
//   C0-FF   lo hi          a copy of (t - C0h) + 3 bytes (3 to 66) from
//                          hi * 256 + lo bytes back (1 to 65535)
//
//   out: ... [already written .............][copy]
//                  ^ back-reference       ^ here
//                  |<------ offset ------>|
//
// A copy may overlap what it writes (offset below its length): it repeats the
// last `offset` bytes, as a run does with offset 1. Copies reach back into what
// this stream wrote only, never before it. The packer chooses the cheapest
// stream by dynamic programming over every literal run and, per length, the
// nearest earlier string of that length.
#include <algorithm>
#include <array>
#include <limits>

#include "sc7rom/sc7rom.h"

namespace {

constexpr size_t MAX_LITERALS = 0x7F;
constexpr size_t SHORT_MIN = 2, SHORT_MAX = 65, SHORT_REACH = 256;
constexpr size_t FAR_MIN = 3, FAR_MAX = 66, FAR_REACH = 65535;
constexpr size_t CHAIN_LIMIT = 512;  // earlier strings looked at per position

// Z80 cycles msx/unpack.asm spends on a token of each kind (about), and per byte it gives.
constexpr uint64_t LITERALS_CYCLES = 110, LITERAL_BYTE_CYCLES = 23;
constexpr uint64_t NEAR_CYCLES = 550, FAR_CYCLES = 590, COPY_BYTE_CYCLES = 46;
constexpr uint64_t OVERLAP_CYCLES = 700, OVERLAP_BYTE_CYCLES = 30;

struct Step {
    uint64_t cost = std::numeric_limits<uint64_t>::max();  // from here to the end: bytes x weight + cycles
    uint16_t length = 0;   // bytes this step gives
    uint16_t offset = 0;   // 0: literals
};

// For each length 2..66 at `at`, the nearest earlier start that matches that
// long, found through chains of earlier positions of the same two bytes.
// Returns the longest length found (1 when none): `nearest` is set up to it.
size_t nearest_matches(std::span<const uint8_t> bytes, size_t at, const std::vector<uint32_t>& previous,
                     std::array<uint32_t, FAR_MAX + 1>& nearest) {
    size_t best = 1;
    size_t looked = 0;
    for (uint32_t from = previous[at]; from != UINT32_MAX && looked < CHAIN_LIMIT; from = previous[from], ++looked) {
        const size_t offset = at - from;
        if (offset > FAR_REACH) break;
        const size_t limit = std::min(FAR_MAX, bytes.size() - at);
        // A string that differs at `best` matches no longer than the nearer
        // ones did and gives no length: most of a chain ends here at one compare.
        if (bytes[from + best] != bytes[at + best]) continue;
        size_t length = 0;
        while (length < limit && bytes[from + length] == bytes[at + length]) ++length;
        for (size_t l = best + 1; l <= length; ++l) nearest[l] = static_cast<uint32_t>(offset);
        best = std::max(best, length);
        if (best == limit) break;
    }
    return best;
}

std::vector<uint32_t> previous_positions(std::span<const uint8_t> bytes) {
    std::vector<uint32_t> previous(bytes.size(), UINT32_MAX);
    std::vector<uint32_t> last(65536, UINT32_MAX);
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        const size_t key = size_t{bytes[i]} << 8 | bytes[i + 1];
        previous[i] = last[key];
        last[key] = static_cast<uint32_t>(i);
    }
    return previous;
}

std::vector<Step> cheapest_steps(std::span<const uint8_t> bytes, uint64_t weight) {
    const size_t n = bytes.size();
    const std::vector<uint32_t> previous = previous_positions(bytes);
    std::vector<Step> steps(n + 1);
    steps[n].cost = weight;  // the end token
    std::array<uint32_t, FAR_MAX + 1> nearest{};
    // A run of r literals from `at` costs weight + LITERALS_CYCLES - at * per_byte
    // + ending(at + r): the cheapest run is the least ending(j) for j from
    // at + 1 to at + 127, the nearest on a tie. The ends worth keeping, nearest
    // last, each cheaper than the ones after it, slide along with `at`.
    const uint64_t per_byte = weight + LITERAL_BYTE_CYCLES;
    auto ending = [&](size_t j) { return steps[j].cost + j * per_byte; };
    std::vector<size_t> ends(n + 1);
    size_t oldest = 0, newest = 0;  // ends[oldest, newest)
    for (size_t at = n; at-- > 0;) {
        Step& best = steps[at];
        while (newest > oldest && ending(ends[newest - 1]) >= ending(at + 1)) --newest;
        ends[newest++] = at + 1;
        if (ends[oldest] > at + MAX_LITERALS) ++oldest;
        const size_t run = ends[oldest] - at;
        best = {weight + LITERALS_CYCLES + ending(ends[oldest]) - at * per_byte, static_cast<uint16_t>(run), 0};
        const size_t longest = nearest_matches(bytes, at, previous, nearest);
        for (size_t length = SHORT_MIN; length <= longest; ++length) {
            const uint32_t offset = nearest[length];
            if (offset == 0) continue;
            const bool near = offset <= SHORT_REACH && length <= SHORT_MAX;
            if (!near && length < FAR_MIN) continue;
            const uint64_t cycles = offset < length ? OVERLAP_CYCLES + length * OVERLAP_BYTE_CYCLES
                                                    : (near ? NEAR_CYCLES : FAR_CYCLES) + length * COPY_BYTE_CYCLES;
            const uint64_t cost = (near ? 2 : 3) * weight + cycles + steps[at + length].cost;
            if (cost < best.cost) best = {cost, static_cast<uint16_t>(length), static_cast<uint16_t>(offset)};
        }
    }
    return steps;
}

}  // namespace

MsxBytes pack_bytes(std::span<const uint8_t> bytes, unsigned cycles_per_byte) {
    const std::vector<Step> steps = cheapest_steps(bytes, cycles_per_byte);
    MsxBytes packed;
    for (size_t at = 0; at < bytes.size(); at += steps[at].length) {
        const Step& step = steps[at];
        if (step.offset == 0) {
            packed.push_back(static_cast<uint8_t>(step.length));
            packed.insert(packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + step.length));
        } else if (step.offset <= SHORT_REACH && step.length <= SHORT_MAX) {
            packed.push_back(static_cast<uint8_t>(0x80 + step.length - SHORT_MIN));
            packed.push_back(static_cast<uint8_t>(step.offset - 1));
        } else {
            packed.push_back(static_cast<uint8_t>(0xC0 + step.length - FAR_MIN));
            packed.push_back(static_cast<uint8_t>(step.offset & 0xFF));
            packed.push_back(static_cast<uint8_t>(step.offset >> 8));
        }
    }
    packed.push_back(0);
    return packed;
}

Status unpack_bytes(std::span<const uint8_t> packed, size_t limit, MsxBytes& bytes, size_t* used) {
    bytes.clear();
    size_t at = 0;
    auto take = [&](uint8_t& value) {
        if (at >= packed.size()) return false;
        value = packed[at++];
        return true;
    };
    for (;;) {
        uint8_t token = 0, low = 0, high = 0;
        if (!take(token)) return Failure{"", "the stream ends without its end token"};
        if (token == 0) break;
        if (token < 0x80) {
            if (packed.size() - at < token) return Failure{"", "literals run past the stream's end"};
            if (bytes.size() + token > limit) return Failure{"", "more than " + std::to_string(limit) + " bytes"};
            bytes.insert(bytes.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                         packed.begin() + static_cast<std::ptrdiff_t>(at + token));
            at += token;
            continue;
        }
        const bool near = token < 0xC0;
        size_t length = near ? token - 0x80u + SHORT_MIN : token - 0xC0u + FAR_MIN;
        if (!take(low) || (!near && !take(high))) return Failure{"", "a copy runs past the stream's end"};
        const size_t offset = near ? size_t{low} + 1 : size_t{high} << 8 | low;
        if (offset == 0 || offset > bytes.size()) return Failure{"", "a copy reaches before the stream's first byte"};
        if (bytes.size() + length > limit) return Failure{"", "more than " + std::to_string(limit) + " bytes"};
        for (; length > 0; --length) {
            const uint8_t repeated = bytes[bytes.size() - offset];
            bytes.push_back(repeated);
        }
    }
    if (used != nullptr) *used = at;
    return {};
}
