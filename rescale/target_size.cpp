// The target size: the aspect value of modes 1 and 2, the width rounded to four,
// the input row stride, and the limits the passes need.
#include <cstdint>

#include "common/classic/failure.h"
#include "common/classic/reals.h"
#include "rescale/dialogue.h"

int32_t aspect_value(int32_t a, int32_t b, int32_t c) {
    const Real product = static_cast<Real>(a) * static_cast<Real>(b);
    return round_to_int32(real_divide(product, static_cast<Real>(c)));
}

int32_t round_width_to_four(int32_t width) {
    return round_to_int32(floor_real((static_cast<Real>(width) + 1.0L) / 4.0L) * 4.0L);
}

int16_t input_row_stride(int32_t width) {
    // In 64 bits: a 32-bit product would wrap for widths beyond 715 million and
    // give a small stride that passes the 16-bit test.
    const int64_t stride = bmp_padded_row_size(width);
    if (stride < INT16_MIN || stride > INT16_MAX) fail(FailureCode::Overflow);
    return static_cast<int16_t>(stride);
}

void complete_target_size(ResizeJob& job) {
    switch (job.resize_mode) {
        case 1: job.new_width = aspect_value(job.new_height, job.source_width, job.source_height); break;
        case 2: job.new_height = aspect_value(job.new_width, job.source_height, job.source_width); break;
        case 3: break;
        default: job.new_width = job.new_height = 0; break;
    }
    job.new_width = round_width_to_four(job.new_width);
}

namespace {

void check_target_length(int32_t length) {
    if (length < 0) fail(FailureCode::IllegalFunctionCall);
    if (length > 32767) fail(FailureCode::Overflow);
}

}  // namespace

void check_sizes(const ResizeJob& job) {
    check_target_length(job.new_width);
    check_target_length(job.new_height);
    // File positions are signed 32-bit: an output that long could only fail
    // once gigabytes of planes had been written.
    const int64_t output_length = BMP_HEADER_SIZE + 3 * static_cast<int64_t>(job.new_width) * job.new_height;
    const int64_t input_end = job.input_layout.data_offset + static_cast<int64_t>(job.source_height) * job.input_row_stride;
    if (output_length > INT32_MAX || input_end > INT32_MAX) fail(FailureCode::BadRecordNumber);
    if (job.source_height > MAX_LINE_LENGTH) fail(FailureCode::SubscriptOutOfRange);
}
