// The orientation tag (0x0112) of an EXIF block: "Exif\0\0", then a TIFF header
// (byte order "II" or "MM", 42, offset of the first directory) and directory
// entries of 12 bytes (tag, type, count, value). Every offset is checked
// against the block, which a file can make say anything.
#include <cstring>

#include "decode/formats.h"

namespace {

struct TiffBytes {
    std::span<const uint8_t> bytes;
    bool big_endian = false;

    bool has(size_t offset, size_t count) const { return offset <= bytes.size() && count <= bytes.size() - offset; }
    uint32_t get(size_t offset, int count) const {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const uint32_t byte = bytes[offset + static_cast<size_t>(big_endian ? i : count - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    }
};

constexpr uint16_t ORIENTATION_TAG = 0x0112;
constexpr uint16_t SHORT_TYPE = 3;

}  // namespace

int exif_orientation(std::span<const uint8_t> app1) {
    if (app1.size() < 6 || std::memcmp(app1.data(), "Exif\0\0", 6) != 0) return 1;
    TiffBytes tiff{app1.subspan(6)};
    if (!tiff.has(0, 8)) return 1;
    if (tiff.bytes[0] == 'M' && tiff.bytes[1] == 'M') {
        tiff.big_endian = true;
    } else if (tiff.bytes[0] != 'I' || tiff.bytes[1] != 'I') {
        return 1;
    }
    if (tiff.get(2, 2) != 42) return 1;
    const size_t directory = tiff.get(4, 4);
    if (!tiff.has(directory, 2)) return 1;
    const size_t entries = tiff.get(directory, 2);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (!tiff.has(entry, 12)) return 1;
        if (tiff.get(entry, 2) != ORIENTATION_TAG || tiff.get(entry + 2, 2) != SHORT_TYPE) continue;
        const uint32_t value = tiff.get(entry + 8, 2);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}
