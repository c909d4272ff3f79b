// A raster that fills itself from a TIFF: little-endian or big-endian, the
// first image, strips of contiguous samples, no compression or LZW (with or
// without horizontal differencing). Bilevel and gray images of 1, 4 and 8 bits
// stay indexed rasters with gray tables; RGB (24 bits), RGB with an extra
// sample (32 bits) and palette images become 24-bit rasters.
//
// Problems with the picture data are shown the way this codec always has: a
// beep when the file cannot be opened, "File not quite readed" for a short
// read, "Picture reading failed!" when fewer rows than the image holds could
// be read (unsupported compression or pixel layout, strips outside the file,
// broken LZW data); the rows read so far stay. A directory that cannot be read
// raises ole::Error("Stream read error"), a picture too large for memory
// ole::Error("Out of system resources").
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>

#include "platform/gdi/TBitmap.h"
#include "tiff/TIFD.h"

namespace tiffcodec {

class TTIFFBitMap : public gdi::TBitmap {
public:
    // Decodes a file, reading its directory and strips where they lie (the
    // rows go straight into the raster; the file is never held whole). false
    // when nothing could be read (the file cannot be opened, sized or read);
    // the bitmap is then empty.
    bool loadFromFile(const std::string& path);
    // Decodes a whole TIFF file held in memory.
    void loadFromMemory(std::span<const std::uint8_t> file);
    // Decodes a TIFF that starts at position 0 of the stream, reading each
    // strip from it. false when the stream cannot be sized.
    bool loadFromStream(std::istream& stream);
    // false when the last load read fewer rows than the image holds (the rows
    // read are kept).
    bool complete() const { return complete_; }

private:
    void decode(const TIFFSource& source, const TIFD& dir);
    bool complete_ = false;
};

}  // namespace tiffcodec
