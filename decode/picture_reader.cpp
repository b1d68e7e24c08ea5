// Format detection, dispatch to the format's reader, and the EXIF orientations.
#include "decode/picture_reader.h"

#include <cstdio>
#include <cstring>

#include "decode/formats.h"
#include "decode/picture_input.h"

PictureFormat sniff_format(std::span<const uint8_t> head) {
    static constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() >= 8 && std::memcmp(head.data(), PNG_SIGNATURE, 8) == 0) return PictureFormat::Png;
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PictureFormat::Jpeg;
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

namespace {

bool starts_with(std::span<const uint8_t> head, size_t at, const char* text) {
    const size_t length = std::strlen(text);
    return head.size() >= at + length && std::memcmp(head.data() + at, text, length) == 0;
}

std::string describe_start(std::span<const uint8_t> head) {
    if (head.empty()) return "an empty file";
    std::string text = "starts with";
    char hex[4];
    for (size_t i = 0; i < head.size() && i < 4; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", head[i]);
        text += hex;
    }
    return text;
}

// What the name promises: "a JPEG file" for holiday.jpg, else any of the three.
std::string expected_kind(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return "a JPEG file";
    if (extension == "png") return "a PNG file";
    if (extension == "bmp" || extension == "dib") return "a BMP file";
    return "a PNG, JPEG or BMP file";
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

Status open_format(PictureReader& reader) {
    switch (reader.format) {
        case PictureFormat::Png: return open_png(reader);
        case PictureFormat::Jpeg: return open_jpeg(reader);
        case PictureFormat::Bmp: return open_bmp(reader);
        case PictureFormat::Unknown: break;
    }
    return Failure{reader.path, "no picture format"};
}

}  // namespace

std::string foreign_format(std::span<const uint8_t> head) {
    // The ISO media files (HEIC, AVIF) say their brand after "ftyp".
    static constexpr const char* HEIF_BRANDS[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    if (starts_with(head, 0, "GIF87a") || starts_with(head, 0, "GIF89a")) return "a GIF picture";
    if (starts_with(head, 0, "RIFF") && starts_with(head, 8, "WEBP")) return "a WebP picture";
    if (starts_with(head, 0, "II*") || starts_with(head, 0, "MM")) {
        if (head.size() >= 4 && ((head[0] == 'I' && head[2] == 42 && head[3] == 0) || (head[0] == 'M' && head[2] == 0 && head[3] == 42)))
            return "a TIFF picture";
    }
    if (starts_with(head, 4, "ftypavif") || starts_with(head, 4, "ftypavis")) return "an AVIF picture";
    for (const char* brand : HEIF_BRANDS)
        if (starts_with(head, 4, "ftyp") && starts_with(head, 8, brand)) return "a HEIC picture";
    if (starts_with(head, 0, "qoif")) return "a QOI picture";
    if (starts_with(head, 0, "8BPS")) return "a Photoshop (PSD) picture";
    return "";
}

std::string size_refusal(const PictureReader& reader, uint64_t width, uint64_t height) {
    const PictureLimits& limits = reader.limits;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) return "a picture of " + size + " has no pixels";
    const auto max_width = static_cast<uint64_t>(limits.max_width), max_height = static_cast<uint64_t>(limits.max_height);
    if (width > max_width && height > max_height)
        return size + " is larger than " + limits.program + " takes (at most " + std::to_string(max_width) + " x " +
               std::to_string(max_height) + ")";
    if (width > max_width)
        return size + " is wider than " + limits.program + " takes (at most " + std::to_string(max_width) + ")";
    if (height > max_height)
        return size + " is taller than " + limits.program + " takes (at most " + std::to_string(max_height) + ")";
    return "";
}

std::string whole_refusal(const PictureReader& reader, const std::string& what, uint64_t bytes) {
    if (bytes <= MAX_WHOLE_PICTURE_BYTES) return "";
    return what + " of " + std::to_string(reader.width) + " x " + std::to_string(reader.height) + " needs " +
           megabytes(bytes) + " to decode, more than " + reader.limits.program + " gives one picture (" +
           megabytes(MAX_WHOLE_PICTURE_BYTES) + ")";
}

Status open_picture(const std::string& path, Background background, PictureReader& reader) {
    reader.background = background;
    reader.path = path;
    reader.input = {new PictureInput, free_input};
    if (Status opened = open_input(path, *reader.input); !opened.ok()) return opened;
    const std::span<const uint8_t> head = input_head(*reader.input);
    reader.format = sniff_format(head);
    if (reader.format != PictureFormat::Unknown) return open_format(reader);
    if (std::string foreign = foreign_format(head); !foreign.empty())
        return Failure{path, foreign + ": " + reader.limits.program + " reads PNG, JPEG and BMP"};
    return Failure{path, "not " + expected_kind(path) + " (" + describe_start(head) + ")"};
}

Status read_picture_row(PictureReader& reader, std::span<uint8_t> rgb) {
    if (reader.next_row >= reader.height || rgb.size() != 3 * static_cast<size_t>(reader.width))
        return Failure{reader.path, "read past the last row"};
    Status read = Failure{reader.path, "no picture open"};
    switch (reader.format) {
        case PictureFormat::Png: read = read_png_row(reader, rgb); break;
        case PictureFormat::Jpeg: read = read_jpeg_row(reader, rgb); break;
        case PictureFormat::Bmp: read = read_bmp_row(reader, rgb); break;
        case PictureFormat::Unknown: break;
    }
    if (read.ok()) ++reader.next_row;
    return read;
}

Result<RgbImage> decode_picture(const std::string& path, Background background, const PictureLimits& limits) {
    PictureReader reader;
    reader.limits = limits;
    if (Status opened = open_picture(path, background, reader); !opened.ok()) return opened.failure();
    RgbImage stored;
    stored.width = reader.width;
    stored.height = reader.height;
    stored.pixels.resize(3 * static_cast<size_t>(reader.width) * static_cast<size_t>(reader.height));
    const size_t row_bytes = 3 * static_cast<size_t>(reader.width);
    for (int32_t y = 0; y < reader.height; ++y)
        if (Status read = read_picture_row(reader, std::span<uint8_t>(stored.pixels).subspan(y * row_bytes, row_bytes)); !read.ok())
            return read.failure();
    return upright_image(stored, reader.orientation);
}

bool orientation_swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

StoredPoint stored_point(int orientation, int32_t x, int32_t y, int32_t w, int32_t h) {
    switch (orientation) {
        case 2: return {w - 1 - x, y};          // mirrored left to right
        case 3: return {w - 1 - x, h - 1 - y};  // turned half round
        case 4: return {x, h - 1 - y};          // mirrored top to bottom
        case 5: return {y, x};                  // transposed
        case 6: return {y, h - 1 - x};          // to be turned clockwise
        case 7: return {w - 1 - y, h - 1 - x};  // transversed
        case 8: return {w - 1 - y, x};          // to be turned anticlockwise
        default: return {x, y};
    }
}

RgbImage upright_image(const RgbImage& stored, int orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    RgbImage image;
    const bool swap = orientation_swaps_sides(orientation);
    image.width = swap ? stored.height : stored.width;
    image.height = swap ? stored.width : stored.height;
    image.pixels.resize(stored.pixels.size());
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const StoredPoint from = stored_point(orientation, x, y, stored.width, stored.height);
            const size_t source = rgb_index(stored, from.x, from.y);
            const size_t target = rgb_index(image, x, y);
            for (int c = 0; c < 3; ++c) image.pixels[target + c] = stored.pixels[source + c];
        }
    return image;
}
