// The drawing surface's pen: colour, raster operation, style and width.
#pragma once

#include "platform/gdi/Rop2.h"
#include "platform/gdi/TBitmap.h"

namespace gdi {

// In the order the pen mode property numbers them.
enum class PenMode {
    Black, White, Nop, Not, Copy, NotCopy, MergePenNot, MaskPenNot,
    MergeNotPen, MaskNotPen, Merge, NotMerge, Mask, NotMask, Xor, NotXor,
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };

constexpr Rop2 rop2Of(PenMode mode) {
    constexpr Rop2 table[16] = {
        Rop2::Black,       Rop2::White,      Rop2::Nop,         Rop2::Not,
        Rop2::CopyPen,     Rop2::NotCopyPen, Rop2::MergePenNot, Rop2::MaskPenNot,
        Rop2::MergeNotPen, Rop2::MaskNotPen, Rop2::MergePen,    Rop2::NotMergePen,
        Rop2::MaskPen,     Rop2::NotMaskPen, Rop2::XorPen,      Rop2::NotXorPen,
    };
    return table[static_cast<int>(mode) & 15];
}

class TPen {
public:
    TColor color() const { return color_; }
    void setColor(TColor color) { color_ = color; }
    PenMode mode() const { return mode_; }
    void setMode(PenMode mode) { mode_ = mode; }
    PenStyle style() const { return style_; }
    void setStyle(PenStyle style) { style_ = style; }
    int width() const { return width_; }
    // A negative width is ignored; 0 and 1 both give the one-pixel pen.
    void setWidth(int width) {
        if (width >= 0) width_ = width;
    }

    bool operator==(const TPen&) const = default;

private:
    TColor color_ = 0;
    PenMode mode_ = PenMode::Copy;
    PenStyle style_ = PenStyle::Solid;
    int width_ = 1;
};

}  // namespace gdi
