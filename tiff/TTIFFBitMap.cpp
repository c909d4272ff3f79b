#include "tiff/TTIFFBitMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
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

// Red and blue change places in each 3-byte pixel: the file's RGB becomes
// the raster's BGR where it stands.
void swapRedBlue(std::uint8_t* row, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, row += 3) std::swap(row[0], row[2]);
}

// Moves decoded rows into the raster and counts them. Rows whose file form
// is the raster's own, byte for byte or but for the order of red and blue,
// are read or decoded straight into the raster and finished there (fix());
// the others go through a row of the reader's own (put()).
class RowSink {
public:
    RowSink(gdi::TBitmap& bmp, const TIFD& d, Form form)
        : d_(d), form_(form), base_(bmp.bits()), stride_(static_cast<std::size_t>(bmp.stride())),
          rowBytes_(static_cast<std::size_t>((std::uint64_t(d.width) * d.bitsPerPixel + 7) / 8)) {
        if (form_ == Form::Palette) table_ = colourMapTable(d);
    }

    std::size_t rowBytes() const { return rowBytes_; }
    std::uint32_t rows() const { return rows_; }

    // Whether the file's rows can be read into the raster's rows as they are.
    bool inPlace() const { return form_ == Form::Indexed || form_ == Form::Rgb; }
    // Whether the raster's rows follow each other without padding, so that
    // the rows of a strip are one block.
    bool contiguous() const { return stride_ == rowBytes_; }
    std::uint8_t* row(std::uint32_t y) { return base_ + std::size_t(y) * stride_; }

    // Row y holds rowBytes() file bytes in place (inPlace() forms only).
    void fix(std::uint32_t y, bool predictor) {
        std::uint8_t* r = row(y);
        if (form_ == Form::Rgb) {
            if (predictor) undoPredictor(r, rowBytes_, 3);
            swapRedBlue(r, d_.width);
        } else if (predictor && d_.bitsPerPixel == 8) {
            undoPredictor(r, rowBytes_, 1);
        }
        ++rows_;
    }

    // file holds rowBytes() file bytes of row y and may be changed in place.
    void put(std::uint32_t y, std::uint8_t* file, bool predictor) {
        std::uint8_t* out = row(y);
        const std::uint32_t w = d_.width;
        switch (form_) {
            case Form::Indexed:
                if (predictor && d_.bitsPerPixel == 8) undoPredictor(file, rowBytes_, 1);
                std::memcpy(out, file, rowBytes_);
                break;
            case Form::Palette:
                if (predictor && d_.bitsPerPixel == 8) undoPredictor(file, rowBytes_, 1);
                for (std::uint32_t x = 0; x < w; ++x) {
                    const RGBQuad& c = table_[indexAt(file, x)];
                    out[3 * x] = c.blue, out[3 * x + 1] = c.green, out[3 * x + 2] = c.red;
                }
                break;
            case Form::Rgb:
            case Form::Rgba: {
                std::size_t step = form_ == Form::Rgb ? 3 : 4;
                if (predictor) undoPredictor(file, rowBytes_, step);
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint8_t* p = file + step * x;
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

    const TIFD& d_;
    Form form_;
    std::uint8_t* base_;
    std::size_t stride_;
    std::size_t rowBytes_;
    std::vector<RGBQuad> table_;
    std::uint32_t rows_ = 0;
};

// A work buffer kept from strip to strip: it grows to the largest need and
// is never zero-filled, as every byte that is used has been written first.
class WorkBuffer {
public:
    std::uint8_t* get(std::size_t n) {
        if (n > size_) {
            data_.reset();
            size_ = 0;
            try {
                data_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
            } catch (const std::bad_alloc&) {
                outOfResources();
            }
            size_ = n;
        }
        return data_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// Rows [first, first + rows) of an uncompressed strip at offset; false at the
// first row that lies outside the data. Rows of the raster's own form are read
// into the raster, the whole strip in one read where its rows lie back to
// back; when that read fails they are read again one by one, so that every
// row the data holds is kept. A row that could not be read stays black.
bool readPlainStrip(const TIFFSource& src, std::uint64_t offset, std::uint32_t first, std::uint32_t rows, RowSink& sink,
                    WorkBuffer& buffer) {
    const std::size_t rowBytes = sink.rowBytes();
    if (sink.inPlace() && sink.contiguous() && rows > 1) {
        std::uint8_t* block = sink.row(first);
        if (src.read(offset, block, rows * rowBytes)) {
            for (std::uint32_t r = 0; r < rows; ++r) sink.fix(first + r, false);
            return true;
        }
        std::memset(block, 0, rows * rowBytes);  // a failed read may have left part of it
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* to = sink.inPlace() ? sink.row(first + r) : buffer.get(rowBytes);
        if (!src.read(offset + std::uint64_t(r) * rowBytes, to, rowBytes)) {
            if (sink.inPlace()) std::memset(to, 0, rowBytes);
            return false;
        }
        if (sink.inPlace())
            sink.fix(first + r, false);
        else
            sink.put(first + r, to, false);
    }
    return true;
}

// Rows [first, first + rows) of one LZW strip, decoded from in. Rows of the
// raster's own form are decoded straight into the raster where the strip's
// rows lie back to back; whatever the decoder wrote beyond the last whole row
// goes back to black. Rows of a broken strip are kept as far as they were
// decoded.
void decodeLzwStrip(TLZW& codec, std::span<const std::uint8_t> in, std::uint32_t first, std::uint32_t rows,
                    bool predictor, RowSink& sink, WorkBuffer& buffer) {
    const std::size_t rowBytes = sink.rowBytes();
    const auto need = static_cast<std::size_t>(
        std::min<std::uint64_t>(rows * std::uint64_t(rowBytes), TLZW::maxDecodedSize(in.size())));
    const bool direct = sink.inPlace() && sink.contiguous();
    std::uint8_t* const out = direct ? sink.row(first) : buffer.get(need);
    const std::size_t decoded = codec.decode(in, std::span<std::uint8_t>(out, need));
    const std::size_t whole = std::min<std::size_t>(rowBytes ? decoded / rowBytes : rows, rows);
    if (direct) {
        std::memset(out + whole * rowBytes, 0, need - whole * rowBytes);
        for (std::uint32_t r = 0; r < whole; ++r) sink.fix(first + r, predictor);
    } else {
        for (std::uint32_t r = 0; r < whole; ++r) sink.put(first + r, out + std::size_t(r) * rowBytes, predictor);
    }
}

// The strips of the image in order; stops at the first strip that lies
// outside the data. The work buffers (a row, a decoded strip, a strip read
// from a file) are made on first need and serve every strip.
void readStrips(const TIFFSource& src, const TIFD& d, RowSink& sink) {
    const std::uint64_t rowsPerStrip = std::min<std::uint64_t>(d.rowsPerStrip, d.height);
    const bool lzw = d.compression == 5;
    WorkBuffer rowsBuffer, input;
    std::optional<TLZW> codec;
    for (std::size_t i = 0; i < d.stripCount(); ++i) {
        const std::uint64_t first = rowsPerStrip * i;
        if (first >= d.height) break;
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerStrip, d.height - first));
        const std::uint64_t offset = d.stripOffsets[i];
        if (!lzw) {
            if (!readPlainStrip(src, offset, static_cast<std::uint32_t>(first), rows, sink, rowsBuffer)) return;
            continue;
        }
        if (offset >= src.size()) return;
        std::uint64_t available = src.size() - offset;
        std::uint64_t count = d.stripByteCounts[i] ? std::min<std::uint64_t>(d.stripByteCounts[i], available) : available;
        std::span<const std::uint8_t> in = src.view(offset, static_cast<std::size_t>(count));
        if (in.empty()) {
            std::uint8_t* to = input.get(static_cast<std::size_t>(count));
            if (!src.read(offset, to, static_cast<std::size_t>(count))) return;
            in = std::span<const std::uint8_t>(to, static_cast<std::size_t>(count));
        }
        if (!codec) codec.emplace();
        decodeLzwStrip(*codec, in, static_cast<std::uint32_t>(first), rows, d.predictor, sink, rowsBuffer);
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
    if (src.cutShort()) shell::messageBox("File not quite readed", "Error!");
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
    // The file is read where the directory and the strips lie, never whole.
    TFileSource source(fd, static_cast<std::uint64_t>(st.st_size));
    std::uint8_t firstByte;
    if (source.size() > 0 && !source.read(0, &firstByte, 1)) {
        shell::messageBox("File not quite readed", "Error!");
        return false;
    }
    std::optional<TIFD> dir;
    try {
        dir = TIFD::parse(source);
    } catch (const ole::Error&) {
        if (source.cutShort()) shell::messageBox("File not quite readed", "Error!");
        throw;
    }
    decode(source, *dir);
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
