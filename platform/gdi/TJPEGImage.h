// The JPEG component over libjpeg(-turbo): baseline JFIF compression of a
// raster at a quality of 1-100, and full-size decompression to a 24-bit
// raster (colour) or an 8-bit raster with a grey palette (greyscale).
// Data libjpeg rejects fails with ole::Error("JPEG error #<n>"), n from the
// system's own table of JPEG faults (platform/gdi/JpegErrors.h); a picture
// whose raster would not fit the decode limits with "Out of system resources".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace gdi {

class TJPEGImage {
public:
    static constexpr int kDefaultQuality = 90;

    // 1-100; values outside are limited to that range.
    int compressionQuality() const { return quality_; }
    void setCompressionQuality(int quality);

    // Encodes the picture, taken as 24-bit colour, with libjpeg's default
    // settings at the compression quality: baseline, not progressive.
    std::vector<std::uint8_t> compress(const TBitmap& picture) const;

    // The JPEG data the component holds; decompress() decodes it.
    void loadFromBytes(std::span<const std::uint8_t> bytes) { data_.assign(bytes.begin(), bytes.end()); }
    const std::vector<std::uint8_t>& data() const { return data_; }

    // Decodes the held data at full size into dest, which is replaced only when
    // the whole picture was read. A file that ends before its picture does
    // fails like any other data libjpeg rejects; damage inside the data that
    // libjpeg can step over leaves the picture it repaired.
    void decompress(TBitmap& dest) const { decompress(data_, dest); }
    static void decompress(std::span<const std::uint8_t> bytes, TBitmap& dest);

private:
    int quality_ = kDefaultQuality;
    std::vector<std::uint8_t> data_;
};

// A compression in two steps, so that whatever libjpeg refuses about a
// picture (its size, the memory it needs) shows before the caller creates a
// file for it: the constructor checks the picture and writes the headers into
// the encoder's own buffer; write() encodes the rows and hands the whole
// stream on, 64 KB at a time. The rows are taken where they are in the
// picture; a layout libjpeg cannot take (indexed, 15 or 16 bits, masks, a
// one-bit device bitmap) is turned into 24-bit colour a band of rows at a
// time, so no copy of the whole picture is made. The bytes are those
// TJPEGImage::compress() gives.
class TJPEGEncoder {
public:
    // Takes the next bytes of the stream; false when it cannot (a write
    // failed), and the encoding then fails with ole::Error("Stream write error").
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;

    // quality 1-100 (limited to that range). Data libjpeg rejects fails with
    // ole::Error("JPEG error #<libjpeg's message number>").
    TJPEGEncoder(const TBitmap& picture, int quality);
    ~TJPEGEncoder();
    TJPEGEncoder(const TJPEGEncoder&) = delete;
    TJPEGEncoder& operator=(const TJPEGEncoder&) = delete;

    // Encodes the picture into sink; call once. The picture must not change
    // in between.
    void write(const Sink& sink);

    struct State;  // libjpeg's side, opaque

private:
    std::unique_ptr<State> s_;
};

// The quality the Image members ask for: only the low 8 bits of the value
// count, and the encoder then limits them to 1-100 (0 gives 1, 101-255 give 100).
int jpegQualityFrom(std::int32_t value);

}  // namespace gdi
