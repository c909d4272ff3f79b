// Fonts of the imaging library: a family found by name (the faces the
// drawing surface uses, through fontconfig), its generic sans-serif family,
// and fonts of a family at an em size in pixels. Text is laid out the way
// the library lays out a string with no format: lines broken only at line
// feeds, an em/6 margin before and after each line, trailing blanks left out
// of the measured width, glyphs missing from the face taken from a face that
// has them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imaging/GpStatus.h"

using cairo_scaled_font_t = struct _cairo_scaled_font;

namespace imaging {

enum FontStyle : std::int32_t {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

// A family is its name; the face for a style is chosen when a font is made.
struct GpFontFamily {
    std::string name;
};

// GdipCreateFontFamilyFromName. Names are looked up as the drawing surface
// looks them up: the Windows-metric faces by exact name, then fontconfig,
// whose aliases map Windows names to metric-compatible faces and whose default
// face (the generic sans-serif one) answers a name nothing else does.
// FontFamilyNotFound only when no face at all can be had.
Status createFontFamilyFromName(const std::string& name, GpFontFamily& out);
// GdipGetGenericFontFamilySansSerif.
GpFontFamily genericSansSerif();

struct PlacedGlyph {
    unsigned long index;
    double x, y;  // the glyph's origin on its baseline, from the layout's top-left corner
};

// Glyphs of one face, in drawing order.
struct GlyphRun {
    cairo_scaled_font_t* font;  // owned by the GpFont
    std::vector<PlacedGlyph> glyphs;
};

// A horizontal stroke (underline or strikeout) from the layout's top-left corner.
struct StrokeBox {
    double x, y, width, height;
};

struct TextLayout {
    std::vector<GlyphRun> runs;
    std::vector<StrokeBox> strokes;
    double width = 0, height = 0;  // the bounding box GdipMeasureString reports
};

class GpFont {
public:
    ~GpFont();
    GpFont(const GpFont&) = delete;
    GpFont& operator=(const GpFont&) = delete;

    // GdipCreateFont with UnitPixel: InvalidParameter for a size that is not
    // above 0 (or beyond what can be drawn), FontFamilyNotFound when no face
    // can be had for the family.
    static Status create(const GpFontFamily& family, float emSize, std::int32_t style, std::unique_ptr<GpFont>& out);

    const GpFontFamily& family() const { return family_; }
    float size() const { return size_; }
    std::int32_t style() const { return style_; }

    // Lays the text out from (0, 0). Glyphs whose origin lies outside `keep`
    // (x0, y0, x1, y1 from the layout's corner) are measured but not kept, so
    // a long text costs no memory for what cannot be seen.
    TextLayout layout(std::u32string_view text, const StrokeBox* keep) const;

private:
    GpFont() = default;
    struct Faces;
    GpFontFamily family_;
    float size_ = 0;
    std::int32_t style_ = 0;
    std::unique_ptr<Faces> faces_;
};

}  // namespace imaging
