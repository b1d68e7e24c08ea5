// Embedded ICC profiles through Little CMS: one transform from the file's
// profile to sRGB, applied to each row as it is decoded, so streaming stays.
#include <lcms2.h>

#include <cstdlib>
#include <vector>

#include "decode/formats.h"

struct ColourProfile {
    cmsHTRANSFORM transform = nullptr;
};

void free_colour_profile(ColourProfile* profile) {
    if (profile == nullptr) return;
    if (profile->transform != nullptr) cmsDeleteTransform(profile->transform);
    delete profile;
}

namespace {

// Whether the transform leaves greys and the three primaries at every level
// where they are: an embedded sRGB profile (as most cameras write) does, up to
// the rounding of its own curves, and is then left out so the pixels keep their
// exact values.
bool keeps_srgb(cmsHTRANSFORM transform, bool alpha) {
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> pixels;
    for (int v = 0; v < 256; ++v) {
        const auto level = static_cast<uint8_t>(v);
        const uint8_t colours[4][3] = {{level, level, level}, {level, 0, 0}, {0, level, 0}, {0, 0, level}};
        for (const auto& colour : colours) {
            pixels.insert(pixels.end(), colour, colour + 3);
            if (alpha) pixels.push_back(255);
        }
    }
    std::vector<uint8_t> turned(pixels.size());
    cmsDoTransform(transform, pixels.data(), turned.data(), static_cast<cmsUInt32Number>(pixels.size() / channels));
    for (size_t i = 0; i < pixels.size(); ++i)
        if (std::abs(int{pixels[i]} - int{turned[i]}) > 1) return false;
    return true;
}

}  // namespace

void use_colour_profile(PictureReader& reader, std::span<const uint8_t> icc, bool alpha) {
    if (icc.empty() || icc.size() > UINT32_MAX) return;
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (from == nullptr) return;
    // Grey and CMYK profiles do not fit the RGB rows the readers make.
    if (cmsGetColorSpace(from) != cmsSigRgbData) {
        cmsCloseProfile(from);
        return;
    }
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    const cmsUInt32Number format = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    cmsHTRANSFORM transform = to == nullptr ? nullptr
                                            : cmsCreateTransform(from, format, to, format, INTENT_PERCEPTUAL,
                                                                 alpha ? cmsFLAGS_COPY_ALPHA : 0);
    cmsCloseProfile(from);
    if (to != nullptr) cmsCloseProfile(to);
    if (transform == nullptr) return;
    if (keeps_srgb(transform, alpha)) {
        cmsDeleteTransform(transform);
        return;
    }
    reader.profile = {new ColourProfile{transform}, free_colour_profile};
}

void apply_colour_profile(const PictureReader& reader, uint8_t* pixels, size_t count) {
    if (!reader.profile || count == 0 || count > UINT32_MAX) return;
    cmsDoTransform(reader.profile->transform, pixels, pixels, static_cast<cmsUInt32Number>(count));
}
