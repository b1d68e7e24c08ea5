// JPEG through libjpeg-turbo, a scanline at a time: grey and colour come out as
// RGB, CMYK (as Adobe writes it, inverted) is turned into RGB here. The EXIF
// orientation is read from the APP1 segment, an ICC profile from the APP2 ones
// (applied to RGB rows; a CMYK file keeps the plain conversion). Files that keep
// every coefficient (progressive) are bounded as picture_reader.h says. A warning about corrupt data (a
// file cut short, a bad Huffman code) counts as damage: the picture is refused
// rather than shown with a grey or smeared part. libjpeg reports errors by
// longjmp, so the functions that call it keep no locals with destructors.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "decode/formats.h"
#include "decode/picture_input.h"

struct JpegState {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    std::jmp_buf jump{};
    PictureInput* input = nullptr;
    bool created = false;
    bool cmyk = false;
    int warnings = 0;
    int error_code = 0;
    JOCTET* icc = nullptr;  // the embedded profile, while the header is read
    unsigned icc_length = 0;
    char message[JMSG_LENGTH_MAX] = {};
    std::vector<uint8_t> scanline;
    uint8_t buffer[16384] = {};
};

void free_jpeg(JpegState* state) {
    if (state == nullptr) return;
    if (state->created) jpeg_destroy_decompress(&state->info);
    std::free(state->icc);
    delete state;
}

namespace {

// What libjpeg may allocate beyond the coefficients we allow it.
constexpr uint64_t DECODER_SLACK = uint64_t{64} << 20;

JpegState& state_of(j_common_ptr info) { return *static_cast<JpegState*>(info->client_data); }
JpegState& state_of(j_decompress_ptr info) { return *static_cast<JpegState*>(info->client_data); }

void on_jpeg_error(j_common_ptr info) {
    JpegState& s = state_of(info);
    s.error_code = info->err->msg_code;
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

// The source: the picture's one open file, as libjpeg's own stdio source
// reads it (an end of file mid-picture is a warning and a made-up end marker).
void on_source_start(j_decompress_ptr) {}
void on_source_end(j_decompress_ptr) {}

boolean on_fill_buffer(j_decompress_ptr info) {
    JpegState& s = state_of(info);
    size_t got = input_read(*s.input, s.buffer, sizeof s.buffer);
    if (got == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        s.buffer[0] = 0xFF;
        s.buffer[1] = JPEG_EOI;
        got = 2;
    }
    s.source.next_input_byte = s.buffer;
    s.source.bytes_in_buffer = got;
    return TRUE;
}

void on_skip(j_decompress_ptr info, long count) {
    JpegState& s = state_of(info);
    if (count <= 0) return;
    auto left = static_cast<size_t>(count);
    while (left > s.source.bytes_in_buffer) {
        left -= s.source.bytes_in_buffer;
        on_fill_buffer(info);
    }
    s.source.next_input_byte += left;
    s.source.bytes_in_buffer -= left;
}

void set_source(JpegState& s) {
    s.source.init_source = on_source_start;
    s.source.fill_input_buffer = on_fill_buffer;
    s.source.skip_input_data = on_skip;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = on_source_end;
    s.info.src = &s.source;
}

int read_jpeg_header(JpegState& s) {
    if (setjmp(s.jump)) return 1;
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.mem->max_memory_to_use = static_cast<long>(MAX_WHOLE_PICTURE_BYTES + DECODER_SLACK);
    set_source(s);
    jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&s.info, TRUE);
    jpeg_read_icc_profile(&s.info, &s.icc, &s.icc_length);
    return 0;
}

int start_jpeg(JpegState& s) {
    if (setjmp(s.jump)) return 1;
    s.cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.info.out_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
    s.info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&s.info);
    return 0;
}

// A progressive file, or one whose scans hold the colours apart, keeps all its
// coefficients (64 of 2 bytes a block, each component's blocks rounded up to
// its sampling); others need a few rows of blocks.
uint64_t whole_coefficient_bytes(const jpeg_decompress_struct& info) {
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components) return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto round_up = [](uint64_t n, int step) { return step > 0 ? (n + uint64_t(step) - 1) / uint64_t(step) * uint64_t(step) : n; };
        bytes += round_up(component.width_in_blocks, component.h_samp_factor) *
                 round_up(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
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

// Why the header is refused, or empty: its size, then the memory it would take.
std::string header_refusal(PictureReader& reader) {
    JpegState& s = *reader.jpeg;
    if (std::string size = size_refusal(reader, s.info.image_width, s.info.image_height); !size.empty()) return size;
    reader.width = static_cast<int32_t>(s.info.image_width);
    reader.height = static_cast<int32_t>(s.info.image_height);
    return whole_refusal(reader, s.info.progressive_mode ? "a progressive JPEG" : "a multi-scan JPEG",
                         whole_coefficient_bytes(s.info));
}

}  // namespace

Status open_jpeg(PictureReader& reader) {
    reader.jpeg = {new JpegState, free_jpeg};
    JpegState& s = *reader.jpeg;
    s.input = reader.input.get();
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = on_jpeg_error;
    s.errors.emit_message = on_jpeg_message;
    s.info.client_data = &s;
    const bool read = read_jpeg_header(s) == 0;
    // libjpeg's own limit on the sides (65500) is a size, not damage.
    if (!read) {
        std::string refusal;
        if (s.error_code == JERR_IMAGE_TOO_BIG) refusal = size_refusal(reader, s.info.image_width, s.info.image_height);
        return Failure{reader.path, refusal.empty() ? std::string("damaged JPEG: ") + s.message : refusal};
    }
    if (std::string refusal = header_refusal(reader); !refusal.empty()) return Failure{reader.path, refusal};
    if (start_jpeg(s) != 0)
        return Failure{reader.path, s.error_code == JERR_NO_BACKING_STORE
                                        ? "a JPEG of " + std::to_string(reader.width) + " x " + std::to_string(reader.height) +
                                              " needs more memory to decode than " + reader.limits.program + " gives one picture"
                                        : std::string("damaged JPEG: ") + s.message};
    if (s.info.output_width != s.info.image_width || s.info.output_height != s.info.image_height)
        return Failure{reader.path, "JPEG of an unexpected layout"};
    reader.orientation = orientation_of(s.info);
    if (!s.cmyk) use_colour_profile(reader, std::span<const uint8_t>(s.icc, s.icc_length), false);
    std::free(s.icc);
    s.icc = nullptr;
    s.scanline.resize(static_cast<size_t>(s.info.output_width) * static_cast<size_t>(s.info.output_components));
    return {};
}

Status read_jpeg_row(PictureReader& reader, std::span<uint8_t> rgb) {
    JpegState& s = *reader.jpeg;
    if (read_scanline(s) != 0 || s.warnings > 0) return Failure{reader.path, std::string("damaged JPEG: ") + s.message};
    const uint8_t* in = s.scanline.data();
    const size_t width = static_cast<size_t>(reader.width);
    if (!s.cmyk) {
        std::copy(in, in + 3 * width, rgb.begin());
        apply_colour_profile(reader, rgb.data(), width);
        return {};
    }
    // Inverted CMYK: each stored value is already 255 - ink, so colour = value x key / 255.
    for (size_t x = 0; x < width; ++x) {
        const uint32_t key = in[4 * x + 3];
        for (size_t c = 0; c < 3; ++c) rgb[3 * x + c] = static_cast<uint8_t>((in[4 * x + c] * key + 127) / 255);
    }
    return {};
}
