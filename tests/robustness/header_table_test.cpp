// Hostile headers: small seed pictures with one or two header fields set to
// values at and beyond the limits, and cut at every header boundary, through all
// three programs. Every run must keep the rules of verdict.h; where the ending
// is fixed (a refusal, a limit), the table says which.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>

#include "robustness/hostile.h"

namespace {

Bytes pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

enum class Seed { Plain4x3, Padded5x2, V5_4x2 };

Bytes seed_bytes(Seed seed) {
    switch (seed) {
        case Seed::Plain4x3: return make_bmp(4, 3, pattern(4 * 3 * 3));
        case Seed::Padded5x2: return make_bmp(5, 2, pattern(5 * 2 * 3));
        case Seed::V5_4x2: return make_bmp_v5(4, 2, pattern(4 * 2 * 3));
    }
    return {};
}

struct Field {
    size_t offset;
    uint32_t value;
    int size;
};

// Expected endings: ANY allows every ending the rules allow, NORMAL is the
// program's normal end, SKIP leaves the program out (its run would write
// gigabytes), anything else is the start of the last line.
constexpr const char* ANY = nullptr;
constexpr const char* SKIP = "skip";
constexpr const char* NORMAL = "";
constexpr const char* NOT_BM = "infile is not a 'BM'";
constexpr const char* NOT_24 = "infile is not a 24-bit BMP";
constexpr const char* NO_PIXELS = "infile has no pixels";
constexpr const char* HIGHER = "infile is higher than 32767 lines";
constexpr const char* WIDER_R1 = "infile is wider than 32767 pixels";
constexpr const char* WIDER_R2 = "infile is wider than 512 pixels";
constexpr const char* OVERFLOW = "Overflow in module";
constexpr const char* SUBSCRIPT = "Subscript out of range in module";

struct HeaderCase {
    const char* name;
    Seed seed;
    std::vector<Field> fields;
    std::array<const char*, 3> expect;  // reduc1, reduc2, rescale
    size_t keep = SIZE_MAX;             // bytes kept of the file
};

constexpr size_t WIDTH = 18, HEIGHT = 22, DATA_OFFSET = 10, INFO_SIZE = 14, BITS = 28, COMPRESSION = 30;

const std::vector<HeaderCase>& header_cases() {
    static const std::vector<HeaderCase> cases = {
        {"signature MB", Seed::Plain4x3, {{0, 0x424D, 2}}, {NOT_BM, NOT_BM, NOT_BM}},
        {"signature bm", Seed::Plain4x3, {{0, 0x6D62, 2}}, {NOT_BM, NOT_BM, NOT_BM}},
        {"signature B and zero", Seed::Plain4x3, {{0, 0x0042, 2}}, {NOT_BM, NOT_BM, NOT_BM}},

        {"width 0", Seed::Plain4x3, {{WIDTH, 0, 4}}, {NO_PIXELS, NO_PIXELS, SUBSCRIPT}},
        {"width 1", Seed::Plain4x3, {{WIDTH, 1, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"width -1", Seed::Plain4x3, {{WIDTH, 0xFFFFFFFF, 4}}, {NO_PIXELS, NO_PIXELS, SUBSCRIPT}},
        {"width 2^31-1", Seed::Plain4x3, {{WIDTH, 0x7FFFFFFF, 4}}, {WIDER_R1, WIDER_R2, OVERFLOW}},
        {"width -2^31", Seed::Plain4x3, {{WIDTH, 0x80000000, 4}}, {NO_PIXELS, NO_PIXELS, ANY}},
        {"width 512", Seed::Plain4x3, {{WIDTH, 512, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"width 513", Seed::Plain4x3, {{WIDTH, 513, 4}}, {NORMAL, WIDER_R2, NORMAL}},
        {"width 10921", Seed::Plain4x3, {{WIDTH, 10921, 4}}, {NORMAL, WIDER_R2, NORMAL}},
        {"width 10922", Seed::Plain4x3, {{WIDTH, 10922, 4}}, {NORMAL, WIDER_R2, OVERFLOW}},
        {"width 32767", Seed::Plain4x3, {{WIDTH, 32767, 4}}, {NORMAL, WIDER_R2, OVERFLOW}},
        {"width 32768", Seed::Plain4x3, {{WIDTH, 32768, 4}}, {WIDER_R1, WIDER_R2, OVERFLOW}},

        {"height 0", Seed::Plain4x3, {{HEIGHT, 0, 4}}, {NO_PIXELS, NO_PIXELS, SUBSCRIPT}},
        {"height 1", Seed::Plain4x3, {{HEIGHT, 1, 4}}, {NORMAL, NORMAL, NORMAL}},
        // A negative height is a top-down picture of that many lines.
        {"height -1 (top-down)", Seed::Plain4x3, {{HEIGHT, 0xFFFFFFFF, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"height -3 (top-down)", Seed::Plain4x3, {{HEIGHT, 0xFFFFFFFD, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"height -32768", Seed::Plain4x3, {{HEIGHT, 0xFFFF8000, 4}}, {HIGHER, HIGHER, ANY}},
        {"height 2^31-1", Seed::Plain4x3, {{HEIGHT, 0x7FFFFFFF, 4}}, {HIGHER, HIGHER, ANY}},
        {"height -2^31", Seed::Plain4x3, {{HEIGHT, 0x80000000, 4}}, {HIGHER, HIGHER, ANY}},
        {"height 513", Seed::Plain4x3, {{HEIGHT, 513, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"height 10922", Seed::Plain4x3, {{HEIGHT, 10922, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"height 32767", Seed::Plain4x3, {{HEIGHT, 32767, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"height 32768", Seed::Plain4x3, {{HEIGHT, 32768, 4}}, {HIGHER, HIGHER, ANY}},

        // Both at once, only where each program refuses or ends quickly.
        {"512 x 424, pixels missing", Seed::Plain4x3, {{WIDTH, 512, 4}, {HEIGHT, 424, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"32768 x 32768", Seed::Plain4x3, {{WIDTH, 32768, 4}, {HEIGHT, 32768, 4}}, {WIDER_R1, WIDER_R2, OVERFLOW}},
        {"10922 x 32767", Seed::Plain4x3, {{WIDTH, 10922, 4}, {HEIGHT, 32767, 4}}, {SKIP, WIDER_R2, OVERFLOW}},
        {"2^31-1 x 2^31-1", Seed::Plain4x3, {{WIDTH, 0x7FFFFFFF, 4}, {HEIGHT, 0x7FFFFFFF, 4}},
         {WIDER_R1, WIDER_R2, OVERFLOW}},
        {"-1 x -1", Seed::Plain4x3, {{WIDTH, 0xFFFFFFFF, 4}, {HEIGHT, 0xFFFFFFFF, 4}}, {NO_PIXELS, NO_PIXELS, SUBSCRIPT}},
        {"padded 5 x 2 at width 513", Seed::Padded5x2, {{WIDTH, 513, 4}}, {NORMAL, WIDER_R2, NORMAL}},

        {"data offset 0", Seed::Plain4x3, {{DATA_OFFSET, 0, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"data offset 53", Seed::Plain4x3, {{DATA_OFFSET, 53, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"data offset 54", Seed::Plain4x3, {{DATA_OFFSET, 54, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"data offset 138", Seed::Plain4x3, {{DATA_OFFSET, 138, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"data offset past the end", Seed::Plain4x3, {{DATA_OFFSET, 5000, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"data offset 2^31-1", Seed::Plain4x3, {{DATA_OFFSET, 0x7FFFFFFF, 4}}, {ANY, ANY, ANY}},
        // The offset and the info header size are signed: beyond 2^31 they are negative.
        {"data offset 2^31", Seed::Plain4x3, {{DATA_OFFSET, 0x80000000, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"data offset 2^32-16", Seed::Plain4x3, {{DATA_OFFSET, 0xFFFFFFF0, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"data offset 2^32-1", Seed::Plain4x3, {{DATA_OFFSET, 0xFFFFFFFF, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"V5 header", Seed::V5_4x2, {}, {NORMAL, NORMAL, NORMAL}},
        {"V5 header, data offset 54", Seed::V5_4x2, {{DATA_OFFSET, 54, 4}}, {NORMAL, NORMAL, NORMAL}},

        {"bits per pixel 0", Seed::Plain4x3, {{BITS, 0, 2}}, {NOT_24, NOT_24, NOT_24}},
        {"bits per pixel 1", Seed::Plain4x3, {{BITS, 1, 2}}, {NOT_24, NOT_24, NOT_24}},
        {"bits per pixel 32", Seed::Plain4x3, {{BITS, 32, 2}}, {NOT_24, NOT_24, NOT_24}},
        {"bits per pixel 24 + 256", Seed::Plain4x3, {{BITS, 24 + 256, 2}}, {NOT_24, NOT_24, NOT_24}},
        {"compression 1", Seed::Plain4x3, {{COMPRESSION, 1, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"compression 2^32-1", Seed::Plain4x3, {{COMPRESSION, 0xFFFFFFFF, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"info header 12", Seed::Plain4x3, {{INFO_SIZE, 12, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"info header 39", Seed::Plain4x3, {{INFO_SIZE, 39, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"info header 124", Seed::Plain4x3, {{INFO_SIZE, 124, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"info header 2^31", Seed::Plain4x3, {{INFO_SIZE, 0x80000000, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"info header 2^32-1", Seed::Plain4x3, {{INFO_SIZE, 0xFFFFFFFF, 4}}, {NOT_24, NOT_24, NOT_24}},
        {"size fields 0", Seed::Plain4x3, {{2, 0, 4}, {34, 0, 4}}, {NORMAL, NORMAL, NORMAL}},
        {"size fields 2^32-1", Seed::Plain4x3, {{2, 0xFFFFFFFF, 4}, {34, 0xFFFFFFFF, 4}}, {NORMAL, NORMAL, NORMAL}},

        {"V5 cut before its pixels", Seed::V5_4x2, {}, {NORMAL, NORMAL, NORMAL}, 100},
        {"padded, last byte cut", Seed::Padded5x2, {}, {NORMAL, NORMAL, NORMAL}, 54 + 2 * 16 - 1},
    };
    return cases;
}

Bytes build(const HeaderCase& c) {
    Bytes bytes = seed_bytes(c.seed);
    for (const Field& field : c.fields) put_le(bytes, field.offset, field.value, field.size);
    if (c.keep < bytes.size()) bytes.resize(c.keep);
    return bytes;
}

constexpr std::array<Program, 3> PROGRAMS = {Program::Reduc1, Program::Reduc2, Program::Rescale};

void expect_run(Program program, const Bytes& input, const char* expected, const std::string& name) {
    if (expected == SKIP) return;
    SCOPED_TRACE(std::string(program_name(program)) + ", " + name);
    const HostileRun result = run_hostile(program, input);
    EXPECT_EQ(result.problem, "") << result.run.output.substr(0, 2000);
    if (expected == ANY) return;
    if (*expected == '\0') {
        EXPECT_EQ(result.ending, Ending::Normal) << result.last_line;
    } else {
        EXPECT_EQ(result.last_line.rfind(expected, 0), 0u) << result.last_line;
    }
}

void run_header_cases(size_t p) {
    for (const HeaderCase& c : header_cases()) expect_run(PROGRAMS[p], build(c), c.expect[p], c.name);
}

// One test per program, so that they can run side by side.
TEST(HostileHeaders, FieldValuesThroughReduc1) { run_header_cases(0); }
TEST(HostileHeaders, FieldValuesThroughReduc2) { run_header_cases(1); }
TEST(HostileHeaders, FieldValuesThroughRescale) { run_header_cases(2); }

// Cut at every field boundary of the header and just behind it. Bytes past the
// end read as zero: up to the bits-per-pixel field the format test refuses; the
// low byte of that field alone already reads as 24, and from there on the
// missing bytes are zeros the programs may use.
TEST(HostileHeaders, CutAtEveryHeaderBoundary) {
    const Bytes whole = seed_bytes(Seed::Plain4x3);
    for (size_t keep : {0, 1, 2, 3, 6, 10, 14, 18, 22, 26, 28, 29, 30, 34, 38, 42, 46, 50, 53, 54, 55}) {
        const Bytes input(whole.begin(), whole.begin() + static_cast<long>(keep));
        const char* expected = keep < 2 ? NOT_BM : keep < 29 ? NOT_24 : NORMAL;
        for (Program program : PROGRAMS) expect_run(program, input, expected, "cut at " + std::to_string(keep));
    }
}

// The converter's palette work on the most colours a line can hold: every one of
// the 512 nine-bit colours on every line, in a different order on each line.
TEST(HostileHeaders, EveryColourOnEveryLine) {
    constexpr int width = 512, height = 6;
    Bytes pixels(3 * width * height);
    for (int line = 0; line < height; ++line) {
        for (int x = 0; x < width; ++x) {
            const int colour = (x * (2 * line + 1) + 97 * line) % 512;
            uint8_t* pixel = &pixels[static_cast<size_t>(3 * (line * width + x))];
            pixel[0] = static_cast<uint8_t>((colour >> 6 & 7) * 32);
            pixel[1] = static_cast<uint8_t>((colour >> 3 & 7) * 32);
            pixel[2] = static_cast<uint8_t>((colour & 7) * 32);
        }
    }
    const Bytes input = make_bmp(width, height, pixels);
    for (Program program : PROGRAMS) expect_run(program, input, NORMAL, "every colour");
}

}  // namespace
