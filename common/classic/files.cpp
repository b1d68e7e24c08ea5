// Byte-addressed files through numbered slots. Each distinct file (device and
// inode) has one view: one descriptor and one window of up to WINDOW_SIZE bytes
// that holds the file's bytes as they stand with every write so far applied.
// Reads and writes go through the window; its changed span is written back when
// the window moves, the view is cut, or its last slot is closed. A closed view's
// descriptor is held, with its lock, until the run ends.
#include "common/classic/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/classic/names.h"

namespace {

constexpr int64_t MAX_OFFSET = 0x7FFFFFFF;
constexpr int64_t WINDOW_SIZE = 1 << 20;
constexpr int64_t DIRECT_SIZE = WINDOW_SIZE / 2;  // larger transfers bypass the window
constexpr int64_t FIRST_FILL = 64 * 1024;

struct View {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int users = 0;
    bool can_read = false;
    bool can_write = false;
    int lock = 0;             // 0, LOCK_SH or LOCK_EX as flock(2) holds it
    int64_t length = 0;       // the file's length with every write applied
    int64_t written_end = 0;  // end of the furthest byte this run wrote
    std::unique_ptr<uint8_t[]> window;
    int64_t base = -1;  // file offset of window[0]; -1 while no window is held
    // The window holds the bytes [base, filled_end) as they stand; the changed
    // span [dirty_begin, dirty_end) within them is what the file does not have yet.
    int64_t filled_end = 0;
    int64_t dirty_begin = 0;
    int64_t dirty_end = 0;
};

std::array<BinaryFile, SLOT_COUNT> g_slots;
std::array<View, SLOT_COUNT> g_views;  // a slot uses at most one view

// Descriptors of files whose last slot was closed, kept with their locks until
// the run ends; the oldest goes when more are closed than this holds.
struct HeldFile {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool can_read = false;
    bool can_write = false;
    int lock = 0;
};
constexpr size_t HELD_COUNT = 16;
std::array<HeldFile, HELD_COUNT> g_held;
// Windows of closed views, kept for the next view: memory once touched costs no
// page faults again when a program opens and closes its files many times.
std::array<std::unique_ptr<uint8_t[]>, SLOT_COUNT> g_spare_windows;

std::unique_ptr<uint8_t[]> take_window() {
    for (auto& spare : g_spare_windows)
        if (spare) return std::move(spare);
    return std::make_unique_for_overwrite<uint8_t[]>(WINDOW_SIZE);
}

// Ends a view: its window goes back to the spares.
void release_view(View& view) {
    for (auto& spare : g_spare_windows)
        if (!spare) {
            spare = std::move(view.window);
            break;
        }
    view = View{};
}

int write_fully(int fd, const uint8_t* data, int64_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;  // fewer bytes written than asked
        data += n;
        size -= n;
        offset += n;
    }
    return 0;
}

// Reads up to `size` bytes; returns the count read, or -errno.
int64_t read_fully(int fd, uint8_t* data, int64_t size, int64_t offset) {
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, data + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -errno;
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Writes the changed span back; returns 0 or the error number. The span counts as
// written either way, so that a failure end does not try it again.
int flush_view(View& view) {
    if (view.dirty_end <= view.dirty_begin) return 0;
    const int err = write_fully(view.fd, view.window.get() + (view.dirty_begin - view.base),
                                view.dirty_end - view.dirty_begin, view.dirty_begin);
    view.dirty_begin = view.dirty_end = 0;
    return err;
}

void flush_or_fail(View& view, const FailureSite& site) {
    if (const int err = flush_view(view)) fail_os_error(err, site);
}

// Makes the window cover [offset, offset + size). A window that moves to earlier
// bytes ends at the request, so that a file walked backwards costs few transfers.
// Nothing is read yet: a window that is only written never reads the file.
void hold_window(View& view, int64_t offset, int64_t size, const FailureSite& site) {
    if (view.base >= 0 && offset >= view.base && offset + size <= view.base + WINDOW_SIZE) return;
    flush_or_fail(view, site);
    if (!view.window) view.window = take_window();
    const bool backwards = view.base >= 0 && offset < view.base;
    view.base = backwards ? std::max<int64_t>(0, offset + size - WINDOW_SIZE) : offset & ~int64_t{4095};
    view.filled_end = view.base;
}

// Reads the file's bytes from the end of the filled part up to `end` (at most the
// file's length) into the window.
void fill_window(View& view, int64_t end, const FailureSite& site) {
    end = std::min(end, view.length);
    if (end <= view.filled_end) return;
    const int64_t size = end - view.filled_end;
    uint8_t* target = view.window.get() + (view.filled_end - view.base);
    const int64_t got = read_fully(view.fd, target, size, view.filled_end);
    if (got < 0) fail_os_error(static_cast<int>(-got), site);
    std::memset(target + got, 0, static_cast<size_t>(size - got));
    view.filled_end = end;
}

BinaryFile& open_slot(int slot, const FailureSite& site) {
    if (slot < 0 || slot >= SLOT_COUNT) fail(FailureCode::BadFileNameOrNumber, site);
    return g_slots[static_cast<size_t>(slot)];
}

View& view_of(BinaryFile& file, const FailureSite& site) {
    if (file.view < 0 || file.view >= SLOT_COUNT) fail(FailureCode::BadFileNameOrNumber, site);
    return g_views[static_cast<size_t>(file.view)];
}

// Checks a transfer of `size` bytes at `offset` before anything is moved.
View& checked_view(BinaryFile& file, int64_t offset, int64_t size, bool writing, const FailureSite& site) {
    poll_break();
    View& view = view_of(file, site);
    if (offset < 0 || offset > MAX_OFFSET || size > MAX_OFFSET - offset)
        fail(FailureCode::BadRecordNumber, site);
    if (writing ? !view.can_write : !view.can_read) fail(FailureCode::PathFileAccessError, site);
    return view;
}

int64_t read_bytes(BinaryFile& file, int64_t offset, uint8_t* data, int64_t size, const FailureSite& site) {
    View& view = checked_view(file, offset, size, false, site);
    const int64_t available = std::clamp<int64_t>(view.length - offset, 0, size);
    if (available > DIRECT_SIZE) {
        flush_or_fail(view, site);
        const int64_t got = read_fully(view.fd, data, available, offset);
        if (got < 0) fail_os_error(static_cast<int>(-got), site);
        std::memset(data + got, 0, static_cast<size_t>(size - got));
        file.position = static_cast<int32_t>(offset + got);
        return got;
    }
    if (available > 0) {
        hold_window(view, offset, available, site);
        if (offset + available > view.filled_end) {
            // The filled part grows geometrically, so that a small read (a header)
            // costs a small transfer and a long run of reads still few of them.
            const int64_t step = std::max<int64_t>(FIRST_FILL, view.filled_end - view.base);
            const int64_t end = std::max(offset + available, view.filled_end + step);
            fill_window(view, std::min(end, view.base + WINDOW_SIZE), site);
        }
        std::memcpy(data, view.window.get() + (offset - view.base), static_cast<size_t>(available));
    }
    std::memset(data + available, 0, static_cast<size_t>(size - available));
    file.position = static_cast<int32_t>(offset + available);
    return available;
}

void write_bytes(BinaryFile& file, int64_t offset, const uint8_t* data, int64_t size, const FailureSite& site) {
    View& view = checked_view(file, offset, size, true, site);
    if (size == 0) return;
    if (size > DIRECT_SIZE) {
        flush_or_fail(view, site);
        view.base = -1;  // the window would no longer match the file
        if (const int err = write_fully(view.fd, data, size, offset)) fail_os_error(err, site);
    } else {
        hold_window(view, offset, size, site);
        uint8_t* window = view.window.get();
        if (offset > view.filled_end) {
            fill_window(view, offset, site);
            // Bytes between the file's end and the write read as zeros, as a hole does.
            if (offset > view.filled_end)
                std::memset(window + (view.filled_end - view.base), 0, static_cast<size_t>(offset - view.filled_end));
        }
        std::memcpy(window + (offset - view.base), data, static_cast<size_t>(size));
        view.filled_end = std::max(view.filled_end, offset + size);
        if (view.dirty_end <= view.dirty_begin) {
            view.dirty_begin = offset;
            view.dirty_end = offset + size;
        } else {
            view.dirty_begin = std::min(view.dirty_begin, offset);
            view.dirty_end = std::max(view.dirty_end, offset + size);
        }
    }
    view.length = std::max(view.length, offset + size);
    view.written_end = std::max(view.written_end, offset + size);
    file.position = static_cast<int32_t>(offset + size);
}

uint32_t little_endian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Keeps a closed view's descriptor and lock; returns the error of a descriptor
// that had to be closed to make room (0 when none).
int hold_descriptor(const View& view) {
    int err = 0;
    if (g_held.back().fd >= 0 && close(g_held.back().fd) != 0 && errno != EINTR) err = errno;
    std::move_backward(g_held.begin(), g_held.end() - 1, g_held.end());
    g_held.front() = HeldFile{view.fd, view.device, view.inode, view.can_read, view.can_write, view.lock};
    return err;
}

// The held descriptor of this file, taken out of the list; fd -1 when none.
HeldFile take_held(dev_t device, ino_t inode) {
    for (auto it = g_held.begin(); it != g_held.end(); ++it) {
        if (it->fd < 0 || it->device != device || it->inode != inode) continue;
        const HeldFile found = *it;
        std::move(it + 1, g_held.end(), it);
        g_held.back() = HeldFile{};
        return found;
    }
    return HeldFile{};
}

// Raises the view's lock to `wanted` (LOCK_SH or LOCK_EX); false when another
// process holds a lock that conflicts. A file system without locks counts as granting them.
bool lock_view(View& view, int wanted) {
    if (view.lock == LOCK_EX || view.lock == wanted) return true;
    for (;;) {
        if (flock(view.fd, wanted | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        break;
    }
    view.lock = wanted;
    return true;
}

[[noreturn]] void programming_error(const char* what, int slot, const FailureSite& site) {
    std::fprintf(stderr, "programming error: %s (slot %d, %s:%u)\n", what, slot, site.file_name(),
                 static_cast<unsigned>(site.line()));
    std::abort();
}

void check_count(int count, const FailureSite& site) {
    if (count < 1 || count > 4) fail(FailureCode::IllegalFunctionCall, site);
}

// Opens the resolved path for reading and writing, else write-only, else read-only;
// a missing file is created when `create`, else the result is -1. Other refusals fail.
int open_descriptor(const std::string& path, bool create, bool* can_read, bool* can_write, const FailureSite& site) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    *can_read = *can_write = true;
    if (fd < 0 && errno == ENOENT) {
        if (!create) return -1;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) fail(errno == ENOSPC ? FailureCode::TooManyFiles : FailureCode::PathFileAccessError, site);
    }
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        *can_read = false;
        if (fd < 0) {
            fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            *can_read = true;
            *can_write = false;
        }
    }
    if (fd < 0) fail(errno == ETXTBSY || errno == EBUSY ? FailureCode::PermissionDenied : FailureCode::PathFileAccessError, site);
    return fd;
}

// The view for a new descriptor of a file: the one already open on it, a held
// descriptor of it, or the new one. Returns the view's index.
int attach_view(int fd, const struct stat& info, bool can_read, bool can_write) {
    for (int v = 0; v < SLOT_COUNT; ++v) {
        const View& view = g_views[static_cast<size_t>(v)];
        if (view.users > 0 && view.device == info.st_dev && view.inode == info.st_ino) {
            close(fd);  // the file is open already: share its view, so reads see all writes
            return v;
        }
    }
    int chosen = -1;
    for (int v = SLOT_COUNT - 1; v >= 0; --v)
        if (g_views[static_cast<size_t>(v)].users == 0) chosen = v;
    View& view = g_views[static_cast<size_t>(chosen)];
    view = View{};
    view.fd = fd;
    view.device = info.st_dev;
    view.inode = info.st_ino;
    view.can_read = can_read;
    view.can_write = can_write;
    view.length = info.st_size;
    const HeldFile held = take_held(info.st_dev, info.st_ino);
    if (held.fd >= 0) {  // its lock lives on the held descriptor
        close(fd);
        view.fd = held.fd;
        view.can_read = held.can_read;
        view.can_write = held.can_write;
        view.lock = held.lock;
    }
    return chosen;
}

BinaryFile* open_file(std::string_view name, int slot, bool create, int lock, const FailureSite& site) {
    BinaryFile& file = open_slot(slot, site);
    if (file.view >= 0) programming_error("a slot opened while it is still open", slot, site);
    FailureCode code{};
    ResolvedName resolved;
    if (name_refusal(name, NameCheck::Open, &code) || !resolve_directory(name, &resolved, &code)) fail(code, site);
    const std::string path = resolve_entry(resolved);
    bool can_read = false, can_write = false;
    const int fd = open_descriptor(path, create, &can_read, &can_write, site);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        fail(FailureCode::PathFileAccessError, site);
    }
    const int chosen = attach_view(fd, info, can_read, can_write);
    View& view = g_views[static_cast<size_t>(chosen)];
    if (!lock_view(view, lock)) {  // another run holds the file
        if (view.users == 0) {
            close(view.fd);
            release_view(view);
        }
        fail(FailureCode::PermissionDenied, site);
    }
    ++view.users;
    file.position = 0;
    file.view = chosen;
    return &file;
}

}  // namespace

BinaryFile& open_binary(std::string_view name, int slot, FailureSite site) {
    return *open_file(name, slot, true, LOCK_EX, site);
}

BinaryFile* open_input(std::string_view name, int slot, FailureSite site) {
    return open_file(name, slot, false, LOCK_SH, site);
}

void reserve_output(std::string_view name, int slot, FailureSite site) {
    if (open_file(name, slot, false, LOCK_EX, site) != nullptr) close_file(slot, site);
}

BinaryFile& slot_file(int slot) { return open_slot(slot, FailureSite::current()); }

bool same_file(const BinaryFile& a, const BinaryFile& b) { return a.view >= 0 && a.view == b.view; }

uint32_t read_at(BinaryFile& file, int64_t offset, int count, FailureSite site) {
    check_count(count, site);
    uint8_t bytes[4];
    read_bytes(file, offset, bytes, count, site);
    return little_endian(bytes, count);
}

uint32_t read_next(BinaryFile& file, int count, FailureSite site) { return read_at(file, file.position, count, site); }

void write_at(BinaryFile& file, int64_t offset, uint32_t value, int count, FailureSite site) {
    check_count(count, site);
    uint8_t bytes[4];
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    write_bytes(file, offset, bytes, count, site);
}

void write_next(BinaryFile& file, uint32_t value, int count, FailureSite site) {
    write_at(file, file.position, value, count, site);
}

int32_t read_block_at(BinaryFile& file, int64_t offset, std::span<uint8_t> bytes, FailureSite site) {
    return static_cast<int32_t>(read_bytes(file, offset, bytes.data(), static_cast<int64_t>(bytes.size()), site));
}

void write_block_at(BinaryFile& file, int64_t offset, std::span<const uint8_t> bytes, FailureSite site) {
    write_bytes(file, offset, bytes.data(), static_cast<int64_t>(bytes.size()), site);
}

void write_block_next(BinaryFile& file, std::span<const uint8_t> bytes, FailureSite site) {
    write_block_at(file, file.position, bytes, site);
}

int32_t file_length(BinaryFile& file, FailureSite site) {
    const View& view = view_of(file, site);
    if (view.length > MAX_OFFSET) fail(FailureCode::BadRecordNumber, site);
    return static_cast<int32_t>(view.length);
}

void finish_output(BinaryFile& file, FailureSite site) {
    View& view = view_of(file, site);
    flush_or_fail(view, site);
    if (view.length == view.written_end) return;
    if (ftruncate(view.fd, view.written_end) != 0) fail_os_error(errno, site);
    view.length = view.written_end;
    view.filled_end = std::min(view.filled_end, std::max(view.base, view.length));
}

void close_file(int slot, FailureSite site) {
    BinaryFile& file = open_slot(slot, site);
    if (file.view < 0) return;
    View& view = g_views[static_cast<size_t>(file.view)];
    file = BinaryFile{};
    if (--view.users > 0) return;
    const int flush_err = flush_view(view);
    const int close_err = hold_descriptor(view);
    release_view(view);
    if (flush_err != 0) fail_os_error(flush_err, site);
    if (close_err != 0) fail_os_error(close_err, site);
}

bool close_all_files(int* err) {
    *err = 0;
    for (auto& file : g_slots) file = BinaryFile{};
    for (auto& view : g_views) {
        if (view.users == 0) continue;
        const int flush_err = flush_view(view);
        const int close_err = close(view.fd) == 0 ? 0 : errno;
        if (*err == 0) *err = flush_err != 0 ? flush_err : (close_err == EINTR ? 0 : close_err);
        release_view(view);
    }
    for (auto& held : g_held) {
        if (held.fd >= 0 && close(held.fd) != 0 && errno != EINTR && *err == 0) *err = errno;
        held = HeldFile{};
    }
    return *err == 0;
}

void delete_file(std::string_view name, FailureSite site) {
    FailureCode code{};
    ResolvedName resolved;
    if (name_refusal(name, NameCheck::Delete, &code) || !resolve_directory(name, &resolved, &code)) fail(code, site);
    std::vector<std::string> targets;
    if (resolved.last.find_first_of("*?") != std::string::npos) {
        targets = matching_entries(resolved);
    } else {
        const std::string path = resolve_entry(resolved);
        struct stat info {};
        if (!resolved.last.empty() && lstat(path.c_str(), &info) == 0) targets.push_back(path);
    }
    if (targets.empty()) fail(FailureCode::FileNotFound, site);
    for (const auto& path : targets)
        if (unlink(path.c_str()) != 0) fail(FailureCode::PathFileAccessError, site);
}
