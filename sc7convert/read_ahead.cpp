// The read-ahead ring (see read_ahead.h).
#include "sc7convert/read_ahead.h"

#include <new>
#include <system_error>

namespace {

void decode_rows(ReadAhead& ahead) {
    for (int32_t y = 0; y < ahead.rows; ++y) {
        std::unique_lock<std::mutex> hold(ahead.lock);
        ahead.changed.wait(hold, [&] { return ahead.stop || ahead.decoded - ahead.taken < ahead.ring.size(); });
        if (ahead.stop) return;
        std::vector<uint8_t>& slot = ahead.ring[ahead.decoded % ahead.ring.size()];
        hold.unlock();  // the slot is the decoder's until it is counted as decoded
        Status read;
        try {
            read = read_picture_row(*ahead.reader, slot);
        } catch (const std::bad_alloc&) {  // the decoders throw nothing else; nothing may leave the thread
            hold.lock();
            ahead.failed = ahead.out_of_memory = true;  // said by the resizer: the words would need memory here
            ahead.changed.notify_all();
            return;
        }
        hold.lock();
        if (!read.ok()) {
            ahead.failed = true;
            ahead.failure = std::move(read);
            ahead.changed.notify_all();
            return;
        }
        ++ahead.decoded;
        ahead.changed.notify_all();
    }
}

}  // namespace

ReadAhead::~ReadAhead() { finish_read_ahead(*this); }

Status read_ahead_failure(const ReadAhead& ahead) {
    if (ahead.out_of_memory) return Failure{ahead.reader->path, "out of memory"};
    return ahead.failure;
}

bool start_read_ahead(ReadAhead& ahead, PictureReader& reader, int32_t rows) {
    ahead.reader = &reader;
    ahead.rows = rows;
    ahead.ring.assign(READ_AHEAD_ROWS, std::vector<uint8_t>(3 * static_cast<size_t>(reader.width)));
    try {
        ahead.decoder = std::thread(decode_rows, std::ref(ahead));
    } catch (const std::system_error&) {  // no thread to be had: the caller reads the rows itself
        return false;
    }
    return true;
}

std::span<const uint8_t> next_row_ahead(ReadAhead& ahead) {
    std::unique_lock<std::mutex> hold(ahead.lock);
    ahead.changed.wait(hold, [&] { return ahead.failed || ahead.decoded > ahead.taken; });
    if (ahead.decoded == ahead.taken) return {};
    return ahead.ring[ahead.taken % ahead.ring.size()];
}

void release_row_ahead(ReadAhead& ahead) {
    const std::lock_guard<std::mutex> hold(ahead.lock);
    ++ahead.taken;
    ahead.changed.notify_all();
}

void finish_read_ahead(ReadAhead& ahead) {
    {
        const std::lock_guard<std::mutex> hold(ahead.lock);
        ahead.stop = true;
        ahead.changed.notify_all();
    }
    if (ahead.decoder.joinable()) ahead.decoder.join();
}
