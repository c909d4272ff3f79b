// The GDI object's geometry: rescaling to an exact size, thumbnails, fitting
// into a box with letterboxing, cutting out a rectangle, quarter turns and
// mirroring. The resizing members either replace the held image or, asked
// with CreateNew, give the new picture to a new GDI object made through the
// runtime as any client makes one, and leave the held image as it was.
//
// A zero or negative size makes the empty image, as the library's refusal
// does; a positive size whose pixels cannot be had fails with "Out of system
// resources" before anything changes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "gdiplus/TGDI.h"
#include "platform/gdi/DecodeLimits.h"
#include "platform/imaging/GpGraphics.h"
#include "platform/imaging/ImageHandles.h"
#include "platform/imaging/ImageScaling.h"
#include "platform/ole/Api.h"
#include "platform/ole/CallFailure.h"
#include "platform/ole/Error.h"
#include "server/NewObject.h"

namespace {

using imaging::GpBitmap;

[[noreturn]] void outOfResources() { throw ole::Error("Out of system resources"); }

void checkRaster(long long width, long long height) {
    if (width > 0 && height > 0 && !gdi::pictureFits(width, height)) outOfResources();
}

// A new GDI object, made through the runtime as any client makes one.
ole::ComPtr<IGDI> newGDI() { return server::newObject<IGDI>(CLSID_GDI, "GDI"); }

// The image a GDI object holds, reached through its __GPBitmap getter.
GpBitmap& imageOf(IGDI* gdi) {
    std::int32_t handle = 0;
    SetErrorInfo(0, nullptr);
    ole::passOnFailure(gdi->get___GPBitmap(&handle));
    return imaging::imageFromHandle(handle);
}

// The drawing target of Resize and ResizeGS: a new 24-bit bitmap, or the
// image of a new GDI object made at that size.
struct Target {
    GpBitmap own;
    ole::ComPtr<IGDI> object;
    GpBitmap* image = &own;
};

void makeTarget(Target& t, std::int32_t width, std::int32_t height, bool createNew) {
    checkRaster(width, height);
    if (createNew) {
        t.object = newGDI();
        SetErrorInfo(0, nullptr);
        ole::passOnFailure(t.object->Create(width, height));
        t.image = &imageOf(t.object.get());
    } else if (imaging::createBitmap(width, height, imaging::PixelFormat24bppRGB, t.own) == imaging::OutOfMemory) {
        outOfResources();
    }
}

void drawScaled(GpBitmap& target, int dx, int dy, int dw, int dh, const GpBitmap& source, int sx, int sy, int sw, int sh,
          std::int32_t mode) {
    if (imaging::drawImageRectRect(target, dx, dy, dw, dh, source, sx, sy, sw, sh,
                                   imaging::InterpolationMode(mode)) == imaging::OutOfMemory)
        outOfResources();
}

// a / b as floating point, failing where the floating-point unit would.
double divide(double a, double b) {
    if (b == 0) throw ole::Error(a == 0 ? "Invalid floating point operation" : "Floating point division by zero");
    return a / b;
}

int roundEven(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) outOfResources();
    return int(r);
}

}  // namespace

// NewHeight -1 keeps the held image's aspect ratio: the width's share of the
// height, rounded to the nearest pixel, halves to even (at least one for a
// positive width).
ole::ComPtr<IGDI> TGDI::resize(std::int32_t NewWidth, std::int32_t NewHeight, bool CopyExif, bool CreateNew,
                               std::int32_t InterpolationMode) {
    GpBitmap& image = held();
    if (NewHeight == -1) {
        NewHeight = 0;
        if (image.width() > 0 && NewWidth > 0) {
            const auto h = (long long)std::nearbyint(double(NewWidth) * image.height() / image.width());
            NewHeight = std::int32_t(std::clamp<long long>(h, 1, std::numeric_limits<std::int32_t>::max()));
        }
    }
    Target target;
    makeTarget(target, NewWidth, NewHeight, CreateNew);
    GpBitmap& into = *target.image;
    into.setResolution(image.horizontalResolution(), image.verticalResolution());
    imaging::clearImage(into, 0xFFFFFFFFu);
    // A mode the library does not know leaves a new context's own, bilinear.
    const std::int32_t mode =
        imaging::validInterpolationMode(InterpolationMode) ? InterpolationMode : imaging::InterpolationModeBilinear;
    drawScaled(into, 0, 0, NewWidth, NewHeight, image, 0, 0, image.width(), image.height(), mode);
    if (CopyExif) carryPropertyItems(image, into);
    if (CreateNew) return target.object;
    hold(std::move(target.own));
    return {};
}

ole::ComPtr<IGDI> TGDI::getThumbnailImage(std::int32_t Width, std::int32_t Height, bool CreateNew) {
    GpBitmap& image = held();
    if (Height == 0) {
        if (image.width() == 0) throw ole::Error("Division by zero");
        const long long h = (long long)image.height() * Width / image.width();
        if (h > std::numeric_limits<std::int32_t>::max()) outOfResources();
        Height = std::int32_t(std::max<long long>(h, std::numeric_limits<std::int32_t>::min()));
    }
    checkRaster(Width, Height);
    GpBitmap thumbnail;
    if (imaging::imageThumbnail(image, Width, Height, thumbnail) == imaging::OutOfMemory) outOfResources();
    if (!CreateNew) {
        hold(std::move(thumbnail));
        return {};
    }
    ole::ComPtr<IGDI> gdi = newGDI();
    struct Lent {
        std::int32_t handle;
        ~Lent() { imaging::unregisterImage(handle); }
    } lent{imaging::registerImage(thumbnail)};
    SetErrorInfo(0, nullptr);
    ole::passOnFailure(gdi->put___GPBitmap(lent.handle));
    return gdi;
}

ole::ComPtr<IGDI> TGDI::resizeGS(std::int32_t NewWidth, std::int32_t NewHeight, const std::string& Software,
                                 bool CreateNew, std::uint32_t FillColor) {
    GpBitmap& image = held();
    Target target;
    makeTarget(target, NewWidth, NewHeight, CreateNew);
    GpBitmap& into = *target.image;
    const std::int32_t iw = getWidth(), ih = getHeight();
    // The software text goes in with the other items once they travel.
    (void)Software;
    carryPropertyItems(image, into);
    into.setResolution(200, 200);
    imaging::clearImage(into, FillColor | 0xFF000000u);
    int x = 0, y = 0, w = NewWidth, h = NewHeight;
    const double g = divide(NewWidth, iw) * ih;
    if (0.95 * NewHeight > g) {
        h = roundEven(g);
        y = roundEven((NewHeight - h) / 2.0);
    } else if (g > 1.05 * NewHeight) {
        w = roundEven(divide(NewHeight, ih) * iw);
        x = roundEven((NewWidth - w) / 2.0);
    }
    drawScaled(into, x, y, w, h, image, 0, 0, iw, ih, imaging::InterpolationModeHighQualityBicubic);
    if (CreateNew) return target.object;
    hold(std::move(target.own));
    return {};
}

void TGDI::crop(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h) {
    GpBitmap& image = held();
    if (w == -1) w = std::int32_t(std::clamp<long long>((long long)getWidth() - X, INT32_MIN, INT32_MAX));
    if (h == -1) h = std::int32_t(std::clamp<long long>((long long)getHeight() - Y, INT32_MIN, INT32_MAX));
    checkRaster(w, h);
    GpBitmap target;
    if (imaging::createBitmap(w, h, imaging::PixelFormat24bppRGB, target) == imaging::OutOfMemory) outOfResources();
    target.setResolution(image.horizontalResolution(), image.verticalResolution());
    drawScaled(target, 0, 0, w, h, image, X, Y, w, h, imaging::InterpolationModeBicubic);
    carryPropertyItems(image, target);
    hold(std::move(target));
}

void TGDI::rotateFlip(signed char RotateType) { imaging::rotateFlip(held(), RotateType); }
