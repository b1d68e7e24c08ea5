// Test support: a small PNG file whose header claims a huge picture, for the
// tools that must refuse a size before they read a row.
#pragma once

#include <cstdint>

#include "support/fixture.h"

// A 1-bit grey PNG header of width x height and a few bytes of pixel data: a
// reader that decodes it finds it cut short; one that checks the size first
// never gets there.
Bytes png_claiming(uint32_t width, uint32_t height);

// Whether the tests run under AddressSanitizer, which needs more address space
// than a memory limit in a test leaves it.
bool under_address_sanitizer();
