// The Image object: cut, paste, copy and crop; barcodes.
#include <algorithm>
#include <limits>

#include "image/TImage.h"
#include "platform/barcode/TBarcode.h"
#include "platform/gdi/BmpCodec.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/Error.h"

namespace {

// Corners computed from client numbers may leave the 32-bit range; such a
// corner lies far outside any raster, so saturating it changes nothing drawn.
std::int32_t saturate(std::int64_t v) {
    // The clamp is done in 64 bits and the cast comes last, so 2147483647 + 10 comes out as
    // 2147483647 rather than wrapping to a negative corner.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Decodes the client's bytes as a BMP into a bitmap of its own. An exception from either step
// reaches the caller of pasteRect before the canvas has been touched.
gdi::TBitmap bitmapFromBytes(const VARIANT& bytes) {
    std::vector<std::uint8_t> data = ole::readByteArray(bytes);
    gdi::TBitmap picture;
    gdi::readBmp(picture, data);
    return picture;
}

}  // namespace

ole::Variant TImage::copyRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    // Both corners belong to the piece.
    const std::int64_t w = std::int64_t(X2) - X1 + 1, h = std::int64_t(Y2) - Y1 + 1;
    // Reversed corners are not an error: X1 = 10 with X2 = 9 gives w = 0 and an empty byte array.
    // X2 = 10 gives one column.
    if (w <= 0 || h <= 0) return ole::makeByteArray(nullptr, 0);
    // Checked before the casts below, which would cut the value: corners at the two ends of the
    // 32-bit range give w = 4294967296.
    if (w > std::numeric_limits<std::int32_t>::max() || h > std::numeric_limits<std::int32_t>::max())
        throw ole::Error("Out of system resources");
    gdi::TBitmap piece;
    piece.assignDevice(static_cast<int>(w), static_cast<int>(h));
    gdi::blit(piece, 0, 0, raster_, X1, Y1, static_cast<int>(w), static_cast<int>(h));
    return ole::makeByteArray(gdi::writeBmp(piece));
}

void TImage::pasteRect(const VARIANT& Bitmap, std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    gdi::TBitmap picture = bitmapFromBytes(Bitmap);
    // A -1 in either far coordinate drops both, and the picture is placed by its top-left corner
    // alone.
    if (X2 == -1 || Y2 == -1)
        canvas().draw(X1, Y1, picture);
    else
        canvas().stretchDraw({X1, Y1, X2, Y2}, picture);
}

void TImage::copyRectTo(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t DestX1,
                        std::int32_t DestY1, std::int32_t DestX2, std::int32_t DestY2) {
    gdi::Rect dest{DestX1, DestY1, DestX2, DestY2};
    // Without a full destination the piece keeps its size: source 10,20 to 30,50 put at 100,100
    // ends at 120,130. The sums run in 64 bits before they are saturated.
    if (DestX2 == -1 || DestY2 == -1)
        dest = {DestX1, DestY1, saturate(std::int64_t(DestX1) + X2 - X1), saturate(std::int64_t(DestY1) + Y2 - Y1)};
    // The canvas copies a raster onto itself through a snapshot, so
    // overlapping areas come out as a copy through a temporary raster would.
    canvas().copyRect(dest, canvas(), {X1, Y1, X2, Y2});
}

void TImage::crop(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    // -1 means up to the raster's edge: with a raster 200 wide and X = 50 the width is 150.
    const std::int64_t width = w == -1 ? std::int64_t(raster_.width()) - X : w;
    const std::int64_t height = h == -1 ? std::int64_t(raster_.height()) - Y : h;
    // The kept piece moves to the origin before the size changes, because a narrower raster no
    // longer holds the columns on its right. The far corner here is X + width, one past the last
    // column, unlike the inclusive corners of copyRect.
    if (X > 0 || Y > 0)
        copyRectTo(X, Y, saturate(X + width), saturate(Y + height), 0, 0, -1, -1);
    setWidth(saturate(width));
    setHeight(saturate(height));
}

// Barcodes -----------------------------------------------------------------------

namespace {

// Shared by both barcode members: fills in a TBarcode, then paints its elements as polygons on the
// image's canvas, with the bars in the pen colour found on entry.
void drawBarcode(gdi::TCanvas& canvas, barcode::Symbology symbology, const std::string& text, std::int32_t height,
                 std::int32_t lineWidth, std::int32_t angle, std::int32_t top, std::int32_t left) {
    barcode::TBarcode bc;
    bc.symbology = symbology;
    bc.text = text;
    // Anything outside 1..49 leaves the component's default of one pixel, so 0 and 50 both draw
    // the thinnest symbol.
    if (lineWidth >= 1 && lineWidth <= 49) bc.moduleWidth = lineWidth;
    bc.ratio = 2.0;
    bc.height = height;
    // A negative left or top takes that coordinate from the pen position, each independently of
    // the other.
    bc.left = left < 0 ? canvas.penPos().x : left;
    bc.top = top < 0 ? canvas.penPos().y : top;
    bc.angle = angle;

    // The state must be saved before the pen and brush are changed, and declared before the guard
    // that refers to it so that it outlives the guard. The bar colour is copied because the sink
    // below overwrites the pen colour for each element.
    const gdi::TCanvas::State saved = canvas.saveState();
    const gdi::TColor barColor = canvas.pen().color();
    // Put the canvas back however the drawing ends; what was drawn stays.
    struct Restore {
        gdi::TCanvas& canvas;
        const gdi::TCanvas::State& state;
        ~Restore() { canvas.restoreState(state); }
    } restore{canvas, saved};

    canvas.pen().setWidth(1);
    canvas.pen().setStyle(gdi::PenStyle::Solid);
    canvas.brush().setStyle(gdi::BrushStyle::Solid);
    bc.draw([&](const std::array<barcode::Corner, 4>& corners, bool bar) {
        // Spaces are painted white, not skipped, so the symbol covers what lay under it. The
        // outline has the fill's colour because a one-pixel bar has its left and right corners in
        // the same column, leaving no area to fill.
        const gdi::TColor color = bar ? barColor : 0xFFFFFF;
        canvas.pen().setColor(color);
        canvas.brush().setColor(color);
        const gdi::Point points[4] = {{corners[0].x, corners[0].y},
                                      {corners[1].x, corners[1].y},
                                      {corners[2].x, corners[2].y},
                                      {corners[3].x, corners[3].y}};
        canvas.polygon(points);
    });
}

}  // namespace

void TImage::drawEAN13(const std::string& Code, std::int32_t Height, std::int32_t LineWidth, std::int32_t Angle,
                       std::int32_t Top, std::int32_t Left) {
    // Up to 12 characters: zero-padded to 12 and led by the digit 2.
    std::string text = Code;
    // "12345" becomes "000000012345" and then "2000000012345". A 13-character code passes
    // unchanged, and a longer one is left for ean13Elements to judge after it has trimmed blanks.
    if (text.size() < 12) text.insert(0, 12 - text.size(), '0');
    if (text.size() < 13) text.insert(0, 1, '2');
    drawBarcode(canvas(), barcode::Symbology::EAN13, text, Height, LineWidth, Angle, Top, Left);
}

void TImage::drawEAN128(const std::string& Code, std::int32_t Height, std::int32_t LineWidth, std::int32_t Angle,
                        std::int32_t Top, std::int32_t Left) {
    // The code goes in as it is: start, FNC1 and check symbol are added by ean128Values.
    drawBarcode(canvas(), barcode::Symbology::EAN128B, Code, Height, LineWidth, Angle, Top, Left);
}
