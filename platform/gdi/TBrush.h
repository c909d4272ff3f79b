// The drawing surface's brush: colour and style (solid, none, six hatches).
#pragma once

#include <cstdint>

#include "platform/gdi/TBitmap.h"

namespace gdi {

enum class BrushStyle { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

// The 8×8 cell of a hatch (bit 0x80 = left column), nullptr for Solid and Clear.
const std::uint8_t* hatchPattern(BrushStyle style);

class TBrush {
public:
    TColor color() const { return color_; }
    void setColor(TColor color) { color_ = color; }
    BrushStyle style() const { return style_; }
    // Choosing Clear also makes the colour white.
    void setStyle(BrushStyle style) {
        style_ = style;
        if (style == BrushStyle::Clear) color_ = 0xFFFFFF;
    }

    bool operator==(const TBrush&) const = default;

private:
    TColor color_ = 0xFFFFFF;
    BrushStyle style_ = BrushStyle::Solid;
};

}  // namespace gdi
