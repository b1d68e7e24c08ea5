// Test support: a PNG's pHYs and Software text through libpng (png_facts.h).
#include "support/png_facts.h"

#include <csetjmp>
#include <cstdio>

PngFacts png_facts(const std::string& path) {
    PngFacts facts;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return facts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_info(png, info);
        png_get_pHYs(png, info, &facts.x, &facts.y, &facts.unit);
        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < count; ++i)
            if (std::string(texts[i].key) == "Software") facts.software = texts[i].text;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return facts;
}
