// The heap on the kernel's large pages, for the tools that convert: their
// buffers (a few MB each, touched once through) then fault in 2 MB at a time
// instead of 4 KB, which on a virtual machine is most of the kernel's share of
// a conversion.
#pragma once

#include <cstddef>

// Grows the heap by `bytes` (at most 24 MB) at once and advises its inside for large pages;
// blocks up to 32 MB are then taken from the heap and kept in it when freed,
// so that they land on those pages. Where the C library or the kernel has no
// such advice this does nothing; a refusal changes nothing either.
void heap_on_large_pages(size_t bytes);

// Room for one conversion's buffers: a 512 x 424 picture's peak is about 14 MB.
constexpr size_t CONVERSION_HEAP = size_t{24} << 20;
