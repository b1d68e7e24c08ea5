// The heap on large pages (see large_pages.h).
#include "common/platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void heap_on_large_pages(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr size_t LARGE_PAGE = size_t{2} << 20;
    constexpr int LARGEST_FROM_HEAP = 32 << 20;  // the C library's ceiling for this setting
    // Large blocks from the heap rather than a mapping each, and the heap never
    // given back mid-run, so that freed blocks are used again on the same pages.
    if (mallopt(M_MMAP_THRESHOLD, LARGEST_FROM_HEAP) == 0 || mallopt(M_TRIM_THRESHOLD, LARGEST_FROM_HEAP) == 0) return;
    if (bytes > LARGEST_FROM_HEAP / 4 * 3) bytes = LARGEST_FROM_HEAP / 4 * 3;  // well below: a mapping of its own would go again
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    const auto start = reinterpret_cast<uintptr_t>(block), end = start + bytes;
    const uintptr_t first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    if (first < end) madvise(reinterpret_cast<void*>(first), (end - first) & ~(LARGE_PAGE - 1), MADV_HUGEPAGE);
    std::free(block);  // back to the top of the heap, where the next blocks are cut from
#else
    (void)bytes;
#endif
}
