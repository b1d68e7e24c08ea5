// Merging a line's rare colours into near, more frequent ones, pass by pass with
// a growing threshold, and the squared level distance it measures with.
#include <algorithm>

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

void resolve_colour_map(ColourMap& colour_map, const AbsorptionLog& absorptions) {
    for (int c = 0; c < CODE_COUNT; ++c) colour_map[c] = static_cast<Colour9>(c);
    for (int k = absorptions.length - 1; k >= 0; --k) {
        colour_map[absorptions.absorbed[k]] = colour_map[absorptions.absorber[k]];
    }
}

// Every level offset (blue, green, red) by its squared length, shortest first:
// the codes within distance < t of a colour are its first ball_size[t] offsets.
struct Ball {
    std::array<std::array<int8_t, 3>, 15 * 15 * 15> offsets{};
    std::array<int16_t, MAX_DISTANCE + 2> ball_size{};
};

const Ball& level_ball() {
    static const Ball ball = [] {
        Ball b;
        int n = 0;
        for (int distance = 1; distance <= MAX_DISTANCE; ++distance) {
            b.ball_size[distance] = static_cast<int16_t>(n);
            for (int db = -7; db <= 7; ++db) {
                for (int dg = -7; dg <= 7; ++dg) {
                    for (int dr = -7; dr <= 7; ++dr) {
                        if (db * db + dg * dg + dr * dr != distance) continue;
                        b.offsets[n++] = {static_cast<int8_t>(db), static_cast<int8_t>(dg), static_cast<int8_t>(dr)};
                    }
                }
            }
        }
        b.ball_size[MAX_DISTANCE + 1] = static_cast<int16_t>(n);
        return b;
    }();
    return ball;
}

constexpr int16_t NOT_LISTED = CODE_COUNT;  // beyond every list position

// One merge run: the list, the counts, where each code stands in the list, and
// who absorbed whom.
struct MergeRun {
    std::array<Colour9, CODE_COUNT>& list;
    CodeTable& counts;
    std::array<int16_t, CODE_COUNT> position;
    AbsorptionLog absorptions;
    int length;
};

// The first entry before `d` within distance < merge_threshold of list[d], or d when
// there is none. Scans the list, noting the smallest distance it passed.
int first_near_by_scan(const MergeRun& run, int d, int merge_threshold, int& nearest) {
    const Colour9 m = run.list[d];
    for (int i = 0; i < d; ++i) {
        const int distance = colour_distance(run.list[i], m);
        if (distance < merge_threshold) return i;
        if (distance < nearest) nearest = distance;
    }
    return d;
}

// The same answer from the other side: the lowest list position among the codes
// around list[d]; cheaper while the ball holds fewer codes than the list part.
int first_near_by_ball(const MergeRun& run, int d, int merge_threshold) {
    const Ball& ball = level_ball();
    const Colour9 m = run.list[d];
    const int blue = blue_level(m), green = green_level(m), red = red_level(m);
    int first = d;
    for (int k = 0; k < ball.ball_size[merge_threshold] && first > 0; ++k) {
        const auto& o = ball.offsets[k];
        const int b = blue + o[0], g = green + o[1], r = red + o[2];
        if ((b | g | r) & ~7) continue;  // off the level cube
        const int at = run.position[b * 64 + g * 8 + r];
        if (at < first) first = at;
    }
    return first;
}

// The absorber at `i` moves towards the front past smaller counts (and equal ones
// with move_on_equal), never in front of `lowest_moved`.
void move_forward(MergeRun& run, int i, int lowest_moved, bool move_on_equal) {
    const int count = run.counts[run.list[i]];
    while (i > lowest_moved) {
        const int ahead = run.counts[run.list[i - 1]];
        if (move_on_equal ? count < ahead : count <= ahead) break;
        std::swap(run.list[i], run.list[i - 1]);
        run.position[run.list[i]] = static_cast<int16_t>(i);
        run.position[run.list[i - 1]] = static_cast<int16_t>(i - 1);
        --i;
    }
}

// list[d] goes into list[i]: counts, the log, the move, and its removal (also
// after the last absorption, so that the list ends as the survivors).
void absorb(MergeRun& run, int d, int i, int lowest_moved, bool move_on_equal) {
    const Colour9 m = run.list[d];
    const Colour9 v = run.list[i];
    run.absorptions.absorbed[run.absorptions.length] = m;
    run.absorptions.absorber[run.absorptions.length] = v;
    ++run.absorptions.length;
    run.counts[v] = static_cast<int16_t>(run.counts[v] + run.counts[m]);
    move_forward(run, i, lowest_moved, move_on_equal);
    --run.length;
    for (int k = d; k < run.length; ++k) {
        run.list[k] = run.list[k + 1];
        run.position[run.list[k]] = static_cast<int16_t>(k);
    }
    run.position[m] = NOT_LISTED;
}

}  // namespace

void merge_colours(ColourList& list, CodeTable& counts, ColourMap& colour_map, const MergeRule& rule) {
    const int target_length = rule.target_length;
    MergeRun run{list.entries, counts, {}, {}, list.length};
    run.position.fill(NOT_LISTED);
    for (int k = 0; k < run.length; ++k) run.position[run.list[k]] = static_cast<int16_t>(k);
    const Ball& ball = level_ball();
    int merge_threshold = 2;
    while (run.length > target_length) {
        bool absorbed_any = false;
        // The smallest distance a pass found nothing below (a lower bound where
        // the ball was asked, which only ever knows "not below the threshold").
        int nearest_missed = MAX_DISTANCE + 1;
        for (int d = run.length - 1; d >= rule.lowest_merged && d >= 1; --d) {
            int i;
            if (ball.ball_size[merge_threshold] < d) {
                i = first_near_by_ball(run, d, merge_threshold);
                if (i == d) nearest_missed = std::min(nearest_missed, merge_threshold);
            } else {
                i = first_near_by_scan(run, d, merge_threshold, nearest_missed);
            }
            if (i == d) continue;
            absorb(run, d, i, rule.lowest_moved, rule.move_on_equal);
            absorbed_any = true;
            if (run.length == target_length) break;
        }
        if (run.length == target_length) break;
        if (!absorbed_any) {
            // The list is unchanged, so every pass below the smallest missed
            // distance plus one would absorb nothing either: skip them.
            if (nearest_missed > MAX_DISTANCE) break;  // nothing left that could ever merge
            merge_threshold = nearest_missed + 1;
        } else if (merge_threshold <= MAX_DISTANCE) {
            ++merge_threshold;  // at MAX_DISTANCE + 1 every earlier entry is near enough
        }
    }
    list.length = static_cast<int16_t>(run.length);
    resolve_colour_map(colour_map, run.absorptions);
}
