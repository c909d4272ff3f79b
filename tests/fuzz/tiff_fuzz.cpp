// Fuzz entry point for the TIFF codec: the LZW decoder on raw bytes, the
// directory parser, the reader through its memory and stream entries, and a
// write and read back of every small picture that loads, which must give the
// same pixels. Built with libFuzzer under clang; the normal suite replays it
// over the corpus and mutated files (tiff_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "tiff/TIFD.h"
#include "tiff/TIFFWriter.h"
#include "tiff/TLZW.h"
#include "tiff/TTIFFBitMap.h"

namespace {

// Larger pictures are parsed but not decoded, to keep each run small.
constexpr std::uint64_t kMaxPixels = 1u << 22;
constexpr int kMaxRoundTripPixels = 1 << 16;

bool samePixels(const gdi::TBitmap& a, const gdi::TBitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

void decodeLzw(std::span<const std::uint8_t> in) {
    tiffcodec::TLZW lzw;
    std::vector<std::uint8_t> out(in.size() * 3 + 7);
    std::size_t n = lzw.decode(in, out);
    if (n > out.size()) __builtin_trap();
}

void readTiff(std::span<const std::uint8_t> in) {
    tiffcodec::TIFD dir = tiffcodec::TIFD::parse(tiffcodec::TMemorySource(in));
    if (std::uint64_t(dir.width) * dir.height > kMaxPixels) return;
    tiffcodec::TTIFFBitMap bitmap;
    if (in.size() % 3 == 0) {
        std::istringstream stream(std::string(in.begin(), in.end()));
        bitmap.loadFromStream(stream);
    } else {
        bitmap.loadFromMemory(in);
    }
    if (bitmap.empty() || bitmap.width() * bitmap.height() > kMaxRoundTripPixels) return;
    std::vector<std::uint8_t> file = tiffcodec::TIFFWriter::encode(bitmap, in.size() % 2 == 0);
    tiffcodec::TTIFFBitMap back;
    back.loadFromMemory(file);
    if (!samePixels(bitmap, back)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> in(data, size);
    shell::clearMessageLog();
    decodeLzw(in);
    try {
        readTiff(in);
    } catch (const ole::Error&) {
        // "Stream read error", "Out of system resources": the clear outcomes.
    }
    return 0;
}
