// Property items in image files: found in a file the decoders read, and put
// into a file an encoder has just made.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/imaging/PropertyItem.h"

namespace imaging {

// The items a file carries: a JPEG's first APP1 "Exif" segment, a TIFF
// file's own directories (first page), a PNG's eXIf chunk. Other formats, and
// files whose metadata is too damaged to read, carry none.
std::vector<PropertyItem> readPropertyItems(std::span<const std::uint8_t> file);

// Puts `items` into a JPEG (an APP1 segment after the JFIF header), PNG (an
// eXIf chunk after the header chunk) or TIFF file of our own encoders; other
// formats hold none. A JPEG segment holds at most 64 KiB: when the items do
// not fit, the thumbnail is left out first, then the maker note, and when
// they still do not fit the file is written without them.
void addPropertyItems(const std::vector<PropertyItem>& items, std::vector<std::uint8_t>& file);

// False when `items` make an EXIF block too large for a JPEG segment even
// without the thumbnail and the maker note: a JPEG made with them has none.
bool jpegCanHold(const std::vector<PropertyItem>& items);

// Puts a chunk of the four-letter `type` holding `data`, with its CRC, right
// after the header chunk of a PNG file of our own encoder (which always comes
// first and is 13 bytes long). A file too short for that header is left alone.
void addPngChunk(std::vector<std::uint8_t>& file, const char (&type)[5], std::span<const std::uint8_t> data);

}  // namespace imaging
