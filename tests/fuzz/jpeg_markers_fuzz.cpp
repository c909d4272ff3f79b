// Fuzz entry point for the JPEG marker walks: the size and quality scan of
// LoadJpgInfo, over bytes in memory and over the same bytes as a file (which
// must give the same answers), and the length of the leading segments that
// LoadJpg keeps with an EXIF block. (The metadata reader's own walk to the
// EXIF block is exif_fuzz's.) Built with libFuzzer under clang; the normal
// suite replays it (jpeg_markers_fuzz_replay.cpp).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/JpgInfo.h"
#include "platform/ole/Error.h"

namespace {

bool inRange(const std::optional<std::int32_t>& v, std::int32_t low, std::int32_t high) {
    return !v || (*v >= low && *v <= high);
}

// The scan through a file: the bytes in a memory file, read by path.
std::optional<image::JpgInfo> scanAsFile(std::span<const std::uint8_t> in) {
    const int fd = ::memfd_create("jpeg", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t done = 0;
    while (done < in.size()) {
        const ssize_t n = ::write(fd, in.data() + done, in.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    std::optional<image::JpgInfo> info;
    if (done == in.size()) try {
            info = image::loadJpgInfo("/proc/self/fd/" + std::to_string(fd));
        } catch (const ole::Error&) {
        }
    ::close(fd);
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    const image::JpgInfo info = image::scanJpgInfo(in);
    if (!inRange(info.width, 0, 0xFFFF) || !inRange(info.height, 0, 0xFFFF) || !inRange(info.quality, 19, 100))
        __builtin_trap();
    if (info.width.has_value() != info.height.has_value()) __builtin_trap();
    if (const auto file = scanAsFile(in))
        if (file->width != info.width || file->height != info.height || file->quality != info.quality)
            __builtin_trap();

    const std::size_t kept = image::exifHeaderLength(in);
    if (kept > size || (kept != 0 && (kept < 4 || in[0] != 0xFF || in[1] != 0xD8))) __builtin_trap();
    return 0;
}
