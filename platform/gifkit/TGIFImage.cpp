/*
 * Keeps a list of picture frames and converts it to GIF bytes and back. Saving turns each frame
 * into a palette with indices and drives GifFileWriter: the first frame's palette becomes the
 * global table, later frames carry local ones. Loading decodes the first image of the data and
 * replaces the whole list with that single frame. Transparency is a colour in the frames but a
 * palette index in the file, so each direction translates it through the palette.
 */
#include "platform/gifkit/TGIFImage.h"

#include <algorithm>

#include "platform/gifkit/ColorReduction.h"
#include "platform/gifkit/GifFileReader.h"
#include "platform/gifkit/GifFileWriter.h"
#include "platform/ole/Error.h"
#include "platform/shell/SafeFile.h"

namespace gifkit {

namespace {

// Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF. The device pixels in
// pictureOf have blue lowest instead.
gdi::TColor colorOf(const gdi::RGBQuad& q) { return q.red | (q.green << 8) | (q.blue << 16); }

// The first entry of exactly this colour, -1 when there is none.
int indexOfColor(const std::vector<gdi::RGBQuad>& table, gdi::TColor color) {
    if (color < 0) return -1;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (colorOf(table[i]) == color) return static_cast<int>(i);
    return -1;
}

// A picture with a colour table keeps its table and its pixel values. Values
// past the end of a short table read as black, so the table is lengthened
// with black to cover them.
IndexedPicture fromColorTable(const gdi::TBitmap& picture) {
    IndexedPicture out;
    out.width = picture.width();
    out.height = picture.height();
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
    const int bpp = picture.bitsPerPixel();
    const int mask = (1 << bpp) - 1;
    int highest = 0;
    std::uint8_t* dst = out.indices.data();
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < out.width; ++x) {
            int bit = x * bpp;
            // Pixels are packed from the high bits down. At 4 bits per pixel, x = 3 gives bit 12,
            // so byte 1 with a shift of 8 - 4 - 4 = 0, its low half.
            int value = (row[bit >> 3] >> (8 - bpp - (bit & 7))) & mask;
            highest = std::max(highest, value);
            *dst++ = static_cast<std::uint8_t>(value);
        }
    }
    out.palette = picture.palette();
    if (out.palette.size() < static_cast<std::size_t>(highest) + 1) out.palette.resize(highest + 1, {0, 0, 0, 0});
    if (out.palette.empty()) out.palette.push_back({0, 0, 0, 0});
    return out;
}

// Pictures of up to 8 bits keep their own table; deeper ones go through reduceColors. The
// transparent colour is passed along as the one to keep, so that, if the picture uses it,
// saveToBytes finds an entry matching it exactly.
IndexedPicture indexedFrom(const gdi::TBitmap& picture, gdi::TColor transparent) {
    const int bpp = picture.bitsPerPixel();
    if (bpp <= 8) return fromColorTable(picture);
    if (picture.empty()) return reduceColors(nullptr, 0, 0, 0, 4);
    if (!picture.hasMasks() && (bpp == 24 || bpp == 32))
        return reduceColors(picture.bits(), picture.stride(), picture.width(), picture.height(), bpp / 8, transparent);
    // Other layouts, such as 16 bits or channel masks, are not plain blue, green, red bytes. The
    // conversion is done on a copy because the frame's picture must stay as it is.
    gdi::TBitmap copy(picture);
    copy.setPixelFormat(gdi::PixelFormat::Bits24);
    return reduceColors(copy.bits(), copy.stride(), copy.width(), copy.height(), 3, transparent);
}

// Delays, transparency and looping are written as extension blocks, which call for the 89a
// signature. A lone frame with no interval and no transparent colour is marked 87a.
bool isGif89a(const std::vector<TGIFFrame>& frames) {
    if (frames.size() > 1) return true;
    return std::any_of(frames.begin(), frames.end(),
                       [](const TGIFFrame& f) { return f.interval != 0 || f.transparentColor >= 0; });
}

// The picture of a decoded image: one bit for two colours, else device pixels.
gdi::TBitmap pictureOf(const DecodedGifImage& image) {
    std::vector<gdi::RGBQuad> table = image.palette;
    if (table.empty())  // no colour table at all: the values are shown as greys
        for (int i = 0; i < 256; ++i)
            table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    gdi::TBitmap picture;
    const int w = image.width, h = image.height;
    if (table.size() == 2) {
        picture.assign(w, h, 1, table);
        for (int y = 0; y < h; ++y) {
            // Bits are only ever set here, so the rows must start out zeroed. The leftmost pixel
            // is the high bit: x = 10 sets 0x20 in byte 1.
            std::uint8_t* row = picture.scanLine(y);
            const std::uint8_t* src = image.indices.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                if (src[x] == 1) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    } else {
        // Values past the end of the table show black, as in any colour table.
        std::uint32_t lut[256] = {};
        // The reader stops a table at 256 entries, so this stays inside lut.
        for (std::size_t i = 0; i < table.size(); ++i)
            lut[i] = table[i].blue | (table[i].green << 8) | (table[i].red << 16);
        picture.assignDevice(w, h);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint8_t*>(picture.scanLine(y));
            const std::uint8_t* src = image.indices.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                std::uint32_t v = lut[src[x]];
                row[4 * x] = static_cast<std::uint8_t>(v);
                row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                row[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
                row[4 * x + 3] = 0;
            }
        }
    }
    // An index past the table names no colour, so none is set.
    if (image.transparentIndex >= 0 && static_cast<std::size_t>(image.transparentIndex) < table.size())
        picture.setTransparentColor(colorOf(table[image.transparentIndex]));
    return picture;
}

}  // namespace

std::size_t TGIFImage::add(const gdi::TBitmap& picture) {
    TGIFFrame frame;
    frame.picture = picture;
    frame.transparentColor = picture.transparentColor();
    frames_.push_back(std::move(frame));
    return frames_.size() - 1;
}

std::vector<std::uint8_t> TGIFImage::saveToBytes() const {
    if (frames_.empty()) throw ole::Error("Brak danych GIF do zapisu");
    // Width and height are maximised separately, so frames of 100x20 and 30x50 get a 100x50 screen
    // that holds both at (0, 0).
    int width = 0, height = 0;
    for (const TGIFFrame& f : frames_) {
        width = std::max(width, f.picture.width());
        height = std::max(height, f.picture.height());
    }
    // The file holds sizes in 16 bits; a larger picture would be written cut.
    if (width > 0xFFFF || height > 0xFFFF) throw ole::Error("GIF image is too large");
    // Every frame is reduced before writing starts, since the header already needs the first
    // palette.
    std::vector<IndexedPicture> pictures;
    pictures.reserve(frames_.size());
    for (const TGIFFrame& f : frames_) pictures.push_back(indexedFrom(f.picture, f.transparentColor));

    std::vector<std::uint8_t> out;
    GifFileWriter writer(out);
    const std::vector<gdi::RGBQuad>& global = pictures.front().palette;
    // A background colour missing from the first palette falls back to entry 0.
    int background = indexOfColor(global, background_);
    writer.header(isGif89a(frames_), width, height, global, static_cast<std::uint8_t>(std::max(background, 0)));
    if (looping_ && frames_.size() > 1) writer.loopExtension(repeatCount_);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const TGIFFrame& f = frames_[i];
        // The control block applies to the image that follows it, so it has to come first.
        // Intervals are ten times finer than the file's hundredths of a second: 125 is written as
        // 12.
        if (f.interval != 0 || f.transparentColor >= 0)
            writer.graphicControl(static_cast<std::uint16_t>(f.interval / 10),
                                  indexOfColor(pictures[i].palette, f.transparentColor));
        writer.image(pictures[i], i > 0);
    }
    writer.trailer();
    return out;
}

void TGIFImage::saveToFile(const std::string& path) const {
    // The bytes are complete before the file is touched, so a failed conversion leaves an existing
    // file alone.
    std::vector<std::uint8_t> bytes = saveToBytes();
    shell::writeFileAtomically(path, bytes);
}

// Decoding works on locals and frames_ is replaced last, so data that cannot be read leaves the
// current frames in place.
void TGIFImage::loadFromBytes(std::span<const std::uint8_t> bytes) {
    DecodedGifImage image = readFirstGifImage(bytes);
    TGIFFrame frame;
    frame.picture = pictureOf(image);
    frame.transparentColor = frame.picture.transparentColor();
    // A delay of 6554 would become 65540 and wrap in 16 bits, so it is held at 65535.
    frame.interval = static_cast<std::uint16_t>(std::min<int>(image.delay * 10, 0xFFFF));
    std::vector<TGIFFrame> frames;
    frames.push_back(std::move(frame));
    frames_ = std::move(frames);
}

void TGIFImage::loadFromFile(const std::string& path) { loadFromBytes(shell::readWholeFile(path)); }

}  // namespace gifkit
