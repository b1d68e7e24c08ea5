// Test picture files (see picture_files.h).
#include "decode/picture_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>

namespace {

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void on_png_flush(png_structp) {}

}  // namespace

Bytes png_file(const PngPicture& fields) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
    png_set_write_fn(png, &out, on_png_write, on_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(fields.width), static_cast<png_uint_32>(fields.height), fields.bit_depth,
                 fields.colour_type, fields.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& c : fields.palette) palette.push_back({c[0], c[1], c[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!fields.icc.empty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, fields.icc.data(), static_cast<png_uint_32>(fields.icc.size()));
    if (!fields.transparency.empty())
        png_set_tRNS(png, info, fields.transparency.data(), static_cast<int>(fields.transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t row_bytes = fields.samples.size() / static_cast<size_t>(fields.height);
    std::vector<png_bytep> rows;
    Bytes samples = fields.samples;
    for (int y = 0; y < fields.height; ++y) rows.push_back(samples.data() + static_cast<size_t>(y) * row_bytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

void put_chunk(Bytes& file, const char* type, const Bytes& data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    file.insert(file.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
}

}  // namespace

Bytes png_header_file(uint32_t width, uint32_t height, int colour_type, int bit_depth, bool interlaced) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(value >> shift));
    header.insert(header.end(), {static_cast<uint8_t>(bit_depth), static_cast<uint8_t>(colour_type), 0, 0,
                                 static_cast<uint8_t>(interlaced ? 1 : 0)});
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", {});
    put_chunk(file, "IEND", {});
    return file;
}

Bytes with_jpeg_size(Bytes jpeg, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<uint8_t>(height);
            jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    throw std::runtime_error("no start of frame");
}

Bytes jpeg_file(const RgbImage& picture, bool grey, int orientation) {
    JpegOptions options;
    options.grey = grey;
    options.orientation = orientation;
    return jpeg_file(picture, options);
}

Bytes jpeg_file(const RgbImage& picture, const JpegOptions& options) {
    const bool grey = options.grey;
    const int orientation = options.orientation;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    if (!options.icc.empty()) jpeg_write_icc_profile(&info, options.icc.data(), static_cast<unsigned>(options.icc.size()));
    if (orientation >= 1 && orientation <= 8) {
        // "Exif\0\0", little-endian TIFF header, one directory of one entry.
        Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                      0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    const size_t width = static_cast<size_t>(picture.width);
    Bytes row(3 * width);
    while (info.next_scanline < info.image_height) {
        const size_t y = info.next_scanline;
        for (size_t x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c) row[3 * x + c] = picture.pixels[3 * (y * width + x) + c];
        if (grey)
            for (size_t x = 0; x < width; ++x) row[x] = row[3 * x];
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes bmp_file(const BmpPicture& fields) {
    const bool os2_v1 = fields.info_size == 12;
    const size_t entry = os2_v1 ? 3 : 4;
    const bool masks_after = !fields.masks.empty() && fields.info_size < 52;
    const size_t masks_bytes = masks_after ? 4 * fields.masks.size() : 0;
    const size_t offset = 14 + fields.info_size + masks_bytes + entry * fields.palette.size();
    Bytes file(offset, 0);
    file[0] = 'B';
    file[1] = 'M';
    put_le(file, 10, static_cast<uint32_t>(offset), 4);
    put_le(file, 14, fields.info_size, 4);
    if (os2_v1) {
        put_le(file, 18, static_cast<uint32_t>(fields.width), 2);
        put_le(file, 20, static_cast<uint32_t>(fields.height), 2);
        put_le(file, 22, 1, 2);
        put_le(file, 24, fields.bits, 2);
    } else {
        put_le(file, 18, static_cast<uint32_t>(fields.width), 4);
        put_le(file, 22, static_cast<uint32_t>(fields.height), 4);
        put_le(file, 26, 1, 2);
        put_le(file, 28, fields.bits, 2);
        put_le(file, 30, fields.compression, 4);
        put_le(file, 46, static_cast<uint32_t>(fields.palette.size()), 4);
    }
    for (size_t i = 0; i < fields.masks.size(); ++i) put_le(file, 54 + 4 * i, fields.masks[i], 4);
    const size_t palette_at = 14 + fields.info_size + masks_bytes;
    for (size_t i = 0; i < fields.palette.size(); ++i) {
        file[palette_at + entry * i] = fields.palette[i][2];
        file[palette_at + entry * i + 1] = fields.palette[i][1];
        file[palette_at + entry * i + 2] = fields.palette[i][0];
    }
    file.insert(file.end(), fields.pixels.begin(), fields.pixels.end());
    put_le(file, 2, static_cast<uint32_t>(file.size()), 4);
    return file;
}

Bytes packed_rows(const std::vector<std::vector<uint8_t>>& indices, int bits, bool top_down) {
    Bytes out;
    const size_t height = indices.size();
    for (size_t k = 0; k < height; ++k) {
        const auto& row = indices[top_down ? k : height - 1 - k];
        Bytes packed((row.size() * static_cast<size_t>(bits) + 31) / 32 * 4, 0);
        for (size_t x = 0; x < row.size(); ++x) {
            const size_t bit = x * static_cast<size_t>(bits);
            packed[bit / 8] = static_cast<uint8_t>(packed[bit / 8] | row[x] << (8 - bits - static_cast<int>(bit % 8)));
        }
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}
