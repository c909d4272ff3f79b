// The raster: a device-dependent bitmap (the screen's 32-bit BGRX pixels) or a
// device-independent one of 1, 4, 8, 16, 24 or 32 bits per pixel with its
// colour table or bit masks. Rows are stored top-down, each padded to 4 bytes,
// so that scanLine(y) and the BMP file form agree on the row layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gdi {

// 00BBGGRR, red in the low byte; a negative value names a system colour.
using TColor = std::int32_t;

struct RGBQuad {
    std::uint8_t blue, green, red, reserved;
    bool operator==(const RGBQuad&) const = default;
};

enum class PixelFormat { Device, Bits1, Bits4, Bits8, Bits15, Bits16, Bits24, Bits32, Custom };

class TCanvas;

class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap& other);             // deep copy of pixels, palette, masks and flags
    TBitmap& operator=(const TBitmap& other);  // canvas state is not copied

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // Device for the screen's bitmaps; Bits15/Bits16 differ by their masks,
    // Custom for 16/32-bit bit fields that are neither 5-5-5 nor 5-6-5.
    PixelFormat pixelFormat() const;
    int bitsPerPixel() const { return bpp_; }
    bool isDevice() const { return device_; }

    // Changes size keeping the format; new pixels are zero. Throws
    // ole::Error("Out of system resources") when the memory cannot be had,
    // leaving the bitmap as it was.
    void setSize(int width, int height);
    // Converts to the format (colour matching by nearest colour); same format: no-op.
    void setPixelFormat(PixelFormat format);
    // A device-independent layout chosen explicitly (used by readers).
    void assign(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette = {},
                std::uint32_t redMask = 0, std::uint32_t greenMask = 0, std::uint32_t blueMask = 0);

    std::uint8_t* scanLine(int y);               // row y, 0 at the top; throws "Scan line index out of range"
    const std::uint8_t* scanLine(int y) const;
    std::ptrdiff_t stride() const { return stride_; }
    std::uint8_t* bits() { return pixels_.get(); }
    const std::uint8_t* bits() const { return pixels_.get(); }

    const std::vector<RGBQuad>& palette() const { return palette_; }
    void setPalette(std::vector<RGBQuad> palette);
    std::uint32_t redMask() const { return masks_[0]; }
    std::uint32_t greenMask() const { return masks_[1]; }
    std::uint32_t blueMask() const { return masks_[2]; }

    // 00BBGGRR of a pixel; -1 outside. setPixel ignores points outside.
    TColor pixel(int x, int y) const;
    void setPixel(int x, int y, TColor rgb);

    bool monochrome() const { return bpp_ == 1; }

    // The transparent colour carried from a GIF load; -1 when none.
    TColor transparentColor() const { return transparent_; }
    void setTransparentColor(TColor c) { transparent_ = c; }

    TCanvas& canvas();

private:
    int width_ = 0, height_ = 0, bpp_ = 32;
    bool device_ = true;
    std::ptrdiff_t stride_ = 0;
    std::unique_ptr<std::uint8_t[]> pixels_;
    std::vector<RGBQuad> palette_;
    std::uint32_t masks_[3] = {0, 0, 0};
    TColor transparent_ = -1;
    std::unique_ptr<TCanvas> canvas_;
};

}  // namespace gdi
