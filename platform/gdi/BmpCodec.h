// The BMP file form of the raster.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/gdi/TBitmap.h"

namespace gdi {

// Reads a whole BMP file into the bitmap: a device-independent raster of the
// file's size, bits per pixel (1, 2, 4, 8, 16, 24, 32), colour table and bit
// masks. Accepts the 12-byte header (remembered for writing) and headers of
// 40 bytes or more, bottom-up and top-down rows, bit fields and RLE4/RLE8
// (whose file is kept so that it is written back unchanged). Errors, with the
// bitmap left as it was: "Bitmap image is not valid" for data that is not a
// BMP or breaks its rules, "Stream read error" for data that ends early,
// "Out of system resources" for pictures too big to hold.
// `fits`, when given, is asked with the declared width and height before any
// memory is taken; a size it refuses is "Out of system resources".
void readBmp(TBitmap& bitmap, std::span<const std::uint8_t> data, bool (*fits)(long long, long long) = nullptr);

// The same from a file open for reading (a regular file: its size is what
// fstat tells), with the same results and errors. The headers come through a
// small buffer and the rows straight into the raster: the file is never held
// whole, except a run-length-compressed one, which is kept anyway.
void readBmpFile(TBitmap& bitmap, int fd, bool (*fits)(long long, long long) = nullptr);

// The bitmap's BMP file: nothing for an empty bitmap; the kept file for an
// unchanged run-length-compressed picture; otherwise the 14-byte file header,
// a 40-byte information header (or the kept 12-byte one), the three masks of
// a bit-field raster, the colour table and the rows bottom-up, each padded
// to 4 bytes. A device bitmap is written as a device-independent one of the
// same depth.
std::vector<std::uint8_t> writeBmp(const TBitmap& bitmap);

// The same file handed out in pieces, in order, so that a writer never holds
// it whole. The constructor lays the file out and throws
// ole::Error("Out of system resources") when the rows do not fit in a BMP
// file; the bitmap must stay unchanged until write() has returned.
class BmpWriter {
public:
    explicit BmpWriter(const TBitmap& bitmap);
    std::uint64_t size() const;
    void write(const std::function<void(const std::uint8_t*, std::size_t)>& put) const;

private:
    const TBitmap& bitmap_;
    std::vector<std::uint8_t> head_;  // the headers, the masks and the colour table
    bool rows_ = false;               // false: empty, or the kept file
};

}  // namespace gdi
