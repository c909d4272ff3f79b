// Runs the TIFF fuzz entry point over the shared corpus, files of our own
// writer and deterministic mutations of all of them: bit flips, truncations
// and directory values poked to the edges. Under the sanitizer build any
// read outside the data or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "ReplaySupport.h"
#include "platform/gdi/Palettes.h"
#include "tiff/TIFFWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using Bytes = std::vector<std::uint8_t>;

using pixtest::readFile;

namespace {

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    std::filesystem::path corpus = pixtest::corpusDir("tiff");
    if (std::filesystem::exists(corpus))
        for (const auto& e : std::filesystem::directory_iterator(corpus))
            if (e.path().filename().string().find(".tif") != std::string::npos) out.push_back(readFile(e.path()));
    for (int bpp : {1, 4, 8, 24}) {
        gdi::TBitmap b;
        b.assign(70, 40, bpp, bpp == 24 ? std::vector<gdi::RGBQuad>{} : gdi::grayPalette(1 << bpp));
        for (int y = 0; y < 40; ++y)
            for (std::ptrdiff_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = static_cast<std::uint8_t>(i * 13 + y);
        for (bool lzw : {false, true}) out.push_back(tiffcodec::TIFFWriter::encode(b, lzw));
    }
    return out;
}

using pixfuzz::Lcg;

void put32(Bytes& f, std::size_t at, std::uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * (big ? 3 - i : i)));
}

std::vector<Bytes> mutations(const Bytes& seed, std::uint32_t salt) {
    std::vector<Bytes> out;
    Lcg rng{salt};
    const std::size_t n = seed.size();
    if (n == 0) return out;
    pixfuzz::flipsAndCuts(seed, 40, rng, out);
    // Directory pokes: every entry's count and value set to the edges.
    if (n < 8) return out;
    const bool big = seed[0] == 'M';
    auto get = [&](std::size_t at, int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint32_t(seed[at + i]) << (8 * (big ? width - 1 - i : i));
        return v;
    };
    std::uint32_t dir = get(4, 4);
    if (dir + 2 > n) return out;
    std::uint32_t entries = get(dir, 2);
    const std::uint32_t edges[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, static_cast<std::uint32_t>(n - 1),
                                   static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n - 3)};
    for (std::uint32_t e = 0; e < entries && dir + 2 + 12 * (e + 1) <= n; ++e) {
        std::size_t at = dir + 2 + 12 * e;
        for (std::size_t field : {at + 4, at + 8}) {
            std::uint32_t v = edges[rng.next(std::size(edges))];
            Bytes m = seed;
            put32(m, field, v, big);
            out.push_back(std::move(m));
        }
    }
    Bytes many = seed;  // an entry count far beyond the file
    many[dir] = many[dir + 1] = 0xFF;
    out.push_back(std::move(many));
    return out;
}

using pixtest::QuietStderr;

}  // namespace

TEST(TiffFuzzReplay, CorpusAndMutationsEndCleanly) {
    std::vector<Bytes> all = seeds();
    ASSERT_FALSE(all.empty());
    std::size_t runs = 0;
    QuietStderr quiet;
    for (std::size_t i = 0; i < all.size(); ++i) {
        LLVMFuzzerTestOneInput(all[i].data(), all[i].size());
        ++runs;
        for (const Bytes& m : mutations(all[i], static_cast<std::uint32_t>(i) * 7919u + 1)) {
            LLVMFuzzerTestOneInput(m.data(), m.size());
            ++runs;
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    EXPECT_GT(runs, 1000u);
}
