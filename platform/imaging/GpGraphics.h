// Drawing contexts of the imaging library, on cairo: clearing an image,
// drawing one image into another or onto a raster of the platform's GDI
// (the device context of an Image object) with bilinear scaling, and
// outlines and text drawn into an image.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gdi/TBitmap.h"
#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpFont.h"
#include "platform/imaging/GpPen.h"
#include "platform/imaging/GpStatus.h"

namespace imaging {

// GdipGraphicsClear: every pixel becomes argb, alpha included.
Status clearImage(GpBitmap& target, std::uint32_t argb);

// GdipDrawImageRect: source scaled into the rectangle (x, y, w, h); a negative
// width or height mirrors it about x or y. A zero width or height draws
// nothing. InvalidParameter when the source is the empty image; the source's
// alpha blends it over the target.
Status drawImageRect(GpBitmap& target, const GpBitmap& source, double x, double y, double w, double h);
Status drawImageRect(gdi::TBitmap& target, const GpBitmap& source, double x, double y, double w, double h);

// A drawing context on an image, as GdipGetImageGraphicsContext makes it:
// default settings, so outlines are not smoothed and pixel centres lie on
// whole coordinates; text is smoothed. What is drawn reaches the image at
// the latest when the context is deleted.
class GpGraphics {
public:
    // The empty image cannot be drawn into (InvalidParameter), nor can an
    // indexed one (OutOfMemory, as the library answers for it).
    static Status fromImage(GpBitmap& image, std::unique_ptr<GpGraphics>& out);
    ~GpGraphics();
    GpGraphics(const GpGraphics&) = delete;
    GpGraphics& operator=(const GpGraphics&) = delete;

    // Outlines. A pen narrower than a pixel (0 included) draws one pixel
    // wide. A line covers the pixels of both its ends; a rectangle w by h
    // covers w + 1 by h + 1 pixels; an ellipse fits the rectangle the same way.
    Status drawLine(const GpPen& pen, int x1, int y1, int x2, int y2);
    Status drawRectangle(const GpPen& pen, int x, int y, int w, int h);
    Status drawEllipse(const GpPen& pen, int x, int y, int w, int h);

    // GdipDrawString with the layout rectangle (x, y, 0, 0) and no format:
    // the text's layout box has its top-left corner at (x, y). No font:
    // InvalidParameter.
    Status drawString(std::u32string_view text, const GpFont* font, float x, float y, std::uint32_t brushArgb);
    // GdipMeasureString with the layout rectangle (0, 0, 0, 0) and no format.
    Status measureString(std::u32string_view text, const GpFont* font, double& width, double& height) const;

private:
    explicit GpGraphics(GpBitmap& image);
    struct Surface;
    GpBitmap& image_;
    std::unique_ptr<Surface> surface_;
};

}  // namespace imaging
