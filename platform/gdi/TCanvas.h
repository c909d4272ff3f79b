// The drawing surface of a bitmap: the current font, pen, brush and pen
// position, and the drawing calls that use them, with the pixel rules of the
// drawing interface: boxes leave out their right column and bottom row, lines
// leave out their end point, polygons fill by the alternate rule, arcs run
// counter-clockwise. A canvas belongs to its bitmap (TBitmap::canvas()) and
// follows its size and format as they change.
#pragma once

#include <span>
#include <string_view>

#include "platform/gdi/Geometry.h"
#include "platform/gdi/TBitmap.h"
#include "platform/gdi/TBrush.h"
#include "platform/gdi/TFont.h"
#include "platform/gdi/TPen.h"

namespace gdi {

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBitmap& bitmap() { return bitmap_; }
    const TBitmap& bitmap() const { return bitmap_; }

    TFont& font() { return font_; }
    const TFont& font() const { return font_; }
    TPen& pen() { return pen_; }
    const TPen& pen() const { return pen_; }
    TBrush& brush() { return brush_; }
    const TBrush& brush() const { return brush_; }

    Point penPos() const { return penPos_; }
    void setPenPos(Point p) { penPos_ = p; }
    // The area drawing reaches: the whole bitmap.
    Rect clipRect() const { return {0, 0, bitmap_.width(), bitmap_.height()}; }

    // Font, pen and brush, to be put back after drawing with other ones.
    struct State {
        TFont font;
        TPen pen;
        TBrush brush;
    };
    State saveState() const { return {font_, pen_, brush_}; }
    void restoreState(const State& s) {
        font_ = s.font;
        pen_ = s.pen;
        brush_ = s.brush;
    }

    // Lines and shapes: outlined with the pen (its raster operation applies
    // to outline and fill), filled with the brush.
    void moveTo(int x, int y) { penPos_ = {x, y}; }
    void lineTo(int x, int y);
    void rectangle(int x1, int y1, int x2, int y2);
    void rectangle(const Rect& r) { rectangle(r.left, r.top, r.right, r.bottom); }
    void ellipse(int x1, int y1, int x2, int y2);
    void roundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
    void arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void polygon(std::span<const Point> points);   // closed, alternate fill; fewer than 2 points: nothing
    void polyline(std::span<const Point> points);  // open; the pen position stays
    void polyBezier(std::span<const Point> points);  // 3n + 1 points, else nothing; the pen position stays
    // The brush alone, copied without the pen's raster operation.
    void fillRect(const Rect& r);

    // Text with its top-left corner at (x, y) in the font's colour, on a box
    // of the brush colour when the brush is solid; along the font's
    // escapement. The pen position moves to (x + textWidth, y).
    void textOut(int x, int y, std::string_view utf8);
    // The same, turned `degrees` counter-clockwise; the font stays as it was.
    void textOut(int x, int y, std::string_view utf8, int degrees);
    Size textExtent(std::string_view utf8) const;
    int textWidth(std::string_view utf8) const { return textExtent(utf8).cx; }
    int textHeight(std::string_view utf8) const { return textExtent(utf8).cy; }

    // 00BBGGRR of a pixel, -1 outside the bitmap; setting one outside does nothing.
    TColor pixel(int x, int y) const { return bitmap_.pixel(x, y); }
    void setPixel(int x, int y, TColor color) { bitmap_.setPixel(x, y, color); }

    // Pictures, copied without raster operation and converted to this
    // bitmap's format. src may be this canvas's own bitmap.
    void draw(int x, int y, const TBitmap& src);
    // Leaves out the source pixels of colour `key` (a system colour is resolved first).
    void drawTransparent(int x, int y, const TBitmap& src, TColor key);
    // Nearest-pixel stretch of the whole picture into the rectangle; a
    // reversed rectangle mirrors.
    void stretchDraw(const Rect& dest, const TBitmap& src);
    // Nearest-pixel stretch of a part of src into a part of this canvas;
    // source pixels outside src are left out.
    void copyRect(const Rect& dest, const TCanvas& src, const Rect& srcRect);

private:
    TBitmap& bitmap_;
    TFont font_;
    TPen pen_;
    TBrush brush_;
    Point penPos_;
};

}  // namespace gdi
