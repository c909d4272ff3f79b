// Writes a raster as one little-endian TIFF image with a fixed directory of
// 14 entries and strips of about 32 KB, uncompressed or LZW. 1-bit rasters
// are written as WhiteIsZero bilevel, 4- and 8-bit ones as BlackIsZero gray
// (every colour matched to the nearest gray), everything else as 24-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace tiffcodec {

class TIFFWriter {
public:
    // The whole file in memory.
    static std::vector<std::uint8_t> encode(const gdi::TBitmap& raster, bool compress);
    // Writes the file through the atomic file helper: the previous file stays
    // untouched when anything fails. false when the file cannot be created or
    // written. Throws ole::Error("Division by zero") for an empty raster before
    // any file is touched.
    static bool save(const gdi::TBitmap& raster, const std::string& path, bool compress);
};

}  // namespace tiffcodec
