// Deflate in a zlib stream, for the PNG encoder: greedy matches at the distances
// a filtered picture repeats at (the byte before, the pixel before, the row
// above, and the last place the same three bytes were seen), then one block
// with its own Huffman codes per run of symbols. Integers only, and every tie
// broken by a fixed order, so the bytes are the same on every platform.
#include <algorithm>
#include <array>
#include <queue>

#include "common/png_file.h"

namespace {

constexpr int LITERALS = 286, DISTANCES = 30, LENGTH_CODES = 19;
constexpr size_t MIN_MATCH = 3, MAX_MATCH = 258, WINDOW = 32768;
constexpr size_t BLOCK_SYMBOLS = 1 << 16;

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t LENGTH_ORDER[LENGTH_CODES] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    void put(uint32_t value, int n) {  // least significant bit first
        bits |= value << count;
        count += n;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0) put(0, 8 - count);
    }
};

// A literal (length 0) or a match.
struct Symbol {
    uint16_t length = 0;
    uint16_t value = 0;  // the literal byte, or the distance
};

int length_code(size_t length) {
    int code = 28;
    while (LENGTH_BASE[code] > length) --code;
    return code;
}

int distance_code(size_t distance) {
    int code = 29;
    while (DISTANCE_BASE[code] > distance) --code;
    return code;
}

size_t match_length(const std::vector<uint8_t>& data, size_t at, size_t distance) {
    const size_t limit = std::min(MAX_MATCH, data.size() - at);
    size_t n = 0;
    while (n < limit && data[at + n] == data[at + n - distance]) ++n;
    return n;
}

// Where the search stands: the next byte, and the last place each hash of three bytes was seen.
struct Matcher {
    const std::vector<uint8_t>& data;
    size_t stride = 0;
    size_t at = 0;
    std::vector<int64_t> last_seen = std::vector<int64_t>(1 << 15, -1);
};

// The next block's symbols (at most BLOCK_SYMBOLS), so that only one block is held.
void next_symbols(Matcher& m, std::vector<Symbol>& symbols) {
    const std::vector<uint8_t>& data = m.data;
    const auto hash = [&](size_t at) { return (data[at] << 7 ^ data[at + 1] << 4 ^ data[at + 2]) & 0x7FFF; };
    symbols.clear();
    while (m.at < data.size() && symbols.size() < BLOCK_SYMBOLS) {
        const size_t at = m.at;
        const bool hashed = at + MIN_MATCH <= data.size();
        const int64_t seen = hashed ? m.last_seen[static_cast<size_t>(hash(at))] : -1;
        const size_t candidates[] = {1, 3, m.stride, seen >= 0 ? at - static_cast<size_t>(seen) : 0};
        size_t best_length = 0, best_distance = 0;
        for (size_t distance : candidates) {
            if (distance == 0 || distance > at || distance > WINDOW) continue;
            const size_t n = match_length(data, at, distance);
            if (n > best_length) best_length = n, best_distance = distance;
        }
        const size_t step = best_length >= MIN_MATCH ? best_length : 1;
        if (step > 1) symbols.push_back({static_cast<uint16_t>(best_length), static_cast<uint16_t>(best_distance)});
        else symbols.push_back({0, data[at]});
        for (size_t k = at; k < at + step && k + MIN_MATCH <= data.size(); ++k)
            m.last_seen[static_cast<size_t>(hash(k))] = static_cast<int64_t>(k);
        m.at += step;
    }
}

// Code lengths of at most `limit` bits for the counts: a Huffman tree, then the
// lengths beyond the limit folded back until the code is complete again.
std::vector<uint8_t> code_lengths(const std::vector<uint32_t>& counts, int limit) {
    const size_t n = counts.size();
    std::vector<uint8_t> lengths(n, 0);
    std::vector<size_t> used;
    for (size_t s = 0; s < n; ++s)
        if (counts[s] > 0) used.push_back(s);
    if (used.empty()) return lengths;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    // Nodes: leaves first, then the merged ones; the queue orders by (weight, node).
    std::vector<uint64_t> weight;
    std::vector<size_t> parent;
    using Entry = std::pair<uint64_t, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (size_t s : used) {
        queue.push({counts[s], weight.size()});
        weight.push_back(counts[s]);
        parent.push_back(0);
    }
    while (queue.size() > 1) {
        const Entry a = queue.top();
        queue.pop();
        const Entry b = queue.top();
        queue.pop();
        const size_t node = weight.size();
        weight.push_back(a.first + b.first);
        parent.push_back(0);
        parent[a.second] = parent[b.second] = node;
        queue.push({a.first + b.first, node});
    }
    const size_t root = weight.size() - 1;
    std::vector<int> depth(weight.size(), 0);
    for (size_t node = root; node-- > 0;) depth[node] = depth[parent[node]] + 1;  // parents come after children
    std::vector<int> per_length(static_cast<size_t>(limit) + 1, 0);
    for (size_t leaf = 0; leaf < used.size(); ++leaf) ++per_length[static_cast<size_t>(std::min(depth[leaf], limit))];
    // Kraft sum in units of 2^-limit; fold until it is exactly one.
    uint64_t total = 0;
    for (int len = 1; len <= limit; ++len) total += static_cast<uint64_t>(per_length[static_cast<size_t>(len)]) << (limit - len);
    while (total > (uint64_t{1} << limit)) {
        --per_length[static_cast<size_t>(limit)];
        for (int len = limit - 1; len > 0; --len) {
            if (per_length[static_cast<size_t>(len)] > 0) {
                --per_length[static_cast<size_t>(len)];
                per_length[static_cast<size_t>(len) + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The shortest lengths to the most frequent symbols (ties: the lower symbol).
    std::sort(used.begin(), used.end(), [&](size_t a, size_t b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
    size_t next = 0;
    for (int len = 1; len <= limit; ++len)
        for (int k = 0; k < per_length[static_cast<size_t>(len)]; ++k) lengths[used[next++]] = static_cast<uint8_t>(len);
    return lengths;
}

// The canonical codes, bit-reversed: Huffman codes go most significant bit
// first into a stream that is filled from the least significant bit.
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths) {
    std::array<uint32_t, 16> count{}, next{};
    for (uint8_t len : lengths) ++count[len];
    count[0] = 0;
    uint32_t code = 0;
    for (size_t len = 1; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0) continue;
        const uint32_t code_here = next[lengths[s]]++;
        for (int i = 0; i < lengths[s]; ++i) codes[s] |= (code_here >> i & 1) << (lengths[s] - 1 - i);
    }
    return codes;
}

// The literal and distance lengths as code-length symbols: (symbol, extra value).
std::vector<std::pair<uint8_t, uint8_t>> run_lengths(const std::vector<uint8_t>& all) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (size_t i = 0; i < all.size();) {
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i]) ++run;
        if (all[i] == 0 && run >= 11) {
            run = std::min<size_t>(run, 138);
            out.push_back({18, static_cast<uint8_t>(run - 11)});
        } else if (all[i] == 0 && run >= 3) {
            out.push_back({17, static_cast<uint8_t>(run - 3)});
        } else if (all[i] != 0 && run >= 4) {
            run = std::min<size_t>(run, 7);
            out.push_back({all[i], 0});
            out.push_back({16, static_cast<uint8_t>(run - 4)});
        } else {
            run = 1;
            out.push_back({all[i], 0});
        }
        i += run;
    }
    return out;
}

void write_block(BitWriter& out, const Symbol* symbols, size_t count, bool last) {
    std::vector<uint32_t> literal_counts(LITERALS, 0), distance_counts(DISTANCES, 0);
    for (size_t i = 0; i < count; ++i) {
        if (symbols[i].length == 0) {
            ++literal_counts[symbols[i].value];
        } else {
            ++literal_counts[static_cast<size_t>(257 + length_code(symbols[i].length))];
            ++distance_counts[static_cast<size_t>(distance_code(symbols[i].value))];
        }
    }
    literal_counts[256] = 1;
    // Two distance codes at least, so that every inflater takes the code as complete.
    distance_counts[0] = std::max<uint32_t>(distance_counts[0], 1);
    distance_counts[1] = std::max<uint32_t>(distance_counts[1], 1);
    const std::vector<uint8_t> literal_lengths = code_lengths(literal_counts, 15);
    const std::vector<uint8_t> distance_lengths = code_lengths(distance_counts, 15);
    size_t literals = LITERALS, distances = DISTANCES;
    while (literals > 257 && literal_lengths[literals - 1] == 0) --literals;
    while (distances > 1 && distance_lengths[distances - 1] == 0) --distances;
    std::vector<uint8_t> all(literal_lengths.begin(), literal_lengths.begin() + static_cast<std::ptrdiff_t>(literals));
    all.insert(all.end(), distance_lengths.begin(), distance_lengths.begin() + static_cast<std::ptrdiff_t>(distances));
    const auto runs = run_lengths(all);
    std::vector<uint32_t> length_counts(LENGTH_CODES, 0);
    for (const auto& run : runs) ++length_counts[run.first];
    const std::vector<uint8_t> length_lengths = code_lengths(length_counts, 7);
    size_t stored_lengths = LENGTH_CODES;
    while (stored_lengths > 4 && length_lengths[LENGTH_ORDER[stored_lengths - 1]] == 0) --stored_lengths;

    out.put(last ? 1 : 0, 1);
    out.put(2, 2);  // dynamic Huffman codes
    out.put(static_cast<uint32_t>(literals - 257), 5);
    out.put(static_cast<uint32_t>(distances - 1), 5);
    out.put(static_cast<uint32_t>(stored_lengths - 4), 4);
    for (size_t i = 0; i < stored_lengths; ++i) out.put(length_lengths[LENGTH_ORDER[i]], 3);
    const std::vector<uint32_t> length_codes = canonical_codes(length_lengths);
    for (const auto& [symbol, extra] : runs) {
        out.put(length_codes[symbol], length_lengths[symbol]);
        if (symbol == 16) out.put(extra, 2);
        if (symbol == 17) out.put(extra, 3);
        if (symbol == 18) out.put(extra, 7);
    }
    const std::vector<uint32_t> literal_codes = canonical_codes(literal_lengths);
    const std::vector<uint32_t> distance_codes = canonical_codes(distance_lengths);
    for (size_t i = 0; i < count; ++i) {
        const Symbol& s = symbols[i];
        if (s.length == 0) {
            out.put(literal_codes[s.value], literal_lengths[s.value]);
            continue;
        }
        const auto lc = static_cast<size_t>(length_code(s.length));
        out.put(literal_codes[257 + lc], literal_lengths[257 + lc]);
        out.put(s.length - LENGTH_BASE[lc], LENGTH_EXTRA[lc]);
        const auto dc = static_cast<size_t>(distance_code(s.value));
        out.put(distance_codes[dc], distance_lengths[dc]);
        out.put(s.value - DISTANCE_BASE[dc], DISTANCE_EXTRA[dc]);
    }
    out.put(literal_codes[256], literal_lengths[256]);
}

uint32_t adler32_of(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < data.size();) {
        const size_t end = std::min(data.size(), i + 5552);  // no overflow before the modulo
        for (; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b << 16 | a;
}

}  // namespace

std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& data, size_t stride) {
    BitWriter out;
    out.bytes = {0x78, 0x9C};  // deflate, 32 KB window, no dictionary
    Matcher matcher{data, stride};
    std::vector<Symbol> symbols;
    symbols.reserve(BLOCK_SYMBOLS);
    if (data.empty()) {
        out.put(1, 1);  // an empty last block with the fixed codes: just its end
        out.put(1, 2);
        out.put(0, 7);
    }
    while (matcher.at < data.size()) {
        next_symbols(matcher, symbols);
        write_block(out, symbols.data(), symbols.size(), matcher.at == data.size());
    }
    out.flush();
    const uint32_t adler = adler32_of(data);
    for (int shift = 24; shift >= 0; shift -= 8) out.bytes.push_back(static_cast<uint8_t>(adler >> shift));
    return std::move(out.bytes);
}
