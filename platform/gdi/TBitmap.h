// The raster: a device-dependent bitmap (the screen's 32-bit BGRX pixels, or a
// one-bit monochrome bitmap) or a device-independent one of 1, 2, 4, 8, 16, 24
// or 32 bits per pixel with its colour table or bit masks. Rows are stored
// top-down, each padded to 4 bytes, so that scanLine(y) and the BMP file form
// agree on the row layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    // Copies and moves carry the picture (pixels, palette, masks, flags, kept
    // file bytes); the canvas stays with its own bitmap and is not copied.
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;
    // Exchanges the pictures of two bitmaps; each keeps its canvas.
    void swapPicture(TBitmap& other) noexcept;

    int width() const { return r_.width; }
    int height() const { return r_.height; }
    bool empty() const { return r_.width == 0 || r_.height == 0; }

    // Device for device-dependent and for empty bitmaps; Bits15 for plain
    // 16-bit pixels (5-5-5, no masks), Bits16 for masks whose green mask is
    // 07E0, Bits32 for plain 32-bit pixels; Custom for every other mask set,
    // for 32 bits with masks and for 2 bits per pixel.
    PixelFormat pixelFormat() const;
    int bitsPerPixel() const { return r_.bpp; }
    bool isDevice() const { return r_.device; }
    bool monochrome() const { return r_.bpp == 1; }

    // Changes size keeping the format and the top-left picture; new pixels
    // are zero. Throws ole::Error("Out of system resources") when the memory
    // cannot be had, leaving the bitmap as it was. Negative sizes throw
    // std::invalid_argument (the caller decides what they mean).
    void setSize(int width, int height);
    // Converts to the format by nearest-colour matching, keeping the size:
    // Device → 32-bit BGRX device bitmap, Bits1 → black-and-white table,
    // Bits4 → system palette, Bits8 → halftone palette, Bits15 → 5-5-5,
    // Bits16 → masks F800/07E0/001F, Bits24, Bits32 → plain 32-bit.
    // Custom throws ole::Error("Invalid pixel format"). Asking for the format
    // the bitmap already has does nothing (a device bitmap counts as Device
    // whatever its depth).
    void setPixelFormat(PixelFormat format);
    // true: becomes a one-bit device bitmap in which pixels of colour
    // `background` are white and all others black. false: a one-bit bitmap
    // becomes a 32-bit device bitmap in which black pixels take `foreground`
    // and white pixels `background` (other colours of a one-bit table stay).
    // Asking for the state it already has does nothing.
    void setMonochrome(bool mono, TColor background = 0xFFFFFF, TColor foreground = 0);

    // A zeroed device-independent bitmap of the layout given (used by readers).
    // bitsPerPixel: 1, 2, 4, 8, 16, 24 or 32. An empty palette for 1-8 bits
    // means the default table (defaultPalette()); a palette larger than
    // 2^bitsPerPixel is cut. Masks (16/32 bits only) must be contiguous and
    // must not overlap; all three 0 mean the plain layout. Bad layouts throw
    // std::invalid_argument; memory failures ole::Error("Out of system resources").
    void assign(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette = {},
                std::uint32_t redMask = 0, std::uint32_t greenMask = 0, std::uint32_t blueMask = 0);
    // The same with the pixels left as the memory comes (row padding zeroed):
    // for readers and routines that write every pixel before any is read.
    void assignUnfilled(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette = {},
                        std::uint32_t redMask = 0, std::uint32_t greenMask = 0, std::uint32_t blueMask = 0);
    // A zeroed 32-bit BGRX device bitmap.
    void assignDevice(int width, int height);

    // Row y, 0 at the top; throws ole::Error("Scan line index out of range").
    // The non-const forms count as a change of the pixels (see keptFile()).
    std::uint8_t* scanLine(int y);
    const std::uint8_t* scanLine(int y) const;
    std::ptrdiff_t stride() const { return r_.stride; }
    std::uint8_t* bits();
    const std::uint8_t* bits() const { return r_.pixels.get(); }
    std::size_t byteCount() const { return std::size_t(r_.stride) * std::size_t(r_.height); }

    // The colour table (1-8 bits per pixel; for a monochrome device bitmap the
    // black-and-white table). Indices beyond the table read as black.
    const std::vector<RGBQuad>& palette() const { return r_.palette; }
    void setPalette(std::vector<RGBQuad> palette);  // cut to 2^bitsPerPixel entries

    // Bit masks of 16/32-bit bitmaps; all 0 for the plain layout.
    bool hasMasks() const { return r_.masks[0] | r_.masks[1] | r_.masks[2]; }
    std::uint32_t redMask() const { return r_.masks[0]; }
    std::uint32_t greenMask() const { return r_.masks[1]; }
    std::uint32_t blueMask() const { return r_.masks[2]; }

    // 00BBGGRR of a pixel; -1 outside. setPixel ignores points outside,
    // resolves system colours and takes the nearest entry of a colour table.
    TColor pixel(int x, int y) const;
    void setPixel(int x, int y, TColor color);
    // Fills the rectangle [left, right) × [top, bottom), clipped, with one colour.
    void fillRect(int left, int top, int right, int bottom, TColor color);
    void fill(TColor color) { fillRect(0, 0, r_.width, r_.height, color); }

    // The transparent colour carried from a GIF load; -1 when none.
    TColor transparentColor() const { return r_.transparent; }
    void setTransparentColor(TColor c) { r_.transparent = c; }

    // The picture came from a file with the old 12-byte header: the BMP writer
    // keeps that header. Cleared by assign() and by a change of format.
    bool os2Header() const { return r_.os2; }
    void setOs2Header(bool on) { r_.os2 = on; }

    // The bytes of the file the picture was read from, kept so that an
    // unchanged run-length-compressed picture is written back as it was.
    // Empty when none is kept; dropped by changed() and so by every write
    // access to the pixels, the palette, the size or the format.
    const std::vector<std::uint8_t>& keptFile() const;
    void keepFile(std::vector<std::uint8_t> bytes);
    void changed() { r_.kept.reset(); }

    // The drawing surface, made on first use; it stays with this bitmap.
    TCanvas& canvas();

private:
    // Frees a pixel block and takes its size off the count of live pixel memory.
    struct FreeDeleter {
        FreeDeleter() noexcept : bytes(0) {}
        explicit FreeDeleter(std::size_t n) noexcept : bytes(n) {}
        std::size_t bytes;
        void operator()(std::uint8_t* p) const;
    };
    using Pixels = std::unique_ptr<std::uint8_t[], FreeDeleter>;
    // Everything that makes up the picture, copied as one.
    struct Raster {
        int width = 0, height = 0, bpp = 32;
        bool device = true;
        std::ptrdiff_t stride = 0;
        Pixels pixels;
        std::vector<RGBQuad> palette;
        std::uint32_t masks[3] = {0, 0, 0};
        TColor transparent = -1;
        bool os2 = false;
        std::shared_ptr<const std::vector<std::uint8_t>> kept;
    };

    static Raster copyOf(const Raster& r);
    static Raster makeRaster(int width, int height, int bpp, bool device, bool zeroed = true);
    void assignLayout(int width, int height, int bitsPerPixel, std::vector<RGBQuad> palette, std::uint32_t redMask,
                      std::uint32_t greenMask, std::uint32_t blueMask, bool zeroed);
    void convert(Raster target);

    Raster r_;
    std::unique_ptr<TCanvas> canvas_;  // made on first use
};

// Copies the w × h area of src at (srcX, srcY) onto dest at (x, y), clipped to
// both bitmaps, converting the pixels to dest's format (nearest colour for a
// colour table). w or h < 0 means up to src's edge. src may be dest.
void blit(TBitmap& dest, int x, int y, const TBitmap& src, int srcX = 0, int srcY = 0, int w = -1,
          int h = -1);

// The bytes a row of `width` pixels takes at this depth, padded to 4.
std::ptrdiff_t rowStride(int width, int bitsPerPixel);

}  // namespace gdi
