/*
 * Finds the metadata block inside a JPEG, PNG or TIFF file and splices a new one into a finished
 * file. The leading signature bytes choose the container, whose walker returns a view of the block
 * without copying it, and readExifBlock turns that into items. On the way back writeExifBlock
 * builds the block and the container code wraps it in a segment or chunk. A damaged or absent
 * container structure ends in an empty view.
 */
#include "platform/imaging/PropertyItems.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/imaging/ExifBlock.h"

namespace imaging {

namespace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kMakerNote = 0x927C;
// A segment's length field counts itself and is 16 bits wide.
constexpr std::size_t kMaxSegmentBody = 0xFFFF - 2;

bool startsWith(View b, View prefix) {
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBe32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The body of the first APP1 "Exif" segment before the picture data.
View jpegExif(View f) {
    // Starts after the two SOI bytes. The walk needs four bytes at each step, a marker and its
    // length, so the lookups below stay inside the file.
    std::size_t at = 2;
    while (at + 4 <= f.size()) {
        if (f[at] != 0xFF) return {};
        const std::uint8_t marker = f[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // EOI or SOS: past this point comes entropy-coded data, which cannot be walked as
        // segments.
        if (marker == 0xD9 || marker == 0xDA) return {};
        // TEM and the restart markers stand alone, with no length field to skip by.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(f[at + 2]) << 8 | f[at + 3];
        // The length counts its own two bytes, so less than 2 is damage and would wrap the
        // subtraction below.
        if (length < 2 || length > f.size() - at - 2) return {};
        const View body = f.subspan(at + 4, length - 2);
        // APP1 also carries XMP, so the marker alone is not enough. The header is cut off because
        // offsets in the block count from the byte after it.
        if (marker == 0xE1 && startsWith(body, kExifHeader)) return body.subspan(sizeof kExifHeader);
        at += 2 + length;
    }
    return {};
}

View pngExif(View f) {
    std::size_t at = sizeof kPngSignature;
    // A chunk has 12 bytes besides its data: length, type and CRC, four each. The length field
    // counts the data alone.
    while (at + 12 <= f.size()) {
        const std::uint32_t length = be32(&f[at]);
        if (length > f.size() - at - 12) return {};
        if (std::memcmp(&f[at + 4], "eXIf", 4) == 0) return f.subspan(at + 8, length);
        if (std::memcmp(&f[at + 4], "IEND", 4) == 0) return {};
        at += 12 + std::size_t(length);
    }
    return {};
}

// The reflected CRC-32 that PNG uses. The table is built on the first call and kept.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The Exif header shares the segment with the block, so the largest block is 65533 - 6 = 65527
// bytes.
bool fitsSegment(const Bytes& block) { return block.size() + sizeof kExifHeader <= kMaxSegmentBody; }

// The block a JPEG gets: whole, else without the thumbnail, else without the
// maker note as well; too large for a segment when even that does not fit.
Bytes jpegBlock(const std::vector<PropertyItem>& items) {
    Bytes block = writeExifBlock(items);
    if (!fitsSegment(block)) block = writeExifBlock(items, false);
    if (!fitsSegment(block)) {
        std::vector<PropertyItem> smaller;
        for (const PropertyItem& i : items)
            if (i.id != kMakerNote) smaller.push_back(i);
        block = writeExifBlock(smaller, false);
    }
    return block;
}

void addToJpeg(const std::vector<PropertyItem>& items, Bytes& file) {
    const Bytes block = jpegBlock(items);
    if (block.empty() || !fitsSegment(block)) return;
    // After SOI and the JFIF segment, where readers look for it.
    std::size_t at = 2;
    // The JFIF length counts from offset 4: a length of 16 gives 4 + 16 = 20, the first byte after
    // that segment. Without JFIF the new segment goes right behind SOI.
    if (file.size() >= 6 && file[2] == 0xFF && file[3] == 0xE0) at = 4 + (std::size_t(file[4]) << 8 | file[5]);
    if (at > file.size()) return;
    // Block, Exif header and the length field itself: a block of 100 bytes gives 108, stored as
    // 0x00 0x6C. fitsSegment has made sure that it fits 16 bits.
    const std::size_t length = block.size() + sizeof kExifHeader + 2;
    Bytes segment = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
    segment.insert(segment.end(), std::begin(kExifHeader), std::end(kExifHeader));
    segment.insert(segment.end(), block.begin(), block.end());
    file.insert(file.begin() + std::ptrdiff_t(at), segment.begin(), segment.end());
}

void addToPng(const std::vector<PropertyItem>& items, Bytes& file) {
    const Bytes block = writeExifBlock(items);
    if (!block.empty()) addPngChunk(file, "eXIf", block);
}

}  // namespace

void addPngChunk(Bytes& file, const char (&type)[5], std::span<const std::uint8_t> data) {
    // Signature 8, IHDR framing 12 and IHDR data 13 make 33, the offset of the second chunk.
    constexpr std::size_t at = sizeof kPngSignature + 12 + 13;
    if (file.size() < at) return;
    Bytes chunk;
    putBe32(chunk, std::uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the 4 bytes skipped.
    putBe32(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    file.insert(file.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
}

std::vector<PropertyItem> readPropertyItems(std::span<const std::uint8_t> file) {
    if (startsWith(file, std::array<std::uint8_t, 3>{0xFF, 0xD8, 0xFF})) return readExifBlock(jpegExif(file));
    if (startsWith(file, kPngSignature)) return readExifBlock(pngExif(file));
    // A TIFF file is itself laid out as an EXIF block, so it is passed whole and its offsets count
    // from the start of the file.
    if (startsWith(file, std::array<std::uint8_t, 4>{'I', 'I', 42, 0}) ||
        startsWith(file, std::array<std::uint8_t, 4>{'M', 'M', 0, 42}))
        return readExifBlock(file, {.thumbnailDirectory = false});
    return {};
}

bool jpegCanHold(const std::vector<PropertyItem>& items) { return items.empty() || fitsSegment(jpegBlock(items)); }

void addPropertyItems(const std::vector<PropertyItem>& items, std::vector<std::uint8_t>& file) {
    if (items.empty()) return;
    if (startsWith(file, std::array<std::uint8_t, 3>{0xFF, 0xD8, 0xFF})) addToJpeg(items, file);
    else if (startsWith(file, kPngSignature)) addToPng(items, file);
    else if (startsWith(file, std::array<std::uint8_t, 4>{'I', 'I', 42, 0})) addToTiffFile(items, file);
}

}  // namespace imaging
