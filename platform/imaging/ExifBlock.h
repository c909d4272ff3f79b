// The TIFF-structured block that carries EXIF metadata (the body of a JPEG's
// APP1 "Exif" segment, a PNG's eXIf chunk, or a TIFF file's own directories),
// read into the library's flat list of property items and written back.
//
// We read the block ourselves rather than through a metadata library: the
// items must come out with the file's own ids and types in the file's order,
// the maker note must pass through as the bytes the camera wrote, and both
// libraries on offer rework what they read (one adds, fixes and drops tags by
// its own rules, the other regroups maker notes into tags of its own). The
// format is small; every read below is checked against the block's end.
//
// Writing puts each item in the directory its id belongs to (GPS ids in the
// GPS directory, EXIF ids in the EXIF directory, the library's thumbnail ids
// in the thumbnail directory) whichever directory the camera had used, and
// puts a maker note back at the offset it was read from, since most cameras
// point into their notes with offsets from the block's start. The
// interoperability directory is not carried: its ids are those of GPS items.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/imaging/PropertyItem.h"

namespace imaging {

// The thumbnail's bytes (a JPEG, or the one strip of an uncompressed
// picture), an item of the library's own.
inline constexpr std::uint32_t PropertyTagThumbnailData = 0x501B;

struct ExifReadOptions {
    // A JPEG's or PNG's block: the second directory is the thumbnail's, whose
    // tags become the library's thumbnail items. A TIFF file's second
    // directory is its next page and is not read.
    bool thumbnailDirectory = true;
};

// Items of the main directory, then of the EXIF and GPS directories it points
// to, then of the thumbnail directory, each in file order. Entries that lie
// outside the block, have an unknown type or repeat an id are skipped; a block
// too damaged to start gives no items.
std::vector<PropertyItem> readExifBlock(std::span<const std::uint8_t> block, ExifReadOptions options = {});

// A little-endian block holding `items`: each in the directory its id belongs
// to, sorted by tag as TIFF asks. Items that only make sense inside their own
// file (strip and tile offsets, directory pointers) are left out, and the
// directory pointers are made anew; the thumbnail directory is written when
// `withThumbnail` and the items hold a thumbnail. Empty when no item is written.
std::vector<std::uint8_t> writeExifBlock(const std::vector<PropertyItem>& items, bool withThumbnail = true);

// Adds `items` to a little-endian one-page TIFF file of our own encoder: a new
// main directory (the picture's structure tags as they were, the other items
// in place of the file's own) and EXIF and GPS directories are appended, and
// the header points to them. False, and the file unchanged, when there is
// nothing to add or the file is not of that form.
bool addToTiffFile(const std::vector<PropertyItem>& items, std::vector<std::uint8_t>& file);

// Bytes of one value of a tag type; 0 for types the format does not define.
std::size_t tagTypeSize(std::uint16_t type);

}  // namespace imaging
