// Embedded ICC profiles through Little CMS: one transform from the file's
// profile to sRGB, applied to each row as it is decoded, so streaming stays.
#include <lcms2.h>

#include "decode/formats.h"

struct ColourProfile {
    cmsHTRANSFORM transform = nullptr;
};

void free_colour_profile(ColourProfile* profile) {
    if (profile == nullptr) return;
    if (profile->transform != nullptr) cmsDeleteTransform(profile->transform);
    delete profile;
}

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
    reader.profile = {new ColourProfile{transform}, free_colour_profile};
}

void apply_colour_profile(const PictureReader& reader, uint8_t* pixels, size_t count) {
    if (!reader.profile || count == 0 || count > UINT32_MAX) return;
    cmsDoTransform(reader.profile->transform, pixels, pixels, static_cast<cmsUInt32Number>(count));
}
