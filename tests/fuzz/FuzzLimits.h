// The bound the fuzz entries of the picture readers run under: rasters of at
// most 4 MiB (unless the environment already sets a bound), so that a slow
// or large unit is a finding rather than a legal picture of many pixels (a
// run-length file of a few bytes may well describe millions).
// The bound is read once, at the first picture, so an entry sets it while the
// program starts:  static const bool limited = fuzzlimits::limitRasters();
#pragma once

#include <cstdlib>

namespace fuzzlimits {

inline bool limitRasters() {
    ::setenv("PIXMORA_MAX_RASTER_BYTES", "4194304", 0);
    return true;
}

}  // namespace fuzzlimits
