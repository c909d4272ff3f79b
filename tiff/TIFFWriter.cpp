#include "tiff/TIFFWriter.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <span>

#include "platform/gdi/Palettes.h"
#include "platform/ole/Error.h"
#include "platform/shell/SafeFile.h"
#include "tiff/TIFD.h"
#include "tiff/TLZW.h"

namespace tiffcodec {

namespace {

using Sink = std::function<void(std::uint64_t offset, std::span<const std::uint8_t> bytes)>;

// The raster in a depth the file can hold, and for indexed rasters the value
// each palette index is written as: the nearest of white and black (1 bit) or
// of the grays 17k (4 bits) or k (8 bits). 32-bit pixels without masks are
// read as they are; other layouts (device bitmaps of other depths, 15 and 16
// bits, masks, 2 bits) are converted to 24 bits one strip at a time, so that
// no copy of the whole picture is ever made.
class Source {
public:
    Source(const Source&) = delete;
    explicit Source(const gdi::TBitmap& raster) : src_(&raster) {
        switch (raster.pixelFormat()) {
            case gdi::PixelFormat::Bits1: bpp_ = 1; break;
            case gdi::PixelFormat::Bits4: bpp_ = 4; break;
            case gdi::PixelFormat::Bits8: bpp_ = 8; break;
            case gdi::PixelFormat::Bits24: bpp_ = 24; break;
            default:
                bpp_ = 24;
                step_ = raster.bitsPerPixel() == 32 && !raster.hasMasks() ? 4 : 0;
                break;
        }
        if (bpp_ == 24) return;
        const std::vector<gdi::RGBQuad> target =
            bpp_ == 1 ? std::vector<gdi::RGBQuad>{{255, 255, 255, 0}, {0, 0, 0, 0}} : gdi::grayPalette(1 << bpp_);
        const auto& table = src_->palette();
        for (std::size_t i = 0; i < (std::size_t(1) << bpp_); ++i) {
            std::uint32_t rgb = i < table.size() ? gdi::quadToRgb(table[i]) : 0;  // missing entries read as black
            value_[i] = static_cast<std::uint8_t>(gdi::nearestIndex(target, rgb));
        }
    }

    int bitsPerPixel() const { return bpp_; }
    int width() const { return src_->width(); }
    int height() const { return src_->height(); }

    // Makes room for strips of up to `rows` rows of a layout that is converted.
    void reserve(int rows) {
        if (step_ == 0) band_.assign(src_->width(), rows, 24);
    }

    // Rows [first, first + rows) are about to be fetched: a layout that is
    // converted gets them in 24 bits.
    void prepare(int first, int rows) {
        if (step_ != 0) return;
        if (band_.height() < rows) reserve(rows);
        gdi::blit(band_, 0, 0, *src_, 0, first, src_->width(), rows);
        bandFirst_ = first;
    }

    // Row y in the file's form into out, which must be zero for 1 and 4 bits.
    void fetch(int y, std::uint8_t* out) const {
        const int w = src_->width();
        switch (bpp_) {
            case 1: {
                const std::uint8_t* in = src_->scanLine(y);
                for (int x = 0; x < w; ++x)
                    if (value_[(in[x >> 3] >> (7 - (x & 7))) & 1]) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                break;
            }
            case 4: {
                const std::uint8_t* in = src_->scanLine(y);
                for (int x = 0; x < w; ++x) {
                    unsigned v = value_[(in[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
                    out[x >> 1] |= static_cast<std::uint8_t>(x & 1 ? v : v << 4);
                }
                break;
            }
            case 8: {
                const std::uint8_t* in = src_->scanLine(y);
                for (int x = 0; x < w; ++x) out[x] = value_[in[x]];
                break;
            }
            default: {
                const std::uint8_t* in = step_ == 0 ? band_.scanLine(y - bandFirst_) : src_->scanLine(y);
                const int step = step_ == 0 ? 3 : step_;
                for (int x = 0; x < w; ++x, in += step, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
                break;
            }
        }
    }

private:
    const gdi::TBitmap* src_;
    gdi::TBitmap band_;  // the rows being written, in 24 bits, for layouts that are converted
    int bandFirst_ = 0;
    int bpp_ = 24;
    int step_ = 3;  // bytes per pixel of 24-bit rows read as they are; 0 for converted ones
    std::uint8_t value_[256] = {};
};

class Writer {
public:
    Writer(const gdi::TBitmap& raster, bool compress)
        : src_(raster),
          dir_(TIFD::forWriting(static_cast<std::uint32_t>(src_.width()), static_cast<std::uint32_t>(src_.height()),
                                src_.bitsPerPixel(), compress)),
          compress_(compress) {
        // What the picture itself can fail on (the memory of the strip it is
        // converted in) fails here, before any file is touched.
        src_.reserve(static_cast<int>(std::min<std::uint32_t>(dir_.rowsPerStrip, dir_.height)));
    }

    // Every write names its offset: with LZW each strip's place is known only
    // once the strip before it is encoded, and the directory is written again
    // at the end with the final strip tables.
    void write(const Sink& sink) {
        sink(0, dir_.headerBytes());
        const std::size_t rowBytes = (std::size_t(src_.width()) * src_.bitsPerPixel() + 7) / 8;
        const std::uint32_t rowsPerStrip = dir_.rowsPerStrip;
        std::vector<std::uint8_t> strip(dir_.stripByteCounts[0]);
        std::vector<std::uint8_t> encoded(compress_ ? TLZW::worstCaseSize(strip.size()) : 0);
        TLZW codec;
        const std::size_t n = dir_.stripCount();
        for (std::size_t i = 0; i < n; ++i) {
            std::span<std::uint8_t> buf(strip.data(), dir_.stripByteCounts[i]);
            if (src_.bitsPerPixel() < 8) std::fill(buf.begin(), buf.end(), 0);  // their rows are put together bit by bit
            const std::uint64_t first = std::uint64_t(rowsPerStrip) * i;
            const auto last = std::min<std::uint64_t>(src_.height(), first + rowsPerStrip);
            src_.prepare(static_cast<int>(first), static_cast<int>(last - first));
            for (std::uint64_t y = first; y < last; ++y)
                src_.fetch(static_cast<int>(y), buf.data() + (y - first) * rowBytes);
            if (!compress_) {
                sink(dir_.stripOffsets[i], buf);
                continue;
            }
            std::size_t length = codec.encode(buf, encoded);
            dir_.stripByteCounts[i] = static_cast<std::uint32_t>(length);
            if (i + 1 < n) {
                std::uint64_t next = std::uint64_t(dir_.stripOffsets[i]) + length;
                next += next & 1;  // strips start at even offsets
                if (next > 0xFFFFFFFFu) throw ole::Error("Stream write error");
                dir_.stripOffsets[i + 1] = static_cast<std::uint32_t>(next);
            } else if (std::uint64_t(dir_.stripOffsets[i]) + length > 0xFFFFFFFFu) {
                throw ole::Error("Stream write error");
            }
            sink(dir_.stripOffsets[i], std::span<const std::uint8_t>(encoded.data(), length));
        }
        if (compress_) {
            dir_.stripsChanged();
            sink(0, dir_.headerBytes());
        }
    }

private:
    Source src_;
    TIFD dir_;
    bool compress_;
};

}  // namespace

std::vector<std::uint8_t> TIFFWriter::encode(const gdi::TBitmap& raster, bool compress) {
    Writer writer(raster, compress);
    std::vector<std::uint8_t> file;
    writer.write([&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), 0);
        if (!bytes.empty()) std::memcpy(file.data() + offset, bytes.data(), bytes.size());
    });
    return file;
}

bool TIFFWriter::save(const gdi::TBitmap& raster, const std::string& path, bool compress) {
    Writer writer(raster, compress);  // what the picture itself can fail on fails here
    try {
        shell::writeFileAtomically(path, [&](std::FILE* f) {
            // Strips follow each other, with at most a byte between them: that
            // byte is written as the zero it would read as, and the file is
            // repositioned only for the directory at the end.
            std::uint64_t at = 0;
            const std::uint8_t gap[1] = {0};
            writer.write([&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
                bool ok = true;
                if (offset == at + 1)
                    ok = std::fwrite(gap, 1, 1, f) == 1;
                else if (offset != at)
                    ok = ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
                if (!ok || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
                    throw ole::Error("Stream write error");
                at = offset + bytes.size();
            });
        });
    } catch (const ole::Error&) {
        return false;
    }
    return true;
}

}  // namespace tiffcodec
