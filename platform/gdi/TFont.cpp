#include "platform/gdi/TFont.h"

#include <cstdint>

namespace gdi {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero; -1 when
// the result does not fit, as the system's own MulDiv answers.
int mulDiv(int a, int b, int c) {
    const std::int64_t p = std::int64_t(a) * b;
    const std::int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return q > INT32_MAX || q <= INT32_MIN ? -1 : static_cast<int>(q);
}

}  // namespace

void TFont::setName(std::string_view name) {
    if (name.empty()) return;
    std::size_t end = 0;
    for (int chars = 0; end < name.size() && chars < kMaxNameLength; ++chars) {
        ++end;
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    }
    name_ = std::string(name.substr(0, end));
}

int TFont::size() const { return -mulDiv(height_, 72, kPixelsPerInch); }

void TFont::setSize(int points) { height_ = -mulDiv(points, kPixelsPerInch, 72); }

}  // namespace gdi
