// The quantiser 64 bytes at a time with AVX2 and carry-less multiplication, where
// the processor has them. Along one byte position the flag before a byte is the
// parity of the bit-4 bytes before it, so a block's flags are a prefix XOR of its
// bit-4 mask (one carry-less multiply by all ones), taken apart by position.
#include <immintrin.h>

#include "reduc1/quantise.h"

namespace {

// Bit t of CLASS_MASK[p][k] is set when byte t of a block that starts at byte
// position p of a pixel is at position k.
constexpr uint64_t class_mask(int phase, int position) {
    uint64_t mask = 0;
    for (int t = 0; t < 64; ++t)
        if ((phase + t) % 3 == position) mask |= uint64_t{1} << t;
    return mask;
}

constexpr uint64_t CLASS_MASK[3][3] = {{class_mask(0, 0), class_mask(0, 1), class_mask(0, 2)},
                                       {class_mask(1, 0), class_mask(1, 1), class_mask(1, 2)},
                                       {class_mask(2, 0), class_mask(2, 1), class_mask(2, 2)}};

__attribute__((target("avx2,pclmul"))) inline uint64_t prefix_xor(uint64_t bits) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

// 0xFF in each byte whose bit is set in `bits` (32 bits), else 0.
__attribute__((target("avx2,pclmul"))) inline __m256i expand_bits(uint32_t bits) {
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
}

__attribute__((target("avx2,pclmul"))) inline __m256i quantise32(__m256i bytes, uint32_t round_up) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0xE0));
    const __m256i level = _mm256_and_si256(bytes, top);
    const __m256i at_top = _mm256_cmpeq_epi8(level, top);  // 224 + 32 comes back to 224
    const __m256i add = _mm256_andnot_si256(at_top, _mm256_and_si256(expand_bits(round_up), _mm256_set1_epi8(32)));
    return _mm256_add_epi8(level, add);
}

__attribute__((target("avx2,pclmul"))) size_t quantise_blocks(uint8_t* p, size_t size, RoundUpPhase& phase) {
    size_t done = 0;
    for (; done + 64 <= size; done += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done + 32));
        const uint64_t half = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(low, 3))) |
                              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(high, 3)))) << 32;
        const uint64_t* classes = CLASS_MASK[done % 3];
        uint64_t flags = 0;
        for (int k = 0; k < 3; ++k) {
            const uint64_t mine = half & classes[k];
            const uint64_t before = phase.flag[static_cast<size_t>(k)] ? ~uint64_t{0} : 0;
            flags |= (prefix_xor(mine) ^ before) & classes[k];
            phase.flag[static_cast<size_t>(k)] ^= static_cast<uint8_t>(__builtin_popcountll(mine) & 1);
        }
        const uint64_t round_up = half & flags;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done), quantise32(low, static_cast<uint32_t>(round_up)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done + 32), quantise32(high, static_cast<uint32_t>(round_up >> 32)));
    }
    return done;
}

}  // namespace

size_t quantise_pixels_wide(std::span<uint8_t> bytes, RoundUpPhase& phase) {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    return available ? quantise_blocks(bytes.data(), bytes.size(), phase) : 0;
}
