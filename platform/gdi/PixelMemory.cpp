#include "platform/gdi/PixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace gdi {

namespace {

// Under the address sanitizer every block comes from the heap, where reads
// and writes past a raster's end are caught; mapped blocks have no guard.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapBigBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapBigBlocks = false;
#else
constexpr bool kMapBigBlocks = true;
#endif
#else
constexpr bool kMapBigBlocks = true;
#endif

std::size_t pageRounded(std::size_t bytes) {
    static const std::size_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? std::size_t(p) : std::size_t(4096);
    }();
    return (bytes + page - 1) / page * page;
}

// Maps `bytes` starting on a 2 MiB boundary, so that every whole 2 MiB of the
// block can be one huge page: a larger range is mapped and the ends cut off.
std::uint8_t* mapAligned(std::size_t bytes) {
    const std::size_t length = pageRounded(bytes);
    if (length > SIZE_MAX - kHugeBlock) return nullptr;
    void* p = ::mmap(nullptr, length + kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugeBlock - 1) & ~(std::uintptr_t(kHugeBlock) - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    const std::uintptr_t end = start + length + kHugeBlock;
    if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    // Only advice: without huge pages the block still works with small ones.
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

}  // namespace

std::uint8_t* allocatePixels(std::size_t bytes, bool zeroed) noexcept {
    if (bytes == 0) bytes = 1;
    if (kMapBigBlocks && bytes >= kHugeBlock) return mapAligned(bytes);
    return static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}

void freePixels(std::uint8_t* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0) bytes = 1;
    if (kMapBigBlocks && bytes >= kHugeBlock) ::munmap(p, pageRounded(bytes));
    else std::free(p);
}

}  // namespace gdi
