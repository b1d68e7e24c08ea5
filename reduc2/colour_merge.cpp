// Merging a line's rare colours into near, more frequent ones, pass by pass with
// a growing threshold, and the squared level distance it measures with.
#include "reduc2/converter.h"

int colour_distance(Colour9 a, Colour9 b) {
    const int blue = blue_level(a) - blue_level(b);
    const int green = green_level(a) - green_level(b);
    const int red = red_level(a) - red_level(b);
    return blue * blue + green * green + red * red;
}

namespace {

constexpr int MAX_DISTANCE = 147;  // 3 x 7 x 7

// Who absorbed whom, in order. Rewriting colour_map on every absorption (all
// codes that pointed at the absorbed colour now point at the absorber) gives the
// same table as following this log backwards once at the end.
struct AbsorptionLog {
    std::array<Colour9, CODE_COUNT> absorbed{};
    std::array<Colour9, CODE_COUNT> absorber{};
    int length = 0;
};

void resolve_colour_map(ConverterState& s, const AbsorptionLog& absorptions) {
    for (int c = 0; c < CODE_COUNT; ++c) s.colour_map[c] = static_cast<Colour9>(c);
    for (int k = absorptions.length - 1; k >= 0; --k) {
        s.colour_map[absorptions.absorbed[k]] = s.colour_map[absorptions.absorber[k]];
    }
}

// The absorbing entry at `i` moves towards the front past smaller counts (and
// equal ones with move_on_equal), never in front of `lowest_moved`.
void move_forward(ConverterState& s, std::array<Colour9, CODE_COUNT>& list, int i, int lowest_moved,
                  bool move_on_equal) {
    const int count = s.colour_count[list[i]];
    while (i > lowest_moved) {
        const int ahead = s.colour_count[list[i - 1]];
        if (move_on_equal ? count < ahead : count <= ahead) break;
        std::swap(list[i], list[i - 1]);
        --i;
    }
}

}  // namespace

void merge_colours(ConverterState& s, std::array<Colour9, CODE_COUNT>& list, int16_t& length,
                   int target_length, int lowest_merged, int lowest_moved, bool move_on_equal) {
    AbsorptionLog absorptions;
    int threshold = 2;
    int len = length;
    while (len > target_length) {
        bool absorbed_any = false;
        int nearest_missed = MAX_DISTANCE + 1;  // smallest distance of a scan that found nothing
        for (int d = len - 1; d >= lowest_merged && d >= 1; --d) {
            const Colour9 m = list[d];
            int i = 0;
            int nearest = MAX_DISTANCE + 1;
            for (; i < d; ++i) {
                const int distance = colour_distance(list[i], m);
                if (distance < threshold) break;
                if (distance < nearest) nearest = distance;
            }
            if (i == d) {
                if (nearest < nearest_missed) nearest_missed = nearest;
                continue;
            }
            const Colour9 v = list[i];
            absorptions.absorbed[absorptions.length] = m;
            absorptions.absorber[absorptions.length] = v;
            ++absorptions.length;
            s.colour_count[v] = static_cast<int16_t>(s.colour_count[v] + s.colour_count[m]);
            move_forward(s, list, i, lowest_moved, move_on_equal);
            absorbed_any = true;
            --len;
            // Removed even after the last absorption, so the list ends as the survivors.
            for (int k = d; k < len; ++k) list[k] = list[k + 1];
            if (len == target_length) break;
        }
        if (len == target_length) break;
        if (!absorbed_any) {
            // The list is unchanged, so every pass below the smallest missed
            // distance plus one would absorb nothing either: skip them.
            if (nearest_missed > MAX_DISTANCE) break;  // nothing left that could ever merge
            threshold = nearest_missed + 1;
        } else {
            ++threshold;
        }
    }
    length = static_cast<int16_t>(len);
    resolve_colour_map(s, absorptions);
}
