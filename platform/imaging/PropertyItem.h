// One property item of an image: a tag of the file's metadata (EXIF, GPS,
// TIFF) or of the library itself, as the library hands it out. Values are
// kept in little-endian order whatever the file's own byte order was.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

// The published property tag types.
enum PropertyTagType : std::uint16_t {
    PropertyTagTypeByte = 1,
    PropertyTagTypeASCII = 2,
    PropertyTagTypeShort = 3,
    PropertyTagTypeLong = 4,
    PropertyTagTypeRational = 5,
    PropertyTagTypeUndefined = 7,
    PropertyTagTypeSLONG = 9,
    PropertyTagTypeSRational = 10,
};

struct PropertyItem {
    std::uint32_t id = 0;
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;  // length = value.size()
    // Where a maker note stood in the EXIF block it was read from: cameras
    // point into their notes with offsets from the block's start, so a block
    // written anew puts the note back at the same place. 0 when not known.
    std::uint32_t blockOffset = 0;
};

}  // namespace imaging
