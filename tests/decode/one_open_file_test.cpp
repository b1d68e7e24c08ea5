// A picture is read through one open file from its start to its end: a pipe
// on standard input ("-") and a FIFO give the same picture as a plain file, in
// every format and row order, including those that a plain file reads backwards.
#include <fcntl.h>
#include <png.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "decode/picture_files.h"
#include "decode/picture_reader.h"

namespace {

// Writes all of `bytes` to `fd` and closes it; false when the reader went away.
bool write_all(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    close(fd);
    return done == bytes.size();
}

struct Decoded {
    bool good = false;
    RgbImage image;
    std::string error;
};

Decoded decoded(Result<RgbImage> result) {
    Decoded d;
    d.good = result.ok();
    if (d.good) d.image = std::move(result).value();
    else d.error = result.failure().cause;
    return d;
}

Decoded from_plain_file(const Bytes& file) {
    ScratchDir dir;
    write_file(dir.file("p"), file);
    return decoded(decode_picture(dir.file("p"), {}));
}

// As `cat file | program -` gives it.
Decoded from_standard_input(const Bytes& file) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const int saved = dup(0);
    dup2(ends[0], 0);
    close(ends[0]);
    std::thread writer([&] { write_all(ends[1], file); });
    const Decoded d = decoded(decode_picture("-", {}));
    dup2(saved, 0);  // the writer ends once the read end is gone
    close(saved);
    writer.join();
    __fpurge(stdin);  // what one picture left unread is not the next one's start
    std::clearerr(stdin);
    return d;
}

// As `mkfifo f; cat file > f & program f` gives it. A reader that opens the
// FIFO a second time finds no more writers and would wait for ever: empty
// writers come by until the reader is done, so that it fails instead.
Decoded from_fifo(const Bytes& file) {
    ScratchDir dir;
    const std::string path = dir.file("f");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        write_all(open(path.c_str(), O_WRONLY), file);
        while (!done) {
            if (const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const Decoded d = decoded(decode_picture(path, {}));
    done = true;
    writer.join();
    return d;
}

RgbImage test_picture(int width, int height) {
    RgbImage picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.insert(picture.pixels.end(), {uint8_t(x * 9), uint8_t(y * 13), uint8_t((x + y) * 5)});
    return picture;
}

Bytes bgr_rows(const RgbImage& picture, bool top_down) {
    Bytes rows;
    for (int k = 0; k < picture.height; ++k) {
        const int y = top_down ? k : picture.height - 1 - k;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.pixels[rgb_index(picture, x, y)];
            rows.insert(rows.end(), {p[2], p[1], p[0]});
        }
        rows.resize((rows.size() + 3) / 4 * 4, 0);
    }
    return rows;
}

TEST(OneOpenFile, PipesAndFifosGiveThePictureOfAPlainFile) {
    std::signal(SIGPIPE, SIG_IGN);  // a writer whose reader left sees EPIPE
    const RgbImage picture = test_picture(37, 23);
    PngPicture png{37, 23, PNG_COLOR_TYPE_RGB, 8, picture.pixels, {}, {}, false, {}};
    PngPicture interlaced = png;
    interlaced.interlaced = true;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"PNG", png_file(png)},
        {"interlaced PNG", png_file(interlaced)},
        {"JPEG", jpeg_file(picture, false, 6)},
        {"progressive JPEG", jpeg_file(picture, {false, 0, true, {}})},
        {"bottom-up BMP", bmp_file({40, 37, 23, 24, 0, {}, {}, bgr_rows(picture, false)})},
        {"top-down BMP", bmp_file({40, 37, -23, 24, 0, {}, {}, bgr_rows(picture, true)})},
        {"RLE8 BMP", bmp_file({40, 4, 2, 8, 1, {}, {{0, 0, 0}, {9, 8, 7}}, {2, 1, 0, 0, 0, 4, 1, 0, 1, 1, 0, 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded plain = from_plain_file(c.file);
        ASSERT_TRUE(plain.good) << plain.error;
        for (const Decoded& piped : {from_standard_input(c.file), from_fifo(c.file)}) {
            EXPECT_TRUE(piped.good) << piped.error;
            EXPECT_EQ(piped.image.width, plain.image.width);
            EXPECT_EQ(piped.image.pixels, plain.image.pixels);
        }
    }
}

TEST(OneOpenFile, APipeCutShortIsDamageAndForeignBytesAreNamed) {
    std::signal(SIGPIPE, SIG_IGN);
    const RgbImage picture = test_picture(37, 23);
    Bytes top_down = bmp_file({40, 37, -23, 24, 0, {}, {}, bgr_rows(picture, true)});
    top_down.resize(top_down.size() - 200);
    Bytes bottom_up = bmp_file({40, 37, 23, 24, 0, {}, {}, bgr_rows(picture, false)});
    bottom_up.resize(bottom_up.size() - 200);
    EXPECT_EQ(from_standard_input(top_down).error, "damaged BMP: pixel data cut short");
    EXPECT_EQ(from_standard_input(bottom_up).error, "pixel data cut short");
    EXPECT_EQ(from_standard_input({'G', 'I', 'F', '8', '9', 'a'}).error, "a GIF picture: this program reads PNG, JPEG and BMP");
    EXPECT_EQ(from_standard_input({}).error, "not a PNG, JPEG or BMP file (an empty file)");
}

}  // namespace
