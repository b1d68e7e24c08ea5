// The figures of metrics.h, on float planes: a separable Gaussian (edges
// clamped) for the blur, the SSIM windows, the shimmer's per-field blur and the
// streak's blurred error.
#include "tools/metrics.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Plane {
    int width = 0, height = 0;
    std::vector<double> v;
    double& at(int x, int y) { return v[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    double at(int x, int y) const { return v[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

Plane channel(const RgbImage& image, int c) {
    Plane plane{image.width, image.height, std::vector<double>(static_cast<size_t>(image.width) * static_cast<size_t>(image.height))};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) plane.at(x, y) = image.pixels[rgb_index(image, x, y) + static_cast<size_t>(c)];
    return plane;
}

Plane luma(const RgbImage& image) {
    Plane r = channel(image, 0), g = channel(image, 1), b = channel(image, 2);
    for (size_t k = 0; k < r.v.size(); ++k) r.v[k] = 0.299 * r.v[k] + 0.587 * g.v[k] + 0.114 * b.v[k];
    return r;
}

Plane blur(const Plane& in, double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += kernel[static_cast<size_t>(k + radius)] = std::exp(-k * k / (2 * sigma * sigma));
    for (double& weight : kernel) weight /= sum;
    const auto clampi = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    Plane across = in, out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            double s = 0;
            for (int k = -radius; k <= radius; ++k) s += kernel[static_cast<size_t>(k + radius)] * in.at(clampi(x + k, in.width - 1), y);
            across.at(x, y) = s;
        }
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            double s = 0;
            for (int k = -radius; k <= radius; ++k)
                s += kernel[static_cast<size_t>(k + radius)] * across.at(x, clampi(y + k, in.height - 1));
            out.at(x, y) = s;
        }
    return out;
}

double psnr_of(double squared_sum, size_t count) {
    const double mse = squared_sum / static_cast<double>(count);
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

double psnr(const RgbImage& a, const RgbImage& b, double sigma) {
    double sum = 0;
    size_t count = 0;
    for (int c = 0; c < 3; ++c) {
        Plane pa = channel(a, c), pb = channel(b, c);
        if (sigma > 0) pa = blur(pa, sigma), pb = blur(pb, sigma);
        for (size_t k = 0; k < pa.v.size(); ++k) sum += (pa.v[k] - pb.v[k]) * (pa.v[k] - pb.v[k]);
        count += pa.v.size();
    }
    return psnr_of(sum, count);
}

double ssim(const RgbImage& a, const RgbImage& b) {
    const Plane x = luma(a), y = luma(b);
    Plane xx = x, yy = y, xy = x;
    for (size_t k = 0; k < x.v.size(); ++k) xx.v[k] = x.v[k] * x.v[k], yy.v[k] = y.v[k] * y.v[k], xy.v[k] = x.v[k] * y.v[k];
    const Plane mx = blur(x, 1.5), my = blur(y, 1.5), sxx = blur(xx, 1.5), syy = blur(yy, 1.5), sxy = blur(xy, 1.5);
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    for (size_t k = 0; k < x.v.size(); ++k) {
        const double vx = sxx.v[k] - mx.v[k] * mx.v[k], vy = syy.v[k] - my.v[k] * my.v[k];
        const double cov = sxy.v[k] - mx.v[k] * my.v[k];
        sum += (2 * mx.v[k] * my.v[k] + c1) * (2 * cov + c2) / ((mx.v[k] * mx.v[k] + my.v[k] * my.v[k] + c1) * (vx + vy + c2));
    }
    return sum / static_cast<double>(x.v.size());
}

Plane field_of(const Plane& frame, int field) {
    Plane out{frame.width, frame.height / 2, std::vector<double>(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height / 2))};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = frame.at(x, 2 * y + field);
    return out;
}

double shimmer(const RgbImage& source, const RgbImage& shown) {
    double sum = 0;
    size_t count = 0;
    for (int c = 0; c < 3; ++c) {
        const Plane s = channel(source, c), p = channel(shown, c);
        const Plane s0 = blur(field_of(s, 0), 1), s1 = blur(field_of(s, 1), 1);
        const Plane p0 = blur(field_of(p, 0), 1), p1 = blur(field_of(p, 1), 1);
        for (size_t k = 0; k < s0.v.size(); ++k) {
            const double left = (p0.v[k] - p1.v[k]) - (s0.v[k] - s1.v[k]);
            sum += left * left;
        }
        count += s0.v.size();
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// A line that is too light or too dark as a whole reads as a streak across the
// picture even where each pixel's error is small: the signed mean of the
// blurred error over each line, as RMS over the lines and channels.
double streak(const RgbImage& source, const RgbImage& shown) {
    double sum = 0;
    size_t count = 0;
    for (int c = 0; c < 3; ++c) {
        Plane error = channel(shown, c);
        const Plane s = channel(source, c);
        for (size_t k = 0; k < error.v.size(); ++k) error.v[k] -= s.v[k];
        const Plane blurred = blur(error, 1);
        for (int y = 0; y < blurred.height; ++y) {
            double line = 0;
            for (int x = 0; x < blurred.width; ++x) line += blurred.at(x, y);
            line /= blurred.width;
            sum += line * line;
        }
        count += static_cast<size_t>(blurred.height);
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

}  // namespace

std::optional<QualityFigures> measure_quality(const RgbImage& source, const RgbImage& shown) {
    if (source.width != shown.width || source.height != shown.height || source.width < 1 || source.height < 2 ||
        source.pixels.size() != shown.pixels.size() ||
        source.pixels.size() != 3 * static_cast<size_t>(source.width) * static_cast<size_t>(source.height))
        return std::nullopt;
    return QualityFigures{psnr(source, shown, 0), psnr(source, shown, 1), ssim(source, shown), shimmer(source, shown),
                          streak(source, shown)};
}

Result<RgbImage> read_ppm(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return Failure{path, "cannot open"};
    int width = 0, height = 0, maxval = 0;
    const bool header = std::fscanf(in, "P6 %d %d %d", &width, &height, &maxval) == 3 && std::fgetc(in) != EOF;
    if (!header || maxval != 255 || width < 1 || height < 1 || width > 32767 || height > 32767) {
        std::fclose(in);
        return Failure{path, "not a binary PPM of 8 bits a channel"};
    }
    RgbImage image{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(width) * static_cast<size_t>(height))};
    const bool whole = std::fread(image.pixels.data(), 1, image.pixels.size(), in) == image.pixels.size();
    std::fclose(in);
    if (!whole) return Failure{path, "ends before its last pixel"};
    return image;
}
