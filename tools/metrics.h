// Picture-quality figures of a converted picture against its true-colour
// source, for the benchmarks: PSNR, PSNR after a Gaussian blur, SSIM and an
// interlace shimmer figure and a streak figure.
#pragma once

#include <optional>
#include <string>

#include "common/failure.h"
#include "common/rgb_image.h"

struct QualityFigures {
    double psnr = 0;          // dB over red, green and blue
    double blurred_psnr = 0;  // dB after a Gaussian blur of sigma 1 on both pictures
    double ssim = 0;          // mean SSIM of the luma, Gaussian window of sigma 1.5
    double shimmer = 0;       // RMS of (field 0 - field 1) minus the source's, each field blurred
    double streak = 0;        // RMS over the lines of each line's mean blurred error (a line too light or dark)
};

// Both pictures must have the same size; an empty result when they do not.
std::optional<QualityFigures> measure_quality(const RgbImage& source, const RgbImage& shown);

// A binary PPM (P6, maxval 255) file, as ImageMagick writes it; the failure names the file.
Result<RgbImage> read_ppm(const std::string& path);
