/*
 * Turns the bytes of a TIFF directory into a TIFD, and builds the directory and header bytes of a
 * file to be written. On reading, a Parser fixes the byte order and loads the entries, one pass
 * picks out the scalar fields, and the strip and colour tables are read last. On writing,
 * forWriting lays out strips and entries; once a writer has changed the strip arrays,
 * stripsChanged updates the entries and headerBytes serialises them, little-endian whatever order
 * was parsed.
 */
#include "tiff/TIFD.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/ole/Error.h"

namespace tiffcodec {

namespace {

[[noreturn]] void readError() {
    throw ole::Error("Stream read error");
}

// Size in bytes of one value of a field type; unknown types are taken as
// 32-bit so that their value field is still read as one number.
std::uint32_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;
        default: return 4;
    }
}

struct ByteOrder {
    bool big = false;
    std::uint16_t u16(const std::uint8_t* p) const {
        return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                   : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(const std::uint8_t* p) const {
        return big ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                   : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
    // One value of the given size, narrowed to 32 bits (an 8-byte value gives
    // its first 32-bit word, the numerator of a rational).
    std::uint32_t value(const std::uint8_t* p, std::uint32_t size) const {
        switch (size) {
            case 1: return p[0];
            case 2: return u16(p);
            default: return u32(p);
        }
    }
};

void putU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The constructor sets the byte order and readEntries fills raw_; only then can readArray and
// firstValue be called, with the index the entry has in the returned vector. Source and directory
// are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const TIFFSource& source, TIFD& dir) : src_(source), dir_(dir) {
        std::uint8_t mark[2];
        // Only a readable MM mark selects big-endian; any other mark, or a source shorter than two
        // bytes, is read as little-endian.
        order_.big = src_.read(0, mark, 2) && mark[0] == 'M' && mark[1] == 'M';
        dir_.bigEndian = order_.big;
    }

    std::uint32_t directoryOffset() const {
        std::uint8_t b[4];
        if (!src_.read(4, b, 4)) readError();
        return order_.u32(b);
    }

    std::vector<TIFDEntry> readEntries(std::uint32_t offset) {
        std::uint8_t b[4];
        if (!src_.read(offset, b, 2)) readError();
        std::uint32_t count = order_.u16(b);
        std::uint64_t start = std::uint64_t(offset) + 2;
        std::vector<std::uint8_t> raw(std::size_t(count) * 12);
        if (!src_.read(start, raw.data(), raw.size())) readError();
        std::vector<TIFDEntry> entries(count);
        raw_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = raw.data() + 12 * i;
            TIFDEntry& e = entries[i];
            e.tag = order_.u16(p);
            e.type = order_.u16(p + 2);
            e.count = order_.u32(p + 4);
            e.value = order_.u32(p + 8);
            // Values shorter than four bytes sit at the start of the field, so its untouched bytes
            // are kept too. A big-endian SHORT 8 is stored as 00 08 00 00: taken as one number
            // that is 524288, while u16 on the bytes gives 8.
            std::memcpy(raw_[i].data(), p + 8, 4);
            std::uint32_t first = 0;
            // A value outside the data leaves first at 0 instead of throwing, so a bad entry with
            // an unused tag does not stop the parse; firstValue repeats the read for the tags that
            // matter and throws there.
            if (readElements(e, raw_[i].data(), 1, &first)) e.first = first;
        }
        // A directory cut short before its next-directory offset still reads.
        if (src_.read(start + raw.size(), b, 4)) dir_.nextDirectoryOffset = order_.u32(b);
        return entries;
    }

    // The first n values of the entry (n ≤ count, or 1 for an entry of count 0,
    // whose value field is taken as it is). False when they lie outside the data.
    bool readElements(const TIFDEntry& e, const std::uint8_t* field, std::uint32_t n, std::uint32_t* out) const {
        std::uint32_t size = typeSize(e.type);
        // Where the values are stored depends on the whole count, not on n: three SHORTs take 6
        // bytes and lie outside the field even when just the first is asked for.
        std::uint64_t total = std::uint64_t(size) * std::max<std::uint32_t>(e.count, 1);
        if (total <= 4) {
            for (std::uint32_t i = 0; i < n; ++i) out[i] = order_.value(field + i * size, size);
            return true;
        }
        std::uint64_t bytes = std::uint64_t(size) * n;
        if (!src_.contains(e.value, bytes)) return false;
        std::vector<std::uint8_t> block(static_cast<std::size_t>(bytes));
        if (!src_.read(e.value, block.data(), block.size())) return false;
        for (std::uint32_t i = 0; i < n; ++i) out[i] = order_.value(block.data() + std::size_t(i) * size, size);
        return true;
    }

    std::vector<std::uint32_t> readArray(std::size_t index, const TIFDEntry& e) const {
        std::uint32_t n = e.count ? e.count : 1;
        std::uint64_t bytes = std::uint64_t(typeSize(e.type)) * n;
        // The range is checked before the vector is allocated, so a count near 4 billion in a
        // small file ends in a read error rather than in a request for some 16 GB.
        if (bytes > 4 && !src_.contains(e.value, bytes)) readError();
        std::vector<std::uint32_t> values(n);
        if (!readElements(e, raw_[index].data(), n, values.data())) readError();
        return values;
    }

    std::uint32_t firstValue(std::size_t index, const TIFDEntry& e) const {
        std::uint32_t v = 0;
        if (!readElements(e, raw_[index].data(), 1, &v)) readError();
        return v;
    }

private:
    const TIFFSource& src_;
    TIFD& dir_;
    ByteOrder order_;
    std::vector<std::array<std::uint8_t, 4>> raw_;
};

}  // namespace

TIFD TIFD::parse(std::span<const std::uint8_t> file, std::uint32_t directoryOffset) {
    return parseFrom(TMemorySource(file), directoryOffset);
}

TIFD TIFD::parse(std::istream& stream) {
    TStreamSource source(stream);
    if (!source.sized()) readError();
    return parse(source);
}

TIFD TIFD::parse(const TIFFSource& source) {
    TIFD probe;
    return parseFrom(source, Parser(source, probe).directoryOffset());
}

TIFD TIFD::parseFrom(const TIFFSource& source, std::uint32_t directoryOffset) {
    TIFD dir;
    Parser parser(source, dir);
    dir.entries_ = parser.readEntries(directoryOffset);

    // The entry count stands for "not found". When a tag occurs twice the later entry wins, for
    // the scalar fields too, whereas tagIndex gives the first.
    std::size_t offsetsAt = dir.entries_.size(), countsAt = dir.entries_.size(), mapAt = dir.entries_.size();
    for (std::size_t i = 0; i < dir.entries_.size(); ++i) {
        const TIFDEntry& e = dir.entries_[i];
        switch (e.tag) {
            case tag::ImageWidth: dir.width = parser.firstValue(i, e); break;
            case tag::ImageLength: dir.height = parser.firstValue(i, e); break;
            case tag::BitsPerSample: dir.bitsPerSample = parser.firstValue(i, e); break;
            case tag::Compression: dir.compression = parser.firstValue(i, e); break;
            case tag::PhotometricInterpretation: dir.photometric = parser.firstValue(i, e); break;
            case tag::FillOrder: dir.fillOrder = parser.firstValue(i, e); break;
            case tag::Orientation: dir.orientation = parser.firstValue(i, e); break;
            case tag::SamplesPerPixel: dir.samplesPerPixel = parser.firstValue(i, e); break;
            case tag::RowsPerStrip: dir.rowsPerStrip = parser.firstValue(i, e); break;
            case tag::PlanarConfiguration: dir.planarConfiguration = parser.firstValue(i, e); break;
            case tag::Predictor: dir.predictor = parser.firstValue(i, e) == 2; break;
            case tag::StripOffsets: offsetsAt = i; break;
            case tag::StripByteCounts: countsAt = i; break;
            case tag::ColorMap: mapAt = i; break;
            default: break;
        }
    }
    if (dir.fillOrder == 0) dir.fillOrder = 1;
    if (dir.orientation == 0) dir.orientation = 1;
    // No strip can hold zero rows; such a file is read as one strip.
    if (dir.rowsPerStrip == 0) dir.rowsPerStrip = 0xFFFFFFFFu;
    // The product is formed in 64 bits and capped, since two large 32-bit fields could otherwise
    // wrap to a small, plausible depth.
    std::uint64_t bpp = std::uint64_t(dir.samplesPerPixel) * dir.bitsPerSample;
    dir.bitsPerPixel = static_cast<std::uint32_t>(std::min<std::uint64_t>(bpp, 0xFFFFFFFFu));

    if (offsetsAt < dir.entries_.size()) dir.stripOffsets = parser.readArray(offsetsAt, dir.entries_[offsetsAt]);
    if (countsAt < dir.entries_.size()) dir.stripByteCounts = parser.readArray(countsAt, dir.entries_[countsAt]);
    // Missing byte counts become 0 and surplus ones are dropped, so one index serves both tables.
    dir.stripByteCounts.resize(dir.stripOffsets.size(), 0);
    if (mapAt < dir.entries_.size()) {
        std::vector<std::uint32_t> map = parser.readArray(mapAt, dir.entries_[mapAt]);
        dir.colourMap.assign(map.begin(), map.end());
    }
    return dir;
}

TIFD TIFD::forWriting(std::uint32_t width, std::uint32_t height, int bitsPerPixel, bool compress) {
    TIFD dir;
    dir.width = width;
    dir.height = height;
    dir.bitsPerPixel = static_cast<std::uint32_t>(bitsPerPixel);
    dir.samplesPerPixel = bitsPerPixel == 24 ? 3 : 1;
    dir.bitsPerSample = bitsPerPixel == 24 ? 8 : dir.bitsPerPixel;
    dir.compression = compress ? 5 : 1;
    dir.photometric = bitsPerPixel == 1 ? 0 : bitsPerPixel == 24 ? 2 : 1;

    // Strips of whole rows, about 32 KB each (one row when a row is longer).
    std::uint64_t rowBytes = (std::uint64_t(width) * dir.bitsPerPixel + 7) / 8;
    std::uint64_t total = rowBytes * height;
    // The divisions below need a nonzero row and strip, so a zero width or height stops here.
    if (rowBytes == 0 || total == 0) throw ole::Error("Division by zero");
    // The division rounds down to whole rows. For 1000 by 25 pixels at 24 bits a row takes 3000
    // bytes, ten rows fit and a strip is 30000 bytes; the 75000 bytes in total make three strips,
    // the last of 15000. A row over 32768 bytes gives 0 here and is raised to one row next.
    std::uint64_t strip = rowBytes * (32768 / rowBytes);
    if (strip < rowBytes) strip = rowBytes;
    if (strip > total) strip = total;
    std::uint64_t count = total / strip + (total % strip ? 1 : 0);
    // The 182 is 8 bytes of file header, 2 of entry count, 14 entries of 12 and 4 of
    // next-directory offset, so it must change with the number of add calls below. Three strips
    // add 24 bytes of arrays and put the first strip at 206.
    std::uint64_t headerEnd = 182 + (count >= 2 ? 8 * count : 0);
    // Every offset in the file is 32 bits.
    if (headerEnd + total > 0xFFFFFFFFu) throw ole::Error("Stream write error");
    dir.rowsPerStrip = static_cast<std::uint32_t>(std::min<std::uint64_t>(strip / rowBytes, height));

    dir.stripOffsets.resize(count);
    dir.stripByteCounts.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        dir.stripOffsets[i] = static_cast<std::uint32_t>(headerEnd + strip * i);
        dir.stripByteCounts[i] = static_cast<std::uint32_t>(i + 1 < count ? strip : total - strip * i);
    }

    auto add = [&](std::uint16_t t, std::uint16_t type, std::uint32_t n, std::uint32_t v) {
        dir.entries_.push_back(TIFDEntry{t, type, n, v, v});
    };
    // Sizes beyond what a SHORT holds are written as LONG, as TIFF allows.
    auto sizeType = [](std::uint32_t v) { return v < 65536 ? ftype::Short : ftype::Long; };
    auto n32 = static_cast<std::uint32_t>(count);
    // TIFF requires entries in ascending tag order, so a new one has to go in its sorted place.
    add(tag::NewSubfileType, ftype::Long, 1, 0);
    add(tag::ImageWidth, sizeType(width), 1, width);
    add(tag::ImageLength, sizeType(height), 1, height);
    add(tag::BitsPerSample, ftype::Short, 1, dir.bitsPerSample);
    add(tag::Compression, ftype::Short, 1, dir.compression);
    add(tag::PhotometricInterpretation, ftype::Short, 1, dir.photometric);
    add(tag::FillOrder, ftype::Short, 1, 1);
    add(tag::StripOffsets, ftype::Long, n32, 0);
    add(tag::Orientation, ftype::Short, 1, 1);
    add(tag::SamplesPerPixel, ftype::Short, 1, dir.samplesPerPixel);
    // SHORT is enough here: a strip has at most 32768 rows, reached when a row is one byte.
    add(tag::RowsPerStrip, ftype::Short, 1, dir.rowsPerStrip);
    add(tag::StripByteCounts, ftype::Long, n32, 0);
    add(tag::PlanarConfiguration, ftype::Short, 1, 1);
    add(tag::Predictor, ftype::Short, 1, 1);
    // Replaces the zeros given to the two strip entries above. It comes last because the position
    // of the arrays depends on the final entry count.
    dir.stripsChanged();
    return dir;
}

// With one strip the entries hold its offset and byte count; with more they
// point at the two arrays behind the directory.
std::uint32_t TIFD::stripEntryValue(const TIFDEntry& e) const {
    // The arrays start where the directory ends, at 182 for 14 entries. With three strips the
    // offsets are at 182 and the byte counts at 194, the order in which headerBytes writes them.
    std::uint32_t arrays = 8 + 2 + 12 * static_cast<std::uint32_t>(entries_.size()) + 4;
    bool one = stripOffsets.size() == 1;
    if (e.tag == tag::StripOffsets) return one ? stripOffsets[0] : arrays;
    if (e.tag == tag::StripByteCounts)
        return one ? stripByteCounts[0] : arrays + 4 * static_cast<std::uint32_t>(stripOffsets.size());
    return e.value;
}

void TIFD::stripsChanged() {
    for (TIFDEntry& e : entries_) {
        if (e.tag != tag::StripOffsets && e.tag != tag::StripByteCounts) continue;
        e.value = stripEntryValue(e);
        // Element 0 of both tables is read, so there must be at least one strip; forWriting makes
        // one or more.
        e.first = stripOffsets.size() == 1 ? e.value : (e.tag == tag::StripOffsets ? stripOffsets[0] : stripByteCounts[0]);
    }
}

std::size_t TIFD::tagIndex(std::uint16_t t) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].tag == t) return i;
    return entries_.size();
}

std::uint8_t TIFD::paletteColour(unsigned p, unsigned k) const {
    std::size_t n = paletteSize();
    if (p >= n || k > 2) return 0;
    // Adding 128 before the division rounds to the nearest: 128 gives 0, 129 gives 1 and 65535
    // gives 255.
    return static_cast<std::uint8_t>((colourMap[k * n + p] + 128u) / 257u);
}

// The size depends on the number of entries and strips, not on strip lengths, so a header
// rewritten after compression fits exactly over the first one.
std::uint32_t TIFD::headerSize() const {
    std::uint32_t end = 8 + 2 + 12 * static_cast<std::uint32_t>(entries_.size()) + 4;
    return stripOffsets.size() >= 2 ? end + 8 * static_cast<std::uint32_t>(stripOffsets.size()) : end;
}

std::vector<std::uint8_t> TIFD::headerBytes() const {
    std::vector<std::uint8_t> out(headerSize(), 0);
    out[0] = out[1] = 'I';
    putU16(out, 2, 42);
    putU32(out, 4, 8);
    putU16(out, 8, static_cast<std::uint32_t>(entries_.size()));
    std::size_t at = 10;
    for (const TIFDEntry& e : entries_) {
        putU16(out, at, e.tag);
        putU16(out, at + 2, e.type);
        putU32(out, at + 4, e.count);
        // Strip entries are computed from the arrays here, so the bytes are right even before
        // stripsChanged. A SHORT written as 32 bits little-endian still starts its field: 8
        // becomes 08 00 00 00.
        putU32(out, at + 8, stripEntryValue(e));
        at += 12;
    }
    putU32(out, at, 0);
    at += 4;
    if (stripOffsets.size() >= 2) {
        for (std::uint32_t v : stripOffsets) putU32(out, at, v), at += 4;
        for (std::uint32_t v : stripByteCounts) putU32(out, at, v), at += 4;
    }
    return out;
}

}  // namespace tiffcodec
