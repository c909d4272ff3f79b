#include "platform/gifkit/GifFileReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/gdi/DecodeLimits.h"
#include "platform/ole/Error.h"

namespace gifkit {

namespace {

struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::size_t remaining() const { return bytes.size() - pos; }
};

// giflib's input callback (it must not throw): a short count tells it the data has ended.
int readFromMemory(GifFileType* gif, GifByteType* dst, int wanted) {
    auto* src = static_cast<MemorySource*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), src->remaining());
    if (n > 0) std::memcpy(dst, src->bytes.data() + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

[[noreturn]] void fail(int error) {
    switch (error) {
        case D_GIF_ERR_READ_FAILED:
        case D_GIF_ERR_EOF_TOO_SOON:
        case D_GIF_ERR_NO_SCRN_DSCR:  // giflib's word for a screen descriptor cut short
            throw ole::Error("Stream read error");
        case D_GIF_ERR_NOT_ENOUGH_MEM: throw ole::Error("Out of system resources");
        default: throw ole::Error("GIF image is not valid");
    }
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

std::vector<gdi::RGBQuad> tableOf(const ColorMapObject* map) {
    std::vector<gdi::RGBQuad> table;
    if (!map || !map->Colors) return table;
    for (int i = 0; i < map->ColorCount && i < 256; ++i)
        table.push_back({map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0});
    return table;
}

void readExtension(GifFileType* gif, DecodedGifImage& image) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail(gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        image.transparentIndex = (block[1] & 0x01) ? block[4] : -1;
        image.delay = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail(gif->Error);
    }
}

// An upper bound on the pixels the remaining bytes can encode: every code takes
// at least 3 bits and stands for at most 4096 pixels. A header that claims more
// belongs to data that ends early, and is refused before any memory is taken.
bool couldHold(std::size_t remainingBytes, std::uint64_t pixels) {
    std::uint64_t codes = static_cast<std::uint64_t>(remainingBytes) * 8 / 3 + 1;
    return pixels <= codes * 4096;
}

void readPixels(GifFileType* gif, DecodedGifImage& image) {
    const int w = image.width, h = image.height;
    image.indices.resize(static_cast<std::size_t>(w) * h);
    // Interlaced images come in four passes: every 8th row from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const bool interlaced = gif->Image.Interlace;
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
        for (int y = interlaced ? kStart[pass] : 0; y < h; y += interlaced ? kStep[pass] : 1) {
            GifPixelType* row = image.indices.data() + static_cast<std::size_t>(y) * w;
            if (DGifGetLine(gif, row, w) == GIF_ERROR) fail(gif->Error);
        }
    }
}

}  // namespace

DecodedGifImage readFirstGifImage(std::span<const std::uint8_t> bytes) {
    MemorySource src{bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&src, readFromMemory, &error));
    if (!gif) fail(error);

    DecodedGifImage image;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) fail(gif->Error);
        if (record == EXTENSION_RECORD_TYPE) {
            readExtension(gif.get(), image);
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) fail(gif->Error);
            image.width = gif->Image.Width;
            image.height = gif->Image.Height;
            // An image of no rows or no columns has no picture to show.
            if (image.width <= 0 || image.height <= 0) fail(D_GIF_ERR_DATA_TOO_BIG);
            if (!couldHold(src.remaining(), static_cast<std::uint64_t>(image.width) * image.height))
                throw ole::Error("Stream read error");
            if (!gdi::pictureFits(image.width, image.height)) throw ole::Error("Out of system resources");
            image.palette = tableOf(gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap);
            try {
                readPixels(gif.get(), image);
            } catch (const std::bad_alloc&) {
                throw ole::Error("Out of system resources");
            }
            return image;
        } else {
            // The trailer (or anything else) before any image: nothing to show.
            fail(D_GIF_ERR_NO_IMAG_DSCR);
        }
    }
}

}  // namespace gifkit
