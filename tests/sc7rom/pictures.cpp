// The test pictures: made by the picture generator, resized by rescale to
// 512 x 424, then reduc1 and reduc2.
#include "pictures.h"

#include <array>
#include <vector>

#include "support/crafted_lines.h"
#include "support/fixture.h"
#include "tools/picture.h"

namespace {

constexpr int32_t WIDTH = 512, HEIGHT = 424;

bool write_dark(const std::string& path) {
    const Bytes crafted = fifteen_register_line();
    Bytes pixels;
    Bytes row(3 * WIDTH);
    for (int32_t line = 0; line < HEIGHT; ++line) {
        picture_row(PictureKind::Dark, 21, WIDTH, HEIGHT, line, row);
        const Bytes& source = line < 4 ? crafted : row;
        pixels.insert(pixels.end(), source.begin(), source.end());
    }
    write_file(path, make_bmp(WIDTH, HEIGHT, pixels));
    return true;
}

bool step(const RunResult& run, const char* name, std::string* why) {
    if (run.status == 0) return true;
    *why = std::string(name) + " failed (" + std::to_string(run.status) + "): " + run.output;
    return false;
}

}  // namespace

bool convert_picture(const std::string& dir, TestPicture picture, std::string* why) {
    const std::string source = dir + "/source.bmp";
    bool made = false;
    if (picture == TestPicture::Photo || picture == TestPicture::PhotoByQuality) made = write_picture_bmp(source, PictureKind::Photo, 1, 640, 480);
    if (picture == TestPicture::Busy) made = write_picture_bmp(source, PictureKind::Noise, 2, 640, 480);
    if (picture == TestPicture::Dark) made = write_dark(source);
    if (!made) {
        *why = "cannot write " + source;
        return false;
    }
    if (!step(run_program(PROGRAM_rescale, {}, dir, std::string("source.bmp\npicture.bmp\n3\n424\n512\n")), "rescale", why))
        return false;
    if (picture == TestPicture::PhotoByQuality) return step(run_program(PROGRAM_sc7quality, {"picture.bmp"}, dir), "sc7quality", why);
    return step(run_program(PROGRAM_reduc1, {"picture.bmp"}, dir), "reduc1", why) &&
           step(run_program(PROGRAM_reduc2, {"out512.bmp"}, dir), "reduc2", why);
}

int page_register(const Bytes& page, int line, int x) {
    const auto byte = static_cast<uint8_t>(page.at(7 + static_cast<size_t>(line) * 256 + static_cast<size_t>(x / 2)));
    return x % 2 == 0 ? byte >> 4 : byte & 15;
}
