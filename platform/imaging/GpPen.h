// A pen of the imaging library: one straight-alpha colour and a width in
// pixels (the unit of the default transform).
#pragma once

#include <cstdint>

namespace imaging {

struct GpPen {
    std::uint32_t argb = 0xFF000000;  // 0xAARRGGBB
    float width = 1.0f;
};

}  // namespace imaging
