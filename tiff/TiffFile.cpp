#include "tiff/TiffFile.h"

#include <fstream>
#include <sstream>

#include "platform/ole/Error.h"
#include "tiff/TIFFWriter.h"
#include "tiff/TTIFFBitMap.h"

namespace tiffcodec {

std::int32_t loadTiff(const std::string& path, gdi::TBitmap& raster) {
    TTIFFBitMap bitmap;
    if (!bitmap.loadFromFile(path)) return 0;
    raster.swapPicture(bitmap);
    return 1;
}

std::int32_t saveTiff(const gdi::TBitmap& raster, const std::string& path, bool compress) {
    return TIFFWriter::save(raster, path, compress) ? 1 : 0;
}

std::int32_t loadEps(const std::string& path, gdi::TBitmap& raster) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ole::Error("Cannot open file " + path);
    std::uint8_t header[28] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    auto u32 = [&](int at) {
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 | std::uint32_t(header[at + 2]) << 16 |
               std::uint32_t(header[at + 3]) << 24;
    };
    const std::uint32_t offset = u32(20), length = u32(24);
    if (offset == 0) return 0;
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (!file || size < 0 || std::uint64_t(offset) + length > std::uint64_t(size)) throw ole::Error("Stream read error");
    std::string preview(length, '\0');
    file.seekg(offset);
    file.read(preview.data(), length);
    if (file.gcount() != static_cast<std::streamsize>(length)) throw ole::Error("Stream read error");
    std::istringstream stream(std::move(preview));
    TTIFFBitMap bitmap;
    if (bitmap.loadFromStream(stream)) raster.swapPicture(bitmap);
    return static_cast<std::int32_t>(length);
}

}  // namespace tiffcodec
