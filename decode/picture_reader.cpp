// Format detection, dispatch to the format's reader, and the EXIF orientations.
#include "decode/picture_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "decode/formats.h"

PictureFormat sniff_format(std::span<const uint8_t> head) {
    static constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() >= 8 && std::memcmp(head.data(), PNG_SIGNATURE, 8) == 0) return PictureFormat::Png;
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PictureFormat::Jpeg;
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

namespace {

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

}  // namespace

bool open_picture(const std::string& path, Background background, PictureReader& reader) {
    reader.background = background;
    uint8_t head[8] = {};
    size_t got = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        const int read_error = std::ferror(file) ? errno : 0;
        std::fclose(file);
        if (read_error != 0) {
            reader.error = std::strerror(read_error);  // a folder, for one
            return false;
        }
    } else {
        reader.error = std::strerror(errno);
        return false;
    }
    reader.format = sniff_format(std::span<const uint8_t>(head, got));
    switch (reader.format) {
        case PictureFormat::Png: return open_png(path, reader);
        case PictureFormat::Jpeg: return open_jpeg(path, reader);
        case PictureFormat::Bmp: return open_bmp(path, reader);
        case PictureFormat::Unknown: break;
    }
    reader.error = "not " + expected_kind(path) + " (" + describe_start(std::span<const uint8_t>(head, got)) + ")";
    return false;
}

bool read_picture_row(PictureReader& reader, std::span<uint8_t> rgb) {
    if (reader.next_row >= reader.height || rgb.size() != 3 * static_cast<size_t>(reader.width)) {
        reader.error = "read past the last row";
        return false;
    }
    bool done = false;
    switch (reader.format) {
        case PictureFormat::Png: done = read_png_row(reader, rgb); break;
        case PictureFormat::Jpeg: done = read_jpeg_row(reader, rgb); break;
        case PictureFormat::Bmp: done = read_bmp_row(reader, rgb); break;
        case PictureFormat::Unknown: reader.error = "no picture open"; break;
    }
    if (done) ++reader.next_row;
    return done;
}

bool decode_picture(const std::string& path, Background background, RgbImage& image, std::string& error) {
    PictureReader reader;
    RgbImage stored;
    bool good = open_picture(path, background, reader);
    if (good) {
        stored.width = reader.width;
        stored.height = reader.height;
        stored.pixels.resize(3 * static_cast<size_t>(reader.width) * static_cast<size_t>(reader.height));
        const size_t row_bytes = 3 * static_cast<size_t>(reader.width);
        for (int32_t y = 0; good && y < reader.height; ++y)
            good = read_picture_row(reader, std::span<uint8_t>(stored.pixels).subspan(y * row_bytes, row_bytes));
    }
    if (!good) {
        error = reader.error;
        return false;
    }
    image = upright_image(stored, reader.orientation);
    return true;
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
