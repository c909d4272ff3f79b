#include "platform/gdi/DecodeLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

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

}  // namespace

const DecodeLimits& decodeLimits() noexcept {
    static const DecodeLimits limits{machineMemoryLimit(), std::int64_t(1) << 20, std::int64_t(1) << 28};
    return limits;
}

bool pictureFits(long long width, long long height) noexcept {
    const DecodeLimits& l = decodeLimits();
    return width > 0 && height > 0 && width <= l.maxSide && height <= l.maxSide && width * height <= l.maxPixels;
}

}  // namespace gdi
