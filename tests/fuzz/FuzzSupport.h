// What the replay tests of the picture readers' fuzz entries share: a
// deterministic mutator, the kept reproducers and a quiet standard error.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzsupport {

using Bytes = std::vector<std::uint8_t>;

// A small deterministic generator, so every replay runs the same inputs.
struct Lcg {
    std::uint32_t s;
    std::uint32_t next(std::uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return n ? static_cast<std::uint32_t>((std::uint64_t(s >> 8) * n) >> 24) : 0;
    }
};

// Bit flips, truncations, and little-endian 16- and 32-bit fields in the
// first `header` bytes set to the edges (0, 1, all ones, the top bit, the
// sizes round the file's own).
inline std::vector<Bytes> mutations(const Bytes& seed, std::uint32_t salt, std::size_t header = 64) {
    std::vector<Bytes> out;
    Lcg rng{salt};
    const std::size_t n = seed.size();
    if (n == 0) return out;
    for (int i = 0; i < 40; ++i) {
        Bytes m = seed;
        for (int k = 0, count = 1 + static_cast<int>(rng.next(4)); k < count; ++k)
            m[rng.next(static_cast<std::uint32_t>(n))] ^= static_cast<std::uint8_t>(1u << rng.next(8));
        out.push_back(std::move(m));
    }
    for (std::size_t len : {n / 2, n - 1, n * 3 / 4, n / 8, std::size_t(9), std::size_t(20), std::size_t(40)})
        if (len < n) out.emplace_back(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(len));
    const std::uint32_t edges[] = {0, 1, 0xFF, 0xFFFF, 0x7FFF, 0x8000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                   static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n - 1), 0x10000};
    for (std::size_t at = 0; at + 2 <= std::min(n, header); at += 2) {
        const std::uint32_t v = edges[rng.next(std::size(edges))];
        const int width = at + 4 <= n && rng.next(2) ? 4 : 2;
        Bytes m = seed;
        for (int i = 0; i < width; ++i) m[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        out.push_back(std::move(m));
    }
    return out;
}

// The files of a folder (none when it is not there), those of at most 1 MiB.
inline std::vector<Bytes> filesIn(const std::filesystem::path& dir) {
    std::vector<Bytes> out;
    if (!std::filesystem::is_directory(dir)) return out;
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && e.file_size() <= (1u << 20)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) out.push_back(pixtest::readFile(p));
    return out;
}

// The reproducers the fuzzers found, kept beside the tests.
inline std::vector<Bytes> keptSeeds(const std::string& target) {
    return filesIn(std::filesystem::path(PIXMORA_SOURCE_DIR) / "tests" / "fuzz" / "seeds" / target);
}

using pixtest::QuietStderr;

// Runs the entry over every seed and its mutations (and over no data at
// all); the number of inputs run.
inline std::size_t replay(const std::vector<Bytes>& seeds, std::size_t header = 64) {
    std::size_t runs = 0;
    QuietStderr quiet;
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        LLVMFuzzerTestOneInput(seeds[i].data(), seeds[i].size());
        ++runs;
        for (const Bytes& m : mutations(seeds[i], static_cast<std::uint32_t>(i) * 7919u + 1, header)) {
            LLVMFuzzerTestOneInput(m.data(), m.size());
            ++runs;
        }
    }
    return runs;
}

}  // namespace fuzzsupport
