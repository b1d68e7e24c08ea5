// libFuzzer target for the picture readers: any bytes as a PNG, JPEG or BMP
// file, every row read the way sc7convert reads them (one row held at a time).
// Build and run with fuzz/decode.sh.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decode/picture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/decode-fuzz-" + std::to_string(getpid());
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    PictureReader reader;
    if (open_picture(path, {}, reader).ok()) {
        std::vector<uint8_t> row(3 * static_cast<size_t>(reader.width));
        for (int32_t y = 0; y < reader.height && read_picture_row(reader, row).ok(); ++y) {
        }
    }
    return 0;
}
