// One open file per picture (see picture_input.h). A plain file opened by its
// name may be read from any offset; standard input and FIFOs only forward.
#include "decode/picture_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

void free_input(PictureInput* input) {
    if (input == nullptr) return;
    if (input->owned && input->file != nullptr) std::fclose(input->file);
    delete input;
}

namespace {

// Whether the file can be read again from any offset, and its length then.
void learn_kind(PictureInput& input) {
    struct stat about {};
    if (fstat(fileno(input.file), &about) != 0 || !S_ISREG(about.st_mode)) return;
    // Standard input redirected from a file may not start at its beginning.
    if (std::ftell(input.file) != 0) return;
    input.seekable = true;
    input.size = static_cast<uint64_t>(about.st_size);
}

}  // namespace

Status open_input(const std::string& path, PictureInput& input) {
    if (path == "-") {
        input.file = stdin;
    } else {
        input.file = std::fopen(path.c_str(), "rb");
        input.owned = true;
    }
    if (input.file == nullptr) return Failure{path, std::strerror(errno)};
    learn_kind(input);
    input.head_size = std::fread(input.head, 1, sizeof input.head, input.file);
    if (std::ferror(input.file)) return Failure{path, std::strerror(errno)};  // a folder, for one
    return {};
}

size_t input_read(PictureInput& input, uint8_t* to, size_t count) {
    size_t done = 0;
    if (input.position < input.head_size) {
        done = std::min(count, input.head_size - static_cast<size_t>(input.position));
        std::memcpy(to, input.head + input.position, done);
    }
    if (done < count) {
        done += std::fread(to + done, 1, count - done, input.file);
        if (std::ferror(input.file)) input.failed = true;
    }
    input.position += done;
    return done;
}

bool input_seek(PictureInput& input, uint64_t offset) {
    if (offset == input.position) return true;
    if (input.seekable) {
        if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
        // The head is only served from position 0 on: past it, the file itself.
        const uint64_t from_file = std::max<uint64_t>(offset, input.head_size);
        if (fseeko(input.file, static_cast<off_t>(from_file), SEEK_SET) != 0) return false;
        input.position = offset;
        return true;
    }
    if (offset < input.position) return false;
    uint8_t gap[4096];
    while (input.position < offset) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(sizeof gap, offset - input.position));
        if (input_read(input, gap, step) != step) return false;
    }
    return true;
}
