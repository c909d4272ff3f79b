// Helpers shared by the GIF component tests: pictures made in the test and an
// independent look at written files through giflib's own slurping reader.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

inline gdi::TColor rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// A device picture painted by f(x, y) -> 00BBGGRR.
template <class F>
gdi::TBitmap devicePicture(int w, int h, F f) {
    gdi::TBitmap b;
    b.assignDevice(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, f(x, y));
    return b;
}

// giflib's full reader over bytes in memory, for checking what we write.
struct Slurped {
    struct Closer {
        void operator()(GifFileType* g) const {
            int e;
            DGifCloseFile(g, &e);
        }
    };
    std::unique_ptr<GifFileType, Closer> gif;
    Bytes data;
    std::size_t pos = 0;

    explicit Slurped(Bytes bytes) : data(std::move(bytes)) {
        int error = 0;
        gif.reset(DGifOpen(this, &Slurped::read, &error));
        if (gif && DGifSlurp(gif.get()) != GIF_OK) gif.reset();
    }
    static int read(GifFileType* g, GifByteType* dst, int n) {
        auto* self = static_cast<Slurped*>(g->UserData);
        std::size_t k = std::min<std::size_t>(n, self->data.size() - self->pos);
        if (k > 0) std::memcpy(dst, self->data.data() + self->pos, k);
        self->pos += k;
        return static_cast<int>(k);
    }
    std::string version() const { return std::string(data.begin() + 3, data.begin() + 6); }
    // The colour of pixel (x, y) of image i, through its colour table.
    gdi::TColor color(int i, int x, int y) const {
        const SavedImage& im = gif->SavedImages[i];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        int index = im.RasterBits[y * im.ImageDesc.Width + x];
        const GifColorType& c = map->Colors[index];
        return rgb(c.Red, c.Green, c.Blue);
    }
    int index(int i, int x, int y) const {
        const SavedImage& im = gif->SavedImages[i];
        return im.RasterBits[y * im.ImageDesc.Width + x];
    }
    // The graphic control block before image i, if any.
    bool control(int i, GraphicsControlBlock& gcb) const {
        for (int k = 0; k < gif->SavedImages[i].ExtensionBlockCount; ++k) {
            const ExtensionBlock& e = gif->SavedImages[i].ExtensionBlocks[k];
            if (e.Function == GRAPHICS_EXT_FUNC_CODE) {
                DGifExtensionToGCB(e.ByteCount, e.Bytes, &gcb);
                return true;
            }
        }
        return false;
    }
};

inline bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace giftest
