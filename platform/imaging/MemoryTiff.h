// libtiff over bytes in memory, for reading a file the decoder was given and
// for writing one the encoder hands back. libtiff's warnings and errors stay
// quiet: a failure shows as the call's result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

typedef struct tiff TIFF;

namespace imaging {

class MemoryTiff {
public:
    explicit MemoryTiff(std::span<const std::uint8_t> bytes);  // read
    explicit MemoryTiff(std::vector<std::uint8_t>& sink);       // write
    ~MemoryTiff();
    MemoryTiff(const MemoryTiff&) = delete;
    MemoryTiff& operator=(const MemoryTiff&) = delete;

    TIFF* tiff() const { return tif_; }
    // Writes what is pending and closes the file; false when that failed.
    bool close();

    // The store behind the libtiff procedures.
    struct Store {
        const std::uint8_t* data = nullptr;
        std::vector<std::uint8_t>* sink = nullptr;
        std::uint64_t size = 0;
        std::uint64_t at = 0;
    };

private:
    Store store_;
    TIFF* tif_ = nullptr;
};

}  // namespace imaging
