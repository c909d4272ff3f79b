// The imaging library's decoders: BMP, GIF (first frame), JPEG, PNG, TIFF
// (first page) and icons (the largest entry), recognised by their signatures, never by a file name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/imaging/GpBitmap.h"
#include "platform/imaging/GpStatus.h"

namespace imaging {

// Every read is bounds-checked: a damaged file ends in a failure status, and
// `out` is then the empty image. UnknownImageFormat when no decoder knows it.
Status decodeImage(std::span<const std::uint8_t> bytes, GpBitmap& out);

// GdipCreateBitmapFromFile: the whole file decoded; FileNotFound (10) when it
// cannot be read.
Status decodeImageFile(const std::string& path, GpBitmap& out);

}  // namespace imaging
