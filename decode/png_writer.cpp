// The PNG writer through libpng, into memory. libpng reports errors by longjmp,
// so the function that calls it keeps no locals with destructors.
#include "decode/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

namespace {

// Serves as both libpng's write target and its error pointer, so the callbacks share one object;
// `file` is borrowed from encode_png, and `message` stays empty unless on_error has run.
struct PngSink {
    std::vector<uint8_t>* file = nullptr;
    char message[200] = {};
};

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->file->insert(sink->file->end(), data, data + length);
}

void on_flush(png_structp) {}

// Must not return to libpng, so after keeping the text (cut to 199 characters) it jumps to the
// setjmp in write_rows.
void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

int write_rows(png_structp png, png_infop info, const RgbImage& image, const PngNotes& notes, PngSink& sink) {
    // An error in any call below comes back here and returns 1; the vector and sink belong to
    // encode_png's frame, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png))) return 1;
    png_set_write_fn(png, &sink, on_write, on_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Run-length matching only: the pictures here have few colours a line, and
    // the full search costs more time than the whole conversion for 20% less size.
    png_set_compression_strategy(png, Z_RLE);
    // With the unit unknown, the two numbers give only the pixel's shape; a zero in either leaves
    // the chunk out.
    if (notes.aspect_x > 0 && notes.aspect_y > 0)
        png_set_pHYs(png, info, notes.aspect_x, notes.aspect_y, PNG_RESOLUTION_UNKNOWN);
    png_text text{};
    if (!notes.software.empty()) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Software");
        text.text = const_cast<char*>(notes.software.c_str());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Rows are packed without padding: at width 256 a row takes 768 bytes and row 2 starts at byte
    // 1536.
    const size_t row_bytes = 3 * static_cast<size_t>(image.width);
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * row_bytes);
    png_write_end(png, info);
    return 0;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbImage& image, const PngNotes& notes) {
    // Keeps every row pointer in write_rows inside the buffer: a 2 x 2 picture must hold exactly
    // 12 bytes. The signs are tested before the casts to size_t.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != 3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return Failure{"", "no picture to write"};
    std::vector<uint8_t> file;
    PngSink sink{&file};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && write_rows(png, info, image, notes, sink) == 0;
    // Reached after success and failure alike, since write_rows catches the jump.
    if (png != nullptr) png_destroy_write_struct(&png, &info);
    if (!written) return Failure{"", sink.message[0] ? sink.message : "cannot make a PNG"};
    return file;
}
