// Fuzz entry point for the two EPS readers: the Image object's (the TIFF
// preview through the system's own TIFF codec) and the GDI object's (the
// preview through the imaging library). Both take a file name, so each input
// is written into one memory file named through /proc. Built with libFuzzer
// under clang; the normal suite replays it (eps_fuzz_replay.cpp).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLimits.h"
#include "gdiplus/TGDI.h"
#include "platform/gdi/TBitmap.h"
#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "tiff/TiffFile.h"

namespace {

const bool limited = fuzzlimits::limitRasters();

// One file in memory, rewritten for every input.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("eps-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) __builtin_trap();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    void hold(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) __builtin_trap();
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(done));
            if (n <= 0) __builtin_trap();
            done += std::size_t(n);
        }
    }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)limited;
    static MemoryFile file;
    static TGDI* gdi = [] {
        // Built for the system's own use and kept for the whole run.
        IUnknown* object = server::makeObject<TGDI>({.counted = false}).detach();
        return static_cast<TGDI*>(static_cast<TGDI::Interface*>(object));
    }();
    file.hold(data, size);
    shell::clearMessageLog();

    gdi::TBitmap raster;
    try {
        const std::int32_t length = tiffcodec::loadEps(file.path(), raster);
        if (length < 0 || std::size_t(length) > size) __builtin_trap();
    } catch (const ole::Error&) {
        // "Stream read error", "Out of system resources".
    }
    try {
        const std::int32_t length = gdi->createFromEPSFile(file.path());
        if (length < 0 || std::size_t(length) > size) __builtin_trap();
    } catch (const ole::Error&) {
    }
    return 0;
}
