// The Image object: drawing primitives and text. Each member hands its
// coordinates unchanged to the drawing surface, which applies the pixel rules
// (excluded right and bottom edges, unpainted end points, alternate fill,
// counter-clockwise arcs) and clips what falls outside the raster.
#include "image/TImage.h"
#include "platform/gdi/PointList.h"
#include "platform/ole/Variant.h"

namespace {

// A point list: the variant as text (numbers become their decimal text;
// arrays and objects fail with the conversion message), read in X,Y pairs.
std::vector<gdi::Point> pointsOf(const VARIANT& list) {
    return gdi::parsePointList(ole::variantToString(list));
}

}  // namespace

void TImage::arc(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                 std::int32_t Y3, std::int32_t X4, std::int32_t Y4) {
    canvas().arc(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TImage::chord(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                   std::int32_t Y3, std::int32_t X4, std::int32_t Y4) {
    canvas().chord(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TImage::pie(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                 std::int32_t Y3, std::int32_t X4, std::int32_t Y4) {
    canvas().pie(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TImage::ellipse(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    canvas().ellipse(X1, Y1, X2, Y2);
}

void TImage::fillRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    canvas().fillRect({X1, Y1, X2, Y2});
}

void TImage::rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    canvas().rectangle(X1, Y1, X2, Y2);
}

void TImage::roundRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                       std::int32_t Y3) {
    canvas().roundRect(X1, Y1, X2, Y2, X3, Y3);
}

void TImage::lineTo(std::int32_t X1, std::int32_t Y1) { canvas().lineTo(X1, Y1); }
void TImage::moveTo(std::int32_t X1, std::int32_t Y1) { canvas().moveTo(X1, Y1); }

void TImage::polyGon(const VARIANT& Points) { canvas().polygon(pointsOf(Points)); }
void TImage::polyLine(const VARIANT& Points) { canvas().polyline(pointsOf(Points)); }
void TImage::polyBezier(const VARIANT& Points) { canvas().polyBezier(pointsOf(Points)); }

void TImage::textOut(std::int32_t X1, std::int32_t Y1, const std::string& Text, std::int32_t Degree) {
    // A turned text draws with a turned copy of the font; the canvas font stays.
    if (Degree == 0)
        canvas().textOut(X1, Y1, Text);
    else
        canvas().textOut(X1, Y1, Text, Degree);
}

std::int32_t TImage::textWidth(const std::string& Text) { return canvas().textWidth(Text); }
std::int32_t TImage::textHeight(const std::string& Text) { return canvas().textHeight(Text); }
