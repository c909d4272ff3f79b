#include "tiff/TIFFWriter.h"

#include <cstdio>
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
// of the grays 17k (4 bits) or k (8 bits).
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
                // Device, 15-, 16-, 32-bit and custom layouts go out as 24-bit RGB.
                converted_ = raster;
                converted_.setPixelFormat(gdi::PixelFormat::Bits24);
                src_ = &converted_;
                bpp_ = 24;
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

    // Row y in the file's form into out, which must be zero.
    void fetch(int y, std::uint8_t* out) const {
        const std::uint8_t* in = src_->scanLine(y);
        const int w = src_->width();
        switch (bpp_) {
            case 1:
                for (int x = 0; x < w; ++x)
                    if (value_[(in[x >> 3] >> (7 - (x & 7))) & 1]) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                break;
            case 4:
                for (int x = 0; x < w; ++x) {
                    unsigned v = value_[(in[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
                    out[x >> 1] |= static_cast<std::uint8_t>(x & 1 ? v : v << 4);
                }
                break;
            case 8:
                for (int x = 0; x < w; ++x) out[x] = value_[in[x]];
                break;
            default:
                for (int x = 0; x < w; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
                break;
        }
    }

private:
    const gdi::TBitmap* src_;
    gdi::TBitmap converted_;
    int bpp_ = 24;
    std::uint8_t value_[256] = {};
};

class Writer {
public:
    Writer(const gdi::TBitmap& raster, bool compress)
        : src_(raster),
          dir_(TIFD::forWriting(static_cast<std::uint32_t>(src_.width()), static_cast<std::uint32_t>(src_.height()),
                                src_.bitsPerPixel(), compress)),
          compress_(compress) {}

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
            std::fill(buf.begin(), buf.end(), 0);
            const std::uint64_t first = std::uint64_t(rowsPerStrip) * i;
            for (std::uint64_t y = first; y < std::uint64_t(src_.height()) && y < first + rowsPerStrip; ++y)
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
            writer.write([&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
                if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 ||
                    std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
                    throw ole::Error("Stream write error");
            });
        });
    } catch (const ole::Error&) {
        return false;
    }
    return true;
}

}  // namespace tiffcodec
