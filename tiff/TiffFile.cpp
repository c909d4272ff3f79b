/*
 * Moves pictures between TIFF or EPS files and a caller's raster. Both loaders decode into a local
 * TTIFFBitMap and swap its picture in afterwards, so an exception while decoding leaves the
 * caller's raster untouched. Saving passes straight to TIFFWriter.
 */
#include "tiff/TiffFile.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "platform/ole/Error.h"
#include "platform/shell/SafeFile.h"
#include "tiff/TIFFWriter.h"
#include "tiff/TTIFFBitMap.h"

namespace tiffcodec {

std::int32_t loadTiff(const std::string& path, gdi::TBitmap& raster) {
    TTIFFBitMap bitmap;
    if (!bitmap.loadFromFile(path)) return 0;
    // A picture read only in part is kept, and the load reports that it failed.
    const bool complete = bitmap.complete();
    raster.swapPicture(bitmap);
    return complete ? 1 : 0;
}

std::int32_t saveTiff(const gdi::TBitmap& raster, const std::string& path, bool compress) {
    return TIFFWriter::save(raster, path, compress) ? 1 : 0;
}

std::int32_t loadEps(const std::string& path, gdi::TBitmap& raster) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(shell::openRegularFile(path), &std::fclose);
    if (!file) throw ole::Error("Cannot open file " + path);
    // Zero-filled so that a file too short to reach byte 20 yields offset 0 and returns 0 below.
    std::uint8_t header[28] = {};
    (void)std::fread(header, 1, sizeof header, file.get());
    auto u32 = [&](int at) {
        // Little-endian: bytes 1E 01 00 00 give 286.
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 | std::uint32_t(header[at + 2]) << 16 |
               std::uint32_t(header[at + 3]) << 24;
    };
    const std::uint32_t offset = u32(20), length = u32(24);
    if (offset == 0) return 0;
    if (::fseeko(file.get(), 0, SEEK_END) != 0) throw ole::Error("Stream read error");
    const off_t size = ::ftello(file.get());
    // Summed in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass. Checking first also
    // bounds the allocation below by the file size.
    if (size < 0 || std::uint64_t(offset) + length > std::uint64_t(size)) throw ole::Error("Stream read error");
    std::string preview(length, '\0');
    if (::fseeko(file.get(), off_t(offset), SEEK_SET) != 0 ||
        std::fread(preview.data(), 1, length, file.get()) != length)
        throw ole::Error("Stream read error");
    file.reset();
    // The decoder expects the TIFF at stream position 0, hence a stream holding just the preview.
    std::istringstream stream(std::move(preview));
    TTIFFBitMap bitmap;
    if (bitmap.loadFromStream(stream)) raster.swapPicture(bitmap);
    return static_cast<std::int32_t>(length);
}

}  // namespace tiffcodec
