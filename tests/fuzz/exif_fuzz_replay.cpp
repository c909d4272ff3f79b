// Runs the metadata fuzz entry point over the camera JPEGs and TIFF files of
// the shared corpus, their EXIF blocks, blocks of our own writer, and
// deterministic mutations of the blocks: bit flips, truncations and every
// directory entry's count and offset poked to the edges. Under the sanitizer
// build any read outside the data or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ReplaySupport.h"
#include "platform/imaging/ExifBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

using pixfuzz::Lcg;
using pixtest::readFile;

// The block behind the first "Exif\0\0", at most a segment's worth.
Bytes exifBlockOf(const Bytes& file) {
    static const std::uint8_t mark[] = {'E', 'x', 'i', 'f', 0, 0};
    const auto at = std::search(file.begin(), file.end(), std::begin(mark), std::end(mark));
    if (at == file.end()) return {};
    const auto from = at + 6;
    return Bytes(from, from + std::min<std::ptrdiff_t>(file.end() - from, 65535));
}

// The directory offsets of a block: the main one, the ones its pointer tags
// name, and the next one.
std::vector<std::uint32_t> directories(const Bytes& b) {
    std::vector<std::uint32_t> out;
    if (b.size() < 8) return out;
    const bool big = b[0] == 'M';
    auto get = [&](std::size_t at, int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint32_t(b[at + i]) << (8 * (big ? width - 1 - i : i));
        return v;
    };
    const std::uint32_t main = get(4, 4);
    if (std::uint64_t(main) + 2 > b.size()) return out;
    out.push_back(main);
    const std::uint32_t n = get(main, 2);
    for (std::uint32_t e = 0; e < n && main + 2 + 12 * (e + 1) <= b.size(); ++e) {
        const std::uint32_t tag = get(main + 2 + 12 * e, 2);
        const std::uint32_t value = get(main + 2 + 12 * e + 8, 4);
        if ((tag == 0x8769 || tag == 0x8825) && std::uint64_t(value) + 2 <= b.size()) out.push_back(value);
    }
    if (main + 2 + 12 * std::uint64_t(n) + 4 <= b.size()) {
        const std::uint32_t next = get(main + 2 + 12 * n, 4);
        if (next && std::uint64_t(next) + 2 <= b.size()) out.push_back(next);
    }
    return out;
}

std::vector<Bytes> mutations(const Bytes& seed, std::uint32_t salt) {
    std::vector<Bytes> out;
    Lcg rng{salt};
    const std::size_t n = seed.size();
    if (n < 8) return out;
    pixfuzz::flipsAndCuts(seed, 30, rng, out);
    const bool big = seed[0] == 'M';
    auto put32 = [&](Bytes& f, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = std::uint8_t(v >> (8 * (big ? 3 - i : i)));
    };
    const std::uint32_t edges[] = {0, 1, 2, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, std::uint32_t(n - 1), std::uint32_t(n),
                                   std::uint32_t(n - 3), 8};
    for (std::uint32_t dir : directories(seed)) {
        const std::uint32_t entries = big ? std::uint32_t(seed[dir] << 8 | seed[dir + 1]) : std::uint32_t(seed[dir] | seed[dir + 1] << 8);
        for (std::uint32_t e = 0; e < entries && dir + 2 + 12 * (e + 1) <= n; ++e) {
            const std::size_t at = dir + 2 + 12 * e;
            for (std::size_t field : {at + 4, at + 8}) {  // count, value or offset
                Bytes m = seed;
                put32(m, field, edges[rng.next(std::size(edges))]);
                out.push_back(std::move(m));
            }
            Bytes typed = seed;  // a type the format does not define
            typed[at + (big ? 3 : 2)] = std::uint8_t(14 + rng.next(200));
            out.push_back(std::move(typed));
        }
        Bytes many = seed;  // an entry count far beyond the block
        many[dir] = many[dir + 1] = 0xFF;
        out.push_back(std::move(many));
    }
    return out;
}

std::vector<Bytes> ownBlocks() {
    using imaging::PropertyItem;
    std::vector<PropertyItem> items = {
        {0x010F, 2, {'M', 'a', 'k', 'e', 0}},
        {0x0112, 3, {6, 0}},
        {0x829A, 5, {1, 0, 0, 0, 250, 0, 0, 0}},
        {0x927C, 7, Bytes(300, 0x5A)},
        {0x0002, 5, Bytes(24, 1)},
        {0x5023, 3, {6, 0}},
        {imaging::PropertyTagThumbnailData, 1, Bytes(500, 0xD8)},
    };
    return {imaging::writeExifBlock(items), imaging::writeExifBlock(items, false)};
}

}  // namespace

TEST(ExifFuzzReplay, CorpusBlocksAndMutationsEndCleanly) {
    std::vector<Bytes> blocks = ownBlocks();
    std::vector<Bytes> files;
    for (const char* folder : {"jpeg-exif", "tiff"}) {
        const fs::path dir = fs::path(PIXMORA_CORPUS_DIR) / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file() || e.file_size() > (8u << 20)) continue;
            Bytes file = readFile(e.path());
            if (Bytes block = exifBlockOf(file); !block.empty()) blocks.push_back(std::move(block));
            else if (file.size() >= 8 && (file[0] == 'I' || file[0] == 'M')) blocks.push_back(file);
            files.push_back(std::move(file));
        }
    }
    std::size_t runs = 0;
    for (const Bytes& f : files) {
        LLVMFuzzerTestOneInput(f.data(), f.size());
        ++runs;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        LLVMFuzzerTestOneInput(blocks[i].data(), blocks[i].size());
        ++runs;
        for (const Bytes& m : mutations(blocks[i], std::uint32_t(i) * 7919u + 3)) {
            LLVMFuzzerTestOneInput(m.data(), m.size());
            // The same block behind a JPEG's segment header, as a camera file carries it.
            if (m.size() < 65000) {
                const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t((m.size() + 8) >> 8),
                                             std::uint8_t(m.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
                Bytes jpeg(sizeof head + m.size() + 2, 0xFF);
                std::memcpy(jpeg.data(), head, sizeof head);
                std::memcpy(jpeg.data() + sizeof head, m.data(), m.size());
                jpeg.back() = 0xD9;
                LLVMFuzzerTestOneInput(jpeg.data(), jpeg.size());
            }
            runs += 2;
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    EXPECT_GT(runs, 500u);
}
