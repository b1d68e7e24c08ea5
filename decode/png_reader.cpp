// PNG through libpng: every colour type and depth becomes 8-bit RGBA (palettes
// and grey expanded, 16-bit scaled down with rounding, transparency as alpha),
// which is then put over the background. Interlaced files are read whole, the
// others a row at a time. libpng reports errors by longjmp, so the functions
// that call it keep no locals with destructors.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decode/formats.h"

struct PngState {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> rgba;  // one row, or the whole picture when interlaced
    bool interlaced = false;
    char message[200] = {};
};

void free_png(PngState* state) {
    if (state == nullptr) return;
    if (state->png != nullptr) png_destroy_read_struct(&state->png, &state->info, nullptr);
    if (state->file != nullptr) std::fclose(state->file);
    delete state;
}

namespace {

constexpr size_t MAX_INTERLACED_BYTES = size_t{1} << 28;

void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Header and transforms; 0 on success, else the longjmp's value.
int read_png_header(PngState& s, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(s.png))) return 1;
    png_init_io(s.png, s.file);
    png_set_user_limits(s.png, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
    png_read_info(s.png, s.info);
    width = png_get_image_width(s.png, s.info);
    height = png_get_image_height(s.png, s.info);
    png_set_expand(s.png);
    png_set_scale_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    s.interlaced = png_set_interlace_handling(s.png) > 1;
    png_read_update_info(s.png, s.info);
    return png_get_rowbytes(s.png, s.info) == 4 * static_cast<size_t>(width) ? 0 : 2;
}

int read_png_whole(PngState& s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png))) return 1;
    png_read_image(s.png, rows);
    return 0;
}

int read_png_next(PngState& s) {
    if (setjmp(png_jmpbuf(s.png))) return 1;
    png_read_row(s.png, s.rgba.data(), nullptr);
    return 0;
}

bool load_interlaced(PictureReader& reader) {
    PngState& s = *reader.png;
    const size_t row_bytes = 4 * static_cast<size_t>(reader.width);
    if (row_bytes * static_cast<size_t>(reader.height) > MAX_INTERLACED_BYTES) {
        reader.error = "interlaced PNG too large to read";
        return false;
    }
    s.rgba.resize(row_bytes * static_cast<size_t>(reader.height));
    std::vector<png_bytep> rows(static_cast<size_t>(reader.height));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = s.rgba.data() + y * row_bytes;
    if (read_png_whole(s, rows.data()) != 0) {
        reader.error = std::string("damaged PNG: ") + s.message;
        return false;
    }
    return true;
}

}  // namespace

bool open_png(const std::string& path, PictureReader& reader) {
    reader.png = {new PngState, free_png};
    PngState& s = *reader.png;
    s.file = std::fopen(path.c_str(), "rb");
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_png_error, on_png_warning);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.file == nullptr || s.info == nullptr) {
        reader.error = "cannot read";
        return false;
    }
    png_uint_32 width = 0, height = 0;
    const int status = read_png_header(s, width, height);
    if (status != 0) {
        reader.error = status == 1 ? std::string("damaged PNG: ") + s.message : "PNG of an unexpected layout";
        return false;
    }
    reader.width = static_cast<int32_t>(width);
    reader.height = static_cast<int32_t>(height);
    if (s.interlaced) return load_interlaced(reader);
    s.rgba.resize(4 * static_cast<size_t>(width));
    return true;
}

bool read_png_row(PictureReader& reader, std::span<uint8_t> rgb) {
    PngState& s = *reader.png;
    const uint8_t* rgba = s.rgba.data();
    if (s.interlaced) {
        rgba += 4 * static_cast<size_t>(reader.width) * static_cast<size_t>(reader.next_row);
    } else if (read_png_next(s) != 0) {
        reader.error = std::string("damaged PNG: ") + s.message;
        return false;
    }
    const Background& b = reader.background;
    for (size_t x = 0; x < static_cast<size_t>(reader.width); ++x) {
        const uint8_t alpha = rgba[4 * x + 3];
        rgb[3 * x] = over_background(rgba[4 * x], alpha, b.red);
        rgb[3 * x + 1] = over_background(rgba[4 * x + 1], alpha, b.green);
        rgb[3 * x + 2] = over_background(rgba[4 * x + 2], alpha, b.blue);
    }
    return true;
}
