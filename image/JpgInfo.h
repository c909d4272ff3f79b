// What a JPEG's markers tell without decoding it: its size (from the baseline
// start-of-frame segment) and an estimate of the quality it was saved at (from
// the luminance quantisation table). Also where the leading EXIF block ends, so
// a loaded photo can carry it into the file it is saved as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace image {

struct JpgInfo {
    // Each stays empty when its segment does not occur before the scan starts
    // (a progressive JPEG has no baseline frame, so no size).
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<std::int32_t> quality;
};

// The marker scan over a whole file held in memory. The first two bytes (the
// start-of-image marker) are skipped unchecked. The scan stops at the start of
// scan, or where the data ends or a segment is malformed; what was found before
// that is reported.
JpgInfo scanJpgInfo(std::span<const std::uint8_t> bytes);

// The same scan reading the file piecewise, so a large photo is not read whole.
// Throws ole::Error("Cannot open file <path>") when it cannot be opened.
JpgInfo loadJpgInfo(const std::string& path);

// The quality whose table value at position 61 (in file order) is v: the largest
// q in 19..100 with v <= T(q).
std::int32_t qualityFromTableValue(int v);

// The length of the file's leading segments up to and including its EXIF block
// (an APP1 segment starting "Exif\0\0"), looking only at the metadata segments
// (APPn and comments) that follow the start-of-image marker. 0 when there is no
// such block, or the data is not a JPEG, or the segment runs past the data.
std::size_t exifHeaderLength(std::span<const std::uint8_t> jpeg);

}  // namespace image
