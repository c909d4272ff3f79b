// The memory of rasters and of the work buffers made for them.
//
// A big picture is touched once from end to end as soon as it is made, and
// with 4 KiB pages that is one page fault every 4 KiB: nine thousand for a
// 4000 x 3000 picture, most of the time of a load. So a block of 2 MiB or
// more is mapped on its own, aligned to 2 MiB, and offered to the kernel for
// transparent huge pages (madvise); where the kernel has none to give it
// works as before. Smaller blocks come from the heap. Mapped memory arrives
// zeroed from the kernel; heap memory is zeroed only when asked for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gdi {

// `bytes` (at least 1) of pixel memory, zero-filled when `zeroed`; nullptr
// when the memory cannot be had. Free it with freePixels and the same size.
std::uint8_t* allocatePixels(std::size_t bytes, bool zeroed) noexcept;
void freePixels(std::uint8_t* p, std::size_t bytes) noexcept;

// The size from which blocks are mapped and offered huge pages.
inline constexpr std::size_t kHugeBlock = std::size_t(2) << 20;

}  // namespace gdi
