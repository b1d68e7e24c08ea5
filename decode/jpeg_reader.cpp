// JPEG through libjpeg-turbo, a scanline at a time: grey and colour come out as
// RGB, CMYK (as Adobe writes it, inverted) is turned into RGB here. The EXIF
// orientation is read from the APP1 segment. A warning about corrupt data (a
// file cut short, a bad Huffman code) counts as damage: the picture is refused
// rather than shown with a grey or smeared part. libjpeg reports errors by
// longjmp, so the functions that call it keep no locals with destructors.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <algorithm>
#include <vector>

#include "decode/formats.h"

struct JpegState {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    std::FILE* file = nullptr;
    bool created = false;
    bool cmyk = false;
    int warnings = 0;
    char message[JMSG_LENGTH_MAX] = {};
    std::vector<uint8_t> scanline;
};

void free_jpeg(JpegState* state) {
    if (state == nullptr) return;
    if (state->created) jpeg_destroy_decompress(&state->info);
    if (state->file != nullptr) std::fclose(state->file);
    delete state;
}

namespace {

constexpr long MAX_DECODER_MEMORY = 512L << 20;

JpegState& state_of(j_common_ptr info) { return *static_cast<JpegState*>(info->client_data); }

void on_jpeg_error(j_common_ptr info) {
    JpegState& s = state_of(info);
    info->err->format_message(info, s.message);
    std::longjmp(s.jump, 1);
}

// Warnings that mean lost picture data; others (extra bytes between segments,
// which some cameras write) leave every pixel sound.
bool loses_data(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC;
}

void on_jpeg_message(j_common_ptr info, int level) {
    if (level >= 0 || !loses_data(info->err->msg_code)) return;
    JpegState& s = state_of(info);
    if (s.warnings++ == 0) info->err->format_message(info, s.message);
}

int start_jpeg(JpegState& s) {
    if (setjmp(s.jump)) return 1;
    jpeg_create_decompress(&s.info);
    s.created = true;
    // A progressive file keeps all its coefficients (72 MB for 6000 x 4000);
    // beyond this a header's claim is refused rather than met.
    s.info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    jpeg_stdio_src(&s.info, s.file);
    jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s.info, TRUE);
    s.cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.info.out_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
    s.info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&s.info);
    return 0;
}

int read_scanline(JpegState& s) {
    if (setjmp(s.jump)) return 1;
    JSAMPROW row = s.scanline.data();
    jpeg_read_scanlines(&s.info, &row, 1);
    return 0;
}

int orientation_of(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1)
            if (const int o = exif_orientation(std::span<const uint8_t>(marker->data, marker->data_length)); o != 1)
                return o;
    return 1;
}

}  // namespace

bool open_jpeg(const std::string& path, PictureReader& reader) {
    reader.jpeg = {new JpegState, free_jpeg};
    JpegState& s = *reader.jpeg;
    s.file = std::fopen(path.c_str(), "rb");
    if (s.file == nullptr) {
        reader.error = "cannot read";
        return false;
    }
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = on_jpeg_error;
    s.errors.emit_message = on_jpeg_message;
    s.info.client_data = &s;
    if (start_jpeg(s) != 0) {
        reader.error = std::string("damaged JPEG: ") + s.message;
        return false;
    }
    if (s.info.output_width > static_cast<JDIMENSION>(MAX_PICTURE_SIDE) ||
        s.info.output_height > static_cast<JDIMENSION>(MAX_PICTURE_SIDE)) {
        reader.error = "JPEG larger than 32768 pixels a side";
        return false;
    }
    reader.width = static_cast<int32_t>(s.info.output_width);
    reader.height = static_cast<int32_t>(s.info.output_height);
    reader.orientation = orientation_of(s.info);
    s.scanline.resize(static_cast<size_t>(s.info.output_width) * static_cast<size_t>(s.info.output_components));
    return true;
}

bool read_jpeg_row(PictureReader& reader, std::span<uint8_t> rgb) {
    JpegState& s = *reader.jpeg;
    if (read_scanline(s) != 0 || s.warnings > 0) {
        reader.error = std::string("damaged JPEG: ") + s.message;
        return false;
    }
    const uint8_t* in = s.scanline.data();
    const size_t width = static_cast<size_t>(reader.width);
    if (!s.cmyk) {
        std::copy(in, in + 3 * width, rgb.begin());
        return true;
    }
    // Inverted CMYK: each stored value is already 255 - ink, so colour = value x key / 255.
    for (size_t x = 0; x < width; ++x) {
        const uint32_t key = in[4 * x + 3];
        for (size_t c = 0; c < 3; ++c) rgb[3 * x + c] = static_cast<uint8_t>((in[4 * x + c] * key + 127) / 255);
    }
    return true;
}
