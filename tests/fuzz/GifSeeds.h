// Small GIF files for the replays of the GIF fuzz entries: our writer's files
// of two-colour, palette and many-colour pictures, with and without the
// graphic control and looping extensions, and each again as interlaced.
#pragma once

#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/TBitmap.h"
#include "platform/gifkit/TGIFImage.h"

namespace fuzzsupport {

// Where the first image descriptor of a well-formed file starts: past the
// screen descriptor, the global colour table and the extensions.
inline std::size_t firstImage(const Bytes& file) {
    std::size_t at = 13;
    if (file.size() > 10 && (file[10] & 0x80)) at += 3 * (std::size_t(2) << (file[10] & 7));
    while (at + 1 < file.size() && file[at] == 0x21) {
        at += 2;
        while (at < file.size() && file[at] != 0) at += std::size_t(file[at]) + 1;
        ++at;
    }
    return at;
}

inline std::vector<Bytes> gifSeeds() {
    std::vector<gdi::TBitmap> pictures;
    for (int bpp : {1, 4, 8}) {
        gdi::TBitmap b;
        b.assign(19, 11, bpp, gdi::grayPalette(1 << bpp));
        for (int y = 0; y < 11; ++y)
            for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = std::uint8_t(i * 37 + y * 11);
        pictures.push_back(b);
    }
    gdi::TBitmap colours;
    colours.assignDevice(23, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) colours.setPixel(x, y, (x * 11) | (y * 29) << 8 | ((x ^ y) * 9) << 16);
    pictures.push_back(colours);

    std::vector<Bytes> out;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        gifkit::TGIFImage gif;
        gif.add(pictures[i]);
        if (i % 2) gif.frames()[0].interval = 120, gif.frames()[0].transparentColor = pictures[i].pixel(0, 0);
        if (i == 2) {  // an animation
            gif.add(pictures[0]);
            gif.setLooping(true);
        }
        Bytes file = gif.saveToBytes();
        out.push_back(file);
        // The same image data read as interlaced rows: the image descriptor's flag set.
        if (const std::size_t at = firstImage(file); at + 10 < file.size()) {
            file[at + 9] |= 0x40;
            out.push_back(std::move(file));
        }
    }
    return out;
}

}  // namespace fuzzsupport
