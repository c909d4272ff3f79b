// One TIFF image file directory: its entries and the image parameters the
// reader and the writer use, with the strip tables resolved into arrays.
// Parsed from a whole file in memory or from a seekable stream (the first
// directory only; the next-directory offset is kept but never followed), or
// built from an image's geometry for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

#include "tiff/TIFFSource.h"

namespace tiffcodec {

namespace tag {
constexpr std::uint16_t NewSubfileType = 254;
constexpr std::uint16_t ImageWidth = 256;
constexpr std::uint16_t ImageLength = 257;
constexpr std::uint16_t BitsPerSample = 258;
constexpr std::uint16_t Compression = 259;
constexpr std::uint16_t PhotometricInterpretation = 262;
constexpr std::uint16_t FillOrder = 266;
constexpr std::uint16_t StripOffsets = 273;
constexpr std::uint16_t Orientation = 274;
constexpr std::uint16_t SamplesPerPixel = 277;
constexpr std::uint16_t RowsPerStrip = 278;
constexpr std::uint16_t StripByteCounts = 279;
constexpr std::uint16_t PlanarConfiguration = 284;
constexpr std::uint16_t Predictor = 317;
constexpr std::uint16_t ColorMap = 320;
}  // namespace tag

namespace ftype {
constexpr std::uint16_t Byte = 1;
constexpr std::uint16_t Short = 3;
constexpr std::uint16_t Long = 4;
}  // namespace ftype

struct TIFDEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value field as a 32-bit number in the file's byte order
    std::uint32_t first = 0;  // the first value, narrowed by type, wherever it is stored
};

class TIFD {
public:
    // Both parsers throw ole::Error("Stream read error") when the directory or
    // anything it points to lies outside the data.
    static TIFD parse(std::span<const std::uint8_t> file, std::uint32_t directoryOffset);
    static TIFD parse(std::istream& stream);  // the directory offset from bytes 4 to 7
    static TIFD parse(const TIFFSource& source);

    // The fixed 14-entry directory of the files we write, with the initial strip
    // tables: strips of about 32 KB, uncompressed placement. bitsPerPixel is
    // 1, 4, 8 or 24.
    static TIFD forWriting(std::uint32_t width, std::uint32_t height, int bitsPerPixel, bool compress);

    // Index of the first entry with that tag, or entryCount() when there is none.
    std::size_t tagIndex(std::uint16_t tag) const;
    std::size_t entryCount() const { return entries_.size(); }
    const TIFDEntry& entry(std::size_t index) const { return entries_.at(index); }
    // The entry's first value, narrowed by its type.
    std::uint32_t entryValue(std::size_t index) const { return entries_.at(index).first; }

    // Colour map value of index p, channel k (0 red, 1 green, 2 blue), as an
    // 8-bit intensity. Colour maps hold linear 16-bit intensities (0 to 65535),
    // so the value is round(v / 257). 0 when the map has no such value.
    std::uint8_t paletteColour(unsigned p, unsigned k) const;
    // Number of colours the colour map holds (a third of its values).
    std::size_t paletteSize() const { return colourMap.size() / 3; }

    // Bytes 0 to 181 of a file with this directory and, for two or more strips,
    // the strip offset and byte count arrays behind them (little-endian).
    std::vector<std::uint8_t> headerBytes() const;
    // Brings the StripOffsets and StripByteCounts entries in line with the
    // arrays after a writer has changed them.
    void stripsChanged();
    // Offset of the first byte after the directory and the strip arrays.
    std::uint32_t headerSize() const;

    bool bigEndian = false;
    std::uint32_t nextDirectoryOffset = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 1;         // TIFF default when the tag is absent
    std::uint32_t samplesPerPixel = 1;     // TIFF default when the tag is absent
    std::uint32_t rowsPerStrip = 0xFFFFFFFFu;  // absent: the whole image in one strip
    std::uint32_t fillOrder = 1;
    std::uint32_t orientation = 1;
    std::uint32_t planarConfiguration = 1;
    std::uint32_t photometric = 0;
    bool predictor = false;  // horizontal differencing (Predictor 2)
    std::vector<std::uint32_t> stripOffsets;
    std::vector<std::uint32_t> stripByteCounts;  // same length as stripOffsets; 0 where unknown
    std::vector<std::uint16_t> colourMap;         // all red values, then green, then blue

    std::size_t stripCount() const { return stripOffsets.size(); }

private:
    static TIFD parseFrom(const TIFFSource& source, std::uint32_t directoryOffset);
    std::uint32_t stripEntryValue(const TIFDEntry& e) const;

    std::vector<TIFDEntry> entries_;
};

}  // namespace tiffcodec
