/*
 * Works out the limits on the first call of decodeLimits(), in a local static that is initialised
 * once even with several threads, so later changes to RLIMIT_AS or the environment have no effect
 * on the answers of pictureFits() and rasterFits().
 */
#include "platform/gdi/DecodeLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace gdi {
namespace {

std::size_t machineMemoryLimit() noexcept {
    std::size_t cap = std::size_t(1) << 31;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) cap = std::size_t(pages) * std::size_t(pageSize) / 2;
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        cap = std::min<std::size_t>(cap, std::size_t(as.rlim_cur / 2));
    return cap;
}

std::size_t rasterByteLimit() noexcept {
    std::size_t limit = std::size_t(1) << 31;
    const char* text = std::getenv("PIXMORA_MAX_RASTER_BYTES");
    if (text && *text) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // strtoull alone would take leading blanks and a sign, and turn "-1" into a huge value;
        // the digit test refuses those, and errno catches overflow.
        if (*end == '\0' && errno == 0 && value > 0 && std::isdigit(static_cast<unsigned char>(*text)))
            limit = std::size_t(value);
    }
    return limit;
}

}  // namespace

const DecodeLimits& decodeLimits() noexcept {
    static const DecodeLimits limits{machineMemoryLimit(), std::int64_t(1) << 20, std::int64_t(1) << 28,
                                       rasterByteLimit()};
    return limits;
}

bool pictureFits(long long width, long long height) noexcept {
    const DecodeLimits& l = decodeLimits();
    // The side tests come before the product: with both sides at most 2^20 it is at most 2^40 and
    // cannot overflow.
    return width > 0 && height > 0 && width <= l.maxSide && height <= l.maxSide && width * height <= l.maxPixels &&
           rasterFits(std::uint64_t(width) * std::uint64_t(height) * 4);
}

bool rasterFits(std::uint64_t bytes) noexcept { return bytes <= decodeLimits().rasterBytes; }

bool rasterFits(std::uint64_t each, std::uint64_t count) noexcept {
    return each == 0 || count <= decodeLimits().rasterBytes / each;
}

}  // namespace gdi
