// How one picture's conversion fails: a failure naming the input once, with
// the cause (and the output that failed) after it, and nothing thrown, from
// the reader's refusal to the last file written.
#include <gtest/gtest.h>

#include <filesystem>

#include "sc7convert/sc7convert.h"
#include "support/claimed_png.h"
#include "support/fixture.h"
#include "tools/picture.h"

namespace {

TEST(Sc7convertFailures, EachStepNamesTheInputOnceAndThrowsNothing) {
    ScratchDir in, out;
    write_file(in.file("huge.png"), png_claiming(40000, 40000));
    write_file(in.file("text.jpg"), Bytes{'h', 'e', 'l', 'l', 'o'});
    ASSERT_TRUE(write_picture_bmp(in.file("small.bmp"), PictureKind::Photo, 3, 64, 48).ok());
    std::filesystem::create_directory(out.file("taken"));
    write_file(out.file("taken/P.PNG"), Bytes(100, 1));  // not ours: never replaced without --force
    const struct {
        std::string input, folder, text;
    } cases[] = {
        {in.file("huge.png"), out.path(),
         in.file("huge.png") + ": 40000 x 40000 is larger than sc7convert takes (at most 32768 x 32768)"},
        {in.file("missing.bmp"), out.path(), in.file("missing.bmp") + ": No such file or directory"},
        {in.file("text.jpg"), out.path(), in.file("text.jpg") + ": not a JPEG file (starts with 68 65 6C 6C)"},
        {in.file("small.bmp"), out.file("taken"),
         in.file("small.bmp") + ": " + out.file("taken/P.PNG") + ": exists, not written by sc7convert (use --force to replace it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Status converted;
        EXPECT_NO_THROW(converted = convert_picture_file(c.input, c.folder, "P", ConvertOptions{}));
        ASSERT_FALSE(converted.ok());
        EXPECT_EQ(converted.failure().what, c.input);
        EXPECT_EQ(converted.text(), c.text);
    }
    EXPECT_FALSE(std::filesystem::exists(out.file("P.SC7")));
    EXPECT_EQ(read_file(out.file("taken/P.PNG")), Bytes(100, 1));
}

}  // namespace
