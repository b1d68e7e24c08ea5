// PNG through libpng: every colour type and depth becomes 8-bit RGBA (palettes
// and grey expanded, 16-bit scaled down with rounding, transparency as alpha),
// which is turned into sRGB by an embedded ICC profile (iCCP) and then put over
// the background. Interlaced files are read whole (within the bound of
// picture_reader.h), the others a row at a time; a chunk may take at most
// MAX_CHUNK_BYTES. libpng reports errors by longjmp, so the functions that call
// it keep no locals with destructors.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decode/formats.h"
#include "decode/picture_input.h"

struct PngState {
    PictureInput* input = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> rgba;  // one row, or the whole picture when interlaced
    bool interlaced = false;
    char message[200] = {};
};

void free_png(PngState* state) {
    if (state == nullptr) return;
    if (state->png != nullptr) png_destroy_read_struct(&state->png, &state->info, nullptr);
    delete state;
}

namespace {

constexpr png_alloc_size_t MAX_CHUNK_BYTES = 8u << 20;
constexpr png_uint_32 MAX_ANCILLARY_CHUNKS = 1000;

void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_read(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (input_read(*state->input, data, length) != length)
        png_error(png, state->input->failed ? "read error" : "file cut short");
}

// The header, up to the first pixel data; 0 on success, else the longjmp's value.
int read_png_info(PngState& s, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(s.png))) return 1;
    png_set_read_fn(s.png, &s, on_png_read);
    // The sizes are the caller's to refuse in its own words, before any row exists.
    png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(s.png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(s.png, MAX_ANCILLARY_CHUNKS);
    png_read_info(s.png, s.info);
    width = png_get_image_width(s.png, s.info);
    height = png_get_image_height(s.png, s.info);
    return 0;
}

// The transforms to 8-bit RGBA; 0 on success, 2 for a layout they do not give.
int start_png_rows(PngState& s, png_uint_32 width) {
    if (setjmp(png_jmpbuf(s.png))) return 1;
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

Status load_interlaced(PictureReader& reader) {
    PngState& s = *reader.png;
    const size_t row_bytes = 4 * static_cast<size_t>(reader.width);
    if (std::string refusal = whole_refusal(reader, "an interlaced PNG", row_bytes * static_cast<size_t>(reader.height));
        !refusal.empty())
        return Failure{reader.path, refusal};
    s.rgba.resize(row_bytes * static_cast<size_t>(reader.height));
    std::vector<png_bytep> rows(static_cast<size_t>(reader.height));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = s.rgba.data() + y * row_bytes;
    if (read_png_whole(s, rows.data()) != 0) return Failure{reader.path, std::string("damaged PNG: ") + s.message};
    return {};
}

// The embedded profile, if any: before the rows, as libpng keeps it in `info`.
void take_profile(PictureReader& reader) {
    PngState& s = *reader.png;
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &length) == PNG_INFO_iCCP)
        use_colour_profile(reader, std::span<const uint8_t>(profile, length), true);
}

}  // namespace

Status open_png(PictureReader& reader) {
    reader.png = {new PngState, free_png};
    PngState& s = *reader.png;
    s.input = reader.input.get();
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_png_error, on_png_warning);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) return Failure{reader.path, "out of memory"};
    png_uint_32 width = 0, height = 0;
    if (read_png_info(s, width, height) != 0) return Failure{reader.path, std::string("damaged PNG: ") + s.message};
    if (std::string refusal = size_refusal(reader, width, height); !refusal.empty()) return Failure{reader.path, refusal};
    reader.width = static_cast<int32_t>(width);
    reader.height = static_cast<int32_t>(height);
    take_profile(reader);
    const int status = start_png_rows(s, width);
    if (status != 0)
        return Failure{reader.path, status == 1 ? std::string("damaged PNG: ") + s.message : "PNG of an unexpected layout"};
    if (s.interlaced) return load_interlaced(reader);
    s.rgba.resize(4 * static_cast<size_t>(width));
    return {};
}

Status read_png_row(PictureReader& reader, std::span<uint8_t> rgb) {
    PngState& s = *reader.png;
    uint8_t* rgba = s.rgba.data();
    if (s.interlaced) {
        rgba += 4 * static_cast<size_t>(reader.width) * static_cast<size_t>(reader.next_row);
    } else if (read_png_next(s) != 0) {
        return Failure{reader.path, std::string("damaged PNG: ") + s.message};
    }
    apply_colour_profile(reader, rgba, static_cast<size_t>(reader.width));
    const Background& b = reader.background;
    for (size_t x = 0; x < static_cast<size_t>(reader.width); ++x) {
        const uint8_t alpha = rgba[4 * x + 3];
        rgb[3 * x] = over_background(rgba[4 * x], alpha, b.red);
        rgb[3 * x + 1] = over_background(rgba[4 * x + 1], alpha, b.green);
        rgb[3 * x + 2] = over_background(rgba[4 * x + 2], alpha, b.blue);
    }
    return {};
}
