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
