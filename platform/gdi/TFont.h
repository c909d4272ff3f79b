// The drawing surface's font: face name, height, colour, style bits and the
// angle of the baseline. Sizes in points convert to pixel heights at 96 DPI.
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/FontEngine.h"
#include "platform/gdi/TBitmap.h"

namespace gdi {

enum FontStyleBits : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFont {
public:
    static constexpr int kPixelsPerInch = 96;
    static constexpr int kMaxNameLength = 31;  // characters, as a face name field holds

    const std::string& name() const { return name_; }
    // Keeps the first 31 characters (UTF-8, never splitting one); an empty
    // name leaves the font as it was.
    void setName(std::string_view name);

    // Pixels: negative for the character height, positive for the cell height.
    int height() const { return height_; }
    void setHeight(int height) { height_ = height; }
    // Points: size = -round(height * 72 / 96); height = -round(size * 96 / 72).
    int size() const;
    void setSize(int points);

    TColor color() const { return color_; }
    void setColor(TColor color) { color_ = color; }

    int style() const { return style_; }
    void setStyle(int bits) { style_ = bits & 15; }
    bool bold() const { return style_ & fsBold; }
    bool italic() const { return style_ & fsItalic; }
    bool underline() const { return style_ & fsUnderline; }
    bool strikeOut() const { return style_ & fsStrikeOut; }

    // Tenths of a degree, counter-clockwise: the angle of the baseline and of
    // each character. Text is drawn along the escapement.
    int escapement() const { return escapement_; }
    void setEscapement(int tenths) { escapement_ = tenths; }
    int orientation() const { return orientation_; }
    void setOrientation(int tenths) { orientation_ = tenths; }

    FontRequest request() const { return {name_, height_, bold(), italic()}; }

    bool operator==(const TFont&) const = default;

private:
    std::string name_ = "MS Sans Serif";
    int height_ = -11;                           // 8 points
    TColor color_ = static_cast<TColor>(0x80000008u);  // the system's window text colour
    int style_ = 0;
    int escapement_ = 0, orientation_ = 0;
};

}  // namespace gdi
