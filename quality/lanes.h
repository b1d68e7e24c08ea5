// Sixteen floats as two vectors of eight, one lane per register, and the
// smallest of them without a branch: shared by the dither and the refinement,
// whose loops look at every register of a line at once.
#pragma once

#include <algorithm>
#include <cstdint>

// The helpers are inlined into their callers, so that their calling
// convention never crosses a compiled boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float Lanes __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(32)));
constexpr int LANES = 8;
#if defined(__clang__)  // emcc and clang: the same lane order through their own builtin
#define LANE_SHUFFLE(v, ...) __builtin_shufflevector(v, v, __VA_ARGS__)
#else
#define LANE_SHUFFLE(v, ...) __builtin_shuffle(v, Ints{__VA_ARGS__})
#endif

// Whether any lane is set.
__attribute__((always_inline)) inline bool any_lane(const Ints& is) {
    Ints all = is | LANE_SHUFFLE(is, 4, 5, 6, 7, 0, 1, 2, 3);
    all |= LANE_SHUFFLE(all, 2, 3, 0, 1, 6, 7, 4, 5);
    all |= LANE_SHUFFLE(all, 1, 0, 3, 2, 5, 4, 7, 6);
    int32_t first[LANES];
    __builtin_memcpy(first, &all, sizeof first);
    return first[0] != 0;
}

// The smallest of sixteen, in every lane.
__attribute__((always_inline)) inline Lanes smallest(const Lanes (&value)[2]) {
    Lanes m = value[0] < value[1] ? value[0] : value[1];
    Lanes other = LANE_SHUFFLE(m, 4, 5, 6, 7, 0, 1, 2, 3);
    m = m < other ? m : other;
    other = LANE_SHUFFLE(m, 2, 3, 0, 1, 6, 7, 4, 5);
    m = m < other ? m : other;
    other = LANE_SHUFFLE(m, 1, 0, 3, 2, 5, 4, 7, 6);
    return m < other ? m : other;
}

// The smallest of sixteen as one float. WebAssembly SIMD takes a lane of a
// 256-bit vector through memory; from a 128-bit half it reads it in a register.
__attribute__((always_inline)) inline float smallest_value(const Lanes (&value)[2]) {
    const Lanes m = smallest(value);
#if defined(__wasm__)
    typedef float Half __attribute__((vector_size(16)));
    const Half low = __builtin_shufflevector(m, m, 0, 1, 2, 3);
    return low[0];
#else
    return m[0];
#endif
}

// The lowest index whose value is `v` (one of them).
__attribute__((always_inline)) inline int index_of(const Lanes (&value)[2], float v) {
    const Ints none = {16, 16, 16, 16, 16, 16, 16, 16};
    const Ints low = value[0] == v ? Ints{0, 1, 2, 3, 4, 5, 6, 7} : none;
    const Ints high = value[1] == v ? Ints{8, 9, 10, 11, 12, 13, 14, 15} : none;
    Ints m = low < high ? low : high;
    Ints other = LANE_SHUFFLE(m, 4, 5, 6, 7, 0, 1, 2, 3);
    m = m < other ? m : other;
    other = LANE_SHUFFLE(m, 2, 3, 0, 1, 6, 7, 4, 5);
    m = m < other ? m : other;
#if defined(__wasm__)  // lanes from a 128-bit half, as in smallest_value
    typedef int32_t HalfInts __attribute__((vector_size(16)));
    const HalfInts first = __builtin_shufflevector(m, m, 0, 1, 2, 3);
    return std::min(std::min(first[0], first[1]), 15);
#else
    return std::min(std::min(m[0], m[1]), 15);
#endif
}

// Sixteen distances as (value, index) keys, one int64 each: the distance's
// bits above, its register below. A distance is a sum of squares, never
// negative, NaN or -0, so its bits order as the float does and one signed
// comparison orders by value and, on a tie, by the lower index.
typedef int64_t Keys __attribute__((vector_size(32)));
#if defined(__clang__)
#define LANE_SHUFFLE2(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#define KEY_SHUFFLE(v, ...) __builtin_shufflevector(v, v, __VA_ARGS__)
#else
#define LANE_SHUFFLE2(a, b, ...) __builtin_shuffle(a, b, Ints{__VA_ARGS__})
#define KEY_SHUFFLE(v, ...) __builtin_shuffle(v, Keys{__VA_ARGS__})
#endif

// The nearest register and the next one, as index_of(value, smallest_value)
// and the lowest of the others would give them: found together in one
// tournament instead of one search after the other.
struct NearestTwo {
    float nearest, second_nearest;
    int reg, second;
};

// The smallest and second smallest key of two groups, from each group's own.
__attribute__((always_inline)) inline void merge_keys(Keys& first, Keys& second, Keys other_first,
                                                      Keys other_second) {
    const Keys low = first < other_first ? first : other_first, high = first < other_first ? other_first : first;
    const Keys rest = second < other_second ? second : other_second;
    first = low;
    second = high < rest ? high : rest;
}

__attribute__((always_inline)) inline NearestTwo nearest_two(const Lanes (&value)[2]) {
    const Ints index[2] = {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}};
    Keys key[4];  // the sixteen keys in any order: each carries its register
    for (int half = 0; half < 2; ++half) {
        const Ints bits = __builtin_bit_cast(Ints, value[half]);
        key[2 * half] = __builtin_bit_cast(Keys, LANE_SHUFFLE2(index[half], bits, 0, 8, 1, 9, 4, 12, 5, 13));
        key[2 * half + 1] = __builtin_bit_cast(Keys, LANE_SHUFFLE2(index[half], bits, 2, 10, 3, 11, 6, 14, 7, 15));
    }
    Keys first = key[0] < key[1] ? key[0] : key[1], second = key[0] < key[1] ? key[1] : key[0];
    Keys other_first = key[2] < key[3] ? key[2] : key[3], other_second = key[2] < key[3] ? key[3] : key[2];
    merge_keys(first, second, other_first, other_second);
    merge_keys(first, second, KEY_SHUFFLE(first, 2, 3, 0, 1), KEY_SHUFFLE(second, 2, 3, 0, 1));
    merge_keys(first, second, KEY_SHUFFLE(first, 1, 0, 3, 2), KEY_SHUFFLE(second, 1, 0, 3, 2));
#if defined(__wasm__)  // lanes from a 128-bit half, as in smallest_value
    const int64_t best = __builtin_shufflevector(first, first, 0, 1)[0];
    const int64_t next = __builtin_shufflevector(second, second, 0, 1)[0];
#else
    const int64_t best = first[0], next = second[0];
#endif
    return {__builtin_bit_cast(float, static_cast<uint32_t>(best >> 32)),
            __builtin_bit_cast(float, static_cast<uint32_t>(next >> 32)), static_cast<int>(best & 15),
            static_cast<int>(next & 15)};
}
