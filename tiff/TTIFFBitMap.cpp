#include "tiff/TTIFFBitMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "tiff/TLZW.h"

namespace tiffcodec {

namespace {

using gdi::RGBQuad;

[[noreturn]] void outOfResources() {
    throw ole::Error("Out of system resources");
}

RGBQuad gray(unsigned v) {
    auto g = static_cast<std::uint8_t>(v);
    return RGBQuad{g, g, g, 0};
}

// How the samples of a file become raster pixels.
enum class Form {
    Indexed,      // 1, 4 or 8 bits copied as they are into an indexed raster with a gray table
    Palette,      // 1, 4 or 8 bits looked up in the colour map, giving 24-bit pixels
    Rgb,          // 8-bit red, green, blue
    Rgba,         // 8-bit red, green, blue and one more sample, which is dropped
    Unsupported,  // rows cannot be read; the raster keeps the image's size
};

bool indexedDepth(std::uint32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8;
}

Form formOf(const TIFD& d) {
    if (d.samplesPerPixel > 1 && d.planarConfiguration == 2) return Form::Unsupported;
    if (indexedDepth(d.bitsPerPixel) && d.samplesPerPixel == 1) {
        if (d.photometric == 3)
            return d.paletteSize() >= (std::size_t(1) << d.bitsPerPixel) ? Form::Palette : Form::Unsupported;
        // A bilevel image of any other interpretation reads 0 as black.
        return d.photometric <= 1 || d.bitsPerPixel == 1 ? Form::Indexed : Form::Unsupported;
    }
    if (d.bitsPerSample == 8 && d.photometric == 2) {
        if (d.samplesPerPixel == 3) return Form::Rgb;
        if (d.samplesPerPixel == 4) return Form::Rgba;
    }
    return Form::Unsupported;
}

// Gray tables: 4-bit levels are 17k, so that 15 is white.
std::vector<RGBQuad> grayTable(std::uint32_t bpp, std::uint32_t photometric) {
    bool whiteIsZero = photometric == 0;
    std::vector<RGBQuad> t;
    unsigned n = 1u << bpp, step = 255 / (n - 1);
    for (unsigned k = 0; k < n; ++k) t.push_back(gray(whiteIsZero ? 255 - step * k : step * k));
    return t;
}

std::vector<RGBQuad> colourMapTable(const TIFD& d) {
    std::vector<RGBQuad> t;
    for (unsigned p = 0; p < (1u << d.bitsPerPixel); ++p)
        t.push_back(RGBQuad{d.paletteColour(p, 2), d.paletteColour(p, 1), d.paletteColour(p, 0), 0});
    return t;
}

// Horizontal differencing: each sample was stored as its difference from the
// sample `distance` bytes before it.
void undoPredictor(std::uint8_t* row, std::size_t n, std::size_t distance) {
    for (std::size_t i = distance; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
}

// Moves decoded rows into the raster and counts them.
class RowSink {
public:
    RowSink(gdi::TBitmap& bmp, const TIFD& d, Form form)
        : bmp_(bmp), d_(d), form_(form),
          rowBytes_(static_cast<std::size_t>((std::uint64_t(d.width) * d.bitsPerPixel + 7) / 8)) {
        if (form_ == Form::Palette) table_ = colourMapTable(d);
    }

    std::size_t rowBytes() const { return rowBytes_; }
    std::uint32_t rows() const { return rows_; }

    // row holds rowBytes() file bytes and may be changed in place.
    void put(std::uint32_t y, std::uint8_t* row, bool predictor) {
        std::uint8_t* out = bmp_.scanLine(static_cast<int>(y));
        const std::uint32_t w = d_.width;
        switch (form_) {
            case Form::Indexed:
                if (predictor && d_.bitsPerPixel == 8) undoPredictor(row, rowBytes_, 1);
                std::memcpy(out, row, rowBytes_);
                break;
            case Form::Palette:
                if (predictor && d_.bitsPerPixel == 8) undoPredictor(row, rowBytes_, 1);
                for (std::uint32_t x = 0; x < w; ++x) {
                    const RGBQuad& c = table_[indexAt(row, x)];
                    out[3 * x] = c.blue, out[3 * x + 1] = c.green, out[3 * x + 2] = c.red;
                }
                break;
            case Form::Rgb:
            case Form::Rgba: {
                std::size_t step = form_ == Form::Rgb ? 3 : 4;
                if (predictor) undoPredictor(row, rowBytes_, step);
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint8_t* p = row + step * x;
                    out[3 * x] = p[2], out[3 * x + 1] = p[1], out[3 * x + 2] = p[0];
                }
                break;
            }
            case Form::Unsupported:
                return;
        }
        ++rows_;
    }

private:
    unsigned indexAt(const std::uint8_t* row, std::uint32_t x) const {
        switch (d_.bitsPerPixel) {
            case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
            case 4: return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
            default: return row[x];
        }
    }

    gdi::TBitmap& bmp_;
    const TIFD& d_;
    Form form_;
    std::size_t rowBytes_;
    std::vector<RGBQuad> table_;
    std::uint32_t rows_ = 0;
};

template <class T>
std::vector<T> allocate(std::size_t n) {
    try {
        return std::vector<T>(n);
    } catch (const std::bad_alloc&) {
        outOfResources();
    } catch (const std::length_error&) {
        outOfResources();
    }
}

// The strips of the image in order; stops at the first strip that lies
// outside the data. Rows of a broken LZW strip are kept as far as they were
// decoded.
void readStrips(const TIFFSource& src, const TIFD& d, RowSink& sink) {
    const std::uint64_t rowsPerStrip = std::min<std::uint64_t>(d.rowsPerStrip, d.height);
    const std::size_t rowBytes = sink.rowBytes();
    const bool lzw = d.compression == 5;
    std::vector<std::uint8_t> row(lzw ? 0 : rowBytes), strip, input;
    TLZW codec;
    for (std::size_t i = 0; i < d.stripCount(); ++i) {
        const std::uint64_t first = rowsPerStrip * i;
        if (first >= d.height) break;
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerStrip, d.height - first));
        const std::uint64_t offset = d.stripOffsets[i];
        if (!lzw) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                if (!src.read(offset + std::uint64_t(r) * rowBytes, row.data(), rowBytes)) return;
                sink.put(static_cast<std::uint32_t>(first + r), row.data(), false);
            }
            continue;
        }
        if (offset >= src.size()) return;
        std::uint64_t available = src.size() - offset;
        std::uint64_t count = d.stripByteCounts[i] ? std::min<std::uint64_t>(d.stripByteCounts[i], available) : available;
        std::span<const std::uint8_t> in = src.view(offset, static_cast<std::size_t>(count));
        if (in.empty()) {
            input = allocate<std::uint8_t>(static_cast<std::size_t>(count));
            if (!src.read(offset, input.data(), input.size())) return;
            in = input;
        }
        const auto need = static_cast<std::size_t>(
            std::min<std::uint64_t>(rows * std::uint64_t(rowBytes), TLZW::maxDecodedSize(in.size())));
        if (strip.size() < need) strip = allocate<std::uint8_t>(need);
        std::size_t decoded = codec.decode(in, std::span<std::uint8_t>(strip.data(), need));
        std::size_t whole = rowBytes ? decoded / rowBytes : rows;
        for (std::uint32_t r = 0; r < rows && r < whole; ++r)
            sink.put(static_cast<std::uint32_t>(first + r), strip.data() + std::size_t(r) * rowBytes, d.predictor);
    }
}

}  // namespace

void TTIFFBitMap::decode(const TIFFSource& src, const TIFD& d) {
    if (d.width > INT_MAX || d.height > INT_MAX) outOfResources();
    const int w = static_cast<int>(d.width), h = static_cast<int>(d.height);
    const Form form = formOf(d);
    switch (form) {
        case Form::Indexed: assign(w, h, static_cast<int>(d.bitsPerPixel), grayTable(d.bitsPerPixel, d.photometric)); break;
        case Form::Unsupported:
            // As far as the picture goes, the file's size and its kind: bilevel
            // or gray interpretations give a black-and-white raster.
            if (d.photometric < 2) assign(w, h, 1, grayTable(1, d.photometric));
            else assign(w, h, 24);
            break;
        default: assign(w, h, 24); break;
    }
    complete_ = true;
    if (w == 0 || h == 0) return;
    RowSink sink(*this, d, form);
    if (form != Form::Unsupported && (d.compression == 1 || d.compression == 5)) readStrips(src, d, sink);
    if (sink.rows() < d.height) {
        complete_ = false;
        shell::messageBox("Picture reading failed!", "Error");
    }
}

bool TTIFFBitMap::loadFromFile(const std::string& path) {
    static_cast<gdi::TBitmap&>(*this) = gdi::TBitmap();
    complete_ = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO is refused below, not waited on
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        shell::beep();
        return false;
    }
    std::vector<std::uint8_t> data;
    try {
        data = allocate<std::uint8_t>(static_cast<std::size_t>(st.st_size));
    } catch (...) {
        ::close(fd);
        throw;
    }
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < data.size()) {
        shell::messageBox("File not quite readed", "Error!");
        if (got == 0) return false;
        data.resize(got);
    }
    loadFromMemory(data);
    return true;
}

void TTIFFBitMap::loadFromMemory(std::span<const std::uint8_t> file) {
    static_cast<gdi::TBitmap&>(*this) = gdi::TBitmap();
    complete_ = false;
    TMemorySource source(file);
    decode(source, TIFD::parse(source));
}

bool TTIFFBitMap::loadFromStream(std::istream& stream) {
    static_cast<gdi::TBitmap&>(*this) = gdi::TBitmap();
    complete_ = false;
    TStreamSource source(stream);
    if (!source.sized()) {
        shell::beep();
        return false;
    }
    decode(source, TIFD::parse(source));
    return true;
}

}  // namespace tiffcodec
