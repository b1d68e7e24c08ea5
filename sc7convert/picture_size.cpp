// A picture's pixel count from its header alone, so that a batch can start its
// largest pictures first. Only the order of work depends on it: a file that
// cannot be sized here counts as 0 pixels and its worker says what is wrong.
#include "common/platform/output_files.h"
#include "decode/picture_reader.h"
#include "sc7convert/sc7convert.h"

uint64_t picture_pixels(const std::string& path) {
    // A pipe, a FIFO or standard input is read once, by the worker.
    if (path == "-" || !is_regular_file(path)) return 0;
    PictureReader reader;  // the readers' own header parsing; no row is decoded
    if (!open_picture(path, Background{}, reader).ok()) return 0;
    return static_cast<uint64_t>(reader.width) * static_cast<uint64_t>(reader.height);
}
