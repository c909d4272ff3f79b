// What the Image object's TIFF and EPS members do with a file, on the raster
// they are given. The results are the members' own: LoadTiff and SaveTiff give
// 1 when a picture was read or written and 0 when nothing was; LoadEps gives
// the length of the TIFF preview it read, or 0 when the file has none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/TBitmap.h"

namespace tiffcodec {

// Reads the first image of a TIFF file into raster (its picture is replaced:
// size, format, palette and pixels). A file that cannot be opened or read
// gives a beep (or the "File not quite readed" box) and 0, and leaves raster
// as it was. A picture that could be read only in part is shown by the box
// "Picture reading failed!" and still taken (result 1). A directory that cannot
// be read raises ole::Error("Stream read error"); a picture too large for
// memory ole::Error("Out of system resources"); raster is then unchanged.
std::int32_t loadTiff(const std::string& path, gdi::TBitmap& raster);

// Writes raster (unchanged) as TIFF, LZW-compressed when compress is set.
// 0 when the file cannot be created or written (a previous file at path stays
// as it was), 1 on success. An empty raster raises ole::Error("Division by zero").
std::int32_t saveTiff(const gdi::TBitmap& raster, const std::string& path, bool compress);

// Reads the TIFF preview of an EPS file (the binary header's TIFF offset and
// length at bytes 20 to 27) into raster. 0 when the header names no preview
// (raster unchanged). A file that cannot be opened raises
// ole::Error("Cannot open file <path>"), a preview beyond the end of the file
// ole::Error("Stream read error").
std::int32_t loadEps(const std::string& path, gdi::TBitmap& raster);

}  // namespace tiffcodec
