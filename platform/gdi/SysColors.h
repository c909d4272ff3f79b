// System colours: a negative colour value names one by its low byte. Linux has
// no desktop scheme to ask, so the classic Windows default table stands in.
#pragma once

#include <cstdint>

#include "platform/gdi/TBitmap.h"

namespace gdi {

// Number of entries in the table (scroll bar = 0 ... menu bar = 30).
constexpr int kSysColorCount = 31;

// The colour value that names system colour `index` (0x80000000 | index).
constexpr TColor sysColorValue(int index) {
    return static_cast<TColor>(0x80000000u | std::uint32_t(index & 0xFF));
}

// 00BBGGRR of system colour `index`; black for an index outside the table.
TColor sysColor(int index);

// Resolves a system colour to its 00BBGGRR value; any other value is returned as given.
TColor colorToRGB(TColor color);

}  // namespace gdi
