// The sixteen binary raster operations that combine the pen (P) with what the
// picture already holds (D), numbered as the drawing interface numbers them.
#pragma once

#include <cstdint>

namespace gdi {

enum class Rop2 : std::uint8_t {
    Black = 1,    // 0
    NotMergePen,  // ~(D | P)
    MaskNotPen,   // D & ~P
    NotCopyPen,   // ~P
    MaskPenNot,   // P & ~D
    Not,          // ~D
    XorPen,       // D ^ P
    NotMaskPen,   // ~(D & P)
    MaskPen,      // D & P
    NotXorPen,    // ~(D ^ P)
    Nop,          // D
    MergeNotPen,  // D | ~P
    CopyPen,      // P
    MergePenNot,  // P | ~D
    MergePen,     // D | P
    White,        // 1
};

// Combines pen and destination bits; callers mask the result to the channels
// they keep.
constexpr std::uint32_t applyRop2(Rop2 op, std::uint32_t p, std::uint32_t d) {
    switch (op) {
        case Rop2::Black: return 0;
        case Rop2::NotMergePen: return ~(d | p);
        case Rop2::MaskNotPen: return d & ~p;
        case Rop2::NotCopyPen: return ~p;
        case Rop2::MaskPenNot: return p & ~d;
        case Rop2::Not: return ~d;
        case Rop2::XorPen: return d ^ p;
        case Rop2::NotMaskPen: return ~(d & p);
        case Rop2::MaskPen: return d & p;
        case Rop2::NotXorPen: return ~(d ^ p);
        case Rop2::Nop: return d;
        case Rop2::MergeNotPen: return d | ~p;
        case Rop2::CopyPen: return p;
        case Rop2::MergePenNot: return p | ~d;
        case Rop2::MergePen: return d | p;
        case Rop2::White: return 0xFFFFFFFFu;
    }
    return d;
}

}  // namespace gdi
