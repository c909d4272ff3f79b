// Icon files (.ico): a directory of pictures of one icon at several sizes and
// colour depths, each a PNG file or a device-independent bitmap with its
// transparency mask. The picture shown is the largest entry the decode
// limits allow; among entries of that size the one of the most colours, the
// first of them on a tie.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpStatus.h"

namespace imaging {

struct IconEntry {
    std::span<const std::uint8_t> bytes;  // the entry's data, inside the file
    bool png;
};

// The entry to show; none when the directory is damaged or lists nothing
// that lies inside the file.
std::optional<IconEntry> chooseIconEntry(std::span<const std::uint8_t> file);

// A bitmap entry: its colours and the AND mask, or the alpha of a 32-bit
// entry, as straight ARGB. Every read is bounds-checked.
Status decodeIconBitmap(std::span<const std::uint8_t> dib, GpBitmap& out);

}  // namespace imaging
