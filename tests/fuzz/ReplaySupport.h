// What the decoder fuzz replays share: the seed files kept beside the fuzz
// entries (tests/fuzz/seeds/<target>, reproducers of past findings among
// them), deterministic mutations of a seed (bit flips, truncations, and the
// format's number fields set to the edges), and quiet standard error while
// thousands of inputs run. Under the sanitizer build any read outside the
// data or undefined behaviour fails the replay.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace pixfuzz {

using Bytes = std::vector<std::uint8_t>;

// Every file of a seed folder, in name order.
inline std::vector<Bytes> seedFiles(const std::string& target) {
    const std::filesystem::path dir = std::filesystem::path(PIXMORA_SOURCE_DIR) / "tests/fuzz/seeds" / target;
    std::vector<std::filesystem::path> names;
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::vector<Bytes> out;
    for (const auto& n : names) out.push_back(pixtest::readFile(n));
    return out;
}

// The files of a corpus folder whose names hold `part`, when the corpus is there.
inline std::vector<Bytes> corpusFiles(const std::string& folder, const std::string& part) {
    std::vector<Bytes> out;
    const std::filesystem::path dir = pixtest::corpusDir(folder);
    if (!std::filesystem::is_directory(dir)) return out;
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string().find(part) != std::string::npos &&
            e.file_size() <= (1u << 20))
            names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out.push_back(pixtest::readFile(n));
    return out;
}

// A small deterministic generator, so every run replays the same inputs.
struct Lcg {
    std::uint32_t s;
    std::uint32_t next(std::uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return n ? static_cast<std::uint32_t>((std::uint64_t(s >> 8) * n) >> 24) : 0;
    }
};

// A number field of a file: where it is, how many bytes, and their order.
struct Field {
    std::size_t at;
    int width;  // 1, 2 or 4
    bool bigEndian;
};

inline void put(Bytes& b, const Field& f, std::uint32_t v) {
    for (int i = 0; i < f.width; ++i)
        b[f.at + std::size_t(i)] = std::uint8_t(v >> (8 * (f.bigEndian ? f.width - 1 - i : i)));
}

// `flips` copies of a seed of at least one byte with one to four bits
// flipped, then its truncations, appended to out.
inline void flipsAndCuts(const Bytes& seed, int flips, Lcg& rng, std::vector<Bytes>& out) {
    const std::size_t n = seed.size();
    for (int i = 0; i < flips; ++i) {
        Bytes m = seed;
        for (int k = 0, count = 1 + int(rng.next(4)); k < count; ++k)
            m[rng.next(std::uint32_t(n))] ^= std::uint8_t(1u << rng.next(8));
        out.push_back(std::move(m));
    }
    for (std::size_t len : {n / 2, n - 1, n * 3 / 4, n / 8, std::size_t(9), std::size_t(20)})
        if (len < n) out.emplace_back(seed.begin(), seed.begin() + std::ptrdiff_t(len));
}

// Flips, truncations, and each field set to values at the edges: 0, 1, the
// largest of its width, the sign bit, and the size of the file around it.
inline std::vector<Bytes> mutations(const Bytes& seed, const std::vector<Field>& fields, std::uint32_t salt) {
    std::vector<Bytes> out;
    Lcg rng{salt};
    const std::size_t n = seed.size();
    if (n == 0) return out;
    flipsAndCuts(seed, 40, rng, out);
    for (const Field& f : fields) {
        if (f.at + std::size_t(f.width) > n) continue;
        const std::uint32_t top = f.width == 4 ? 0xFFFFFFFFu : (1u << (8 * f.width)) - 1;
        const std::uint32_t edges[] = {0, 1, top, top / 2 + 1, std::uint32_t(n), std::uint32_t(n - 1), 2, top - 1};
        for (int k = 0; k < 3; ++k) {
            Bytes m = seed;
            put(m, f, edges[rng.next(std::size(edges))] & top);
            out.push_back(std::move(m));
        }
    }
    return out;
}

// The number fields of a JPEG's segments: each length, the frame's size,
// component count and sampling factors, the scan's component count, the
// tables' first bytes and the restart interval.
inline std::vector<Field> jpegFields(const Bytes& b) {
    std::vector<Field> out;
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t code = b[at + 1];
        if (code == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = std::size_t(b[at + 2]) << 8 | b[at + 3];
        out.push_back({at + 2, 2, true});
        if (code >= 0xC0 && code <= 0xC2) {
            out.insert(out.end(), {{at + 5, 2, true}, {at + 7, 2, true}, {at + 9, 1, true}, {at + 11, 1, true}});
        } else if (code == 0xDA) {
            out.insert(out.end(), {{at + 4, 1, true}, {at + 6, 1, true}});
            break;
        } else if (code == 0xDB || code == 0xC4 || code == 0xDD) {
            out.push_back({at + 4, code == 0xDD ? 2 : 1, true});
        }
        if (length < 2) break;
        at += 2 + length;
    }
    return out;
}

// A PNG's chunk lengths, the header's size, depth, colour type and
// interlace method.
inline std::vector<Field> pngFields(const Bytes& b) {
    std::vector<Field> out = {{16, 4, true}, {20, 4, true}, {24, 1, true}, {25, 1, true}, {28, 1, true}};
    std::size_t at = 8;
    while (b.size() >= at + 12) {
        const std::size_t length = std::size_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        out.push_back({at, 4, true});
        if (length > b.size() - at - 12) break;
        at += 12 + length;
    }
    return out;
}

// An icon's entry count, each entry's size bytes, bit count, length and
// offset, and the bitmap header of each entry that has one.
inline std::vector<Field> iconFields(const Bytes& b) {
    std::vector<Field> out = {{4, 2, false}};
    const std::size_t count = b.size() >= 6 ? std::size_t(b[4] | b[5] << 8) : 0;
    for (std::size_t e = 0; e < count && 6 + 16 * (e + 1) <= b.size(); ++e) {
        const std::size_t at = 6 + 16 * e;
        out.insert(out.end(), {{at, 1, false}, {at + 1, 1, false}, {at + 6, 2, false}, {at + 8, 4, false},
                               {at + 12, 4, false}});
        const std::size_t data = std::size_t(b[at + 12] | b[at + 13] << 8 | b[at + 14] << 16) | std::size_t(b[at + 15]) << 24;
        if (data + 40 <= b.size() && b[data] == 40)
            out.insert(out.end(), {{data + 4, 4, false}, {data + 8, 4, false}, {data + 14, 2, false},
                                   {data + 16, 4, false}, {data + 32, 4, false}});
    }
    return out;
}

// A TIFF's first directory: the entry count, and each entry's type, count
// and value or offset.
inline std::vector<Field> tiffFields(const Bytes& b) {
    std::vector<Field> out;
    if (b.size() < 8) return out;
    const bool big = b[0] == 'M';
    auto get = [&](std::size_t at, int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * (big ? width - 1 - i : i));
        return v;
    };
    const std::uint32_t dir = get(4, 4);
    if (std::uint64_t(dir) + 2 > b.size()) return out;
    out.push_back({dir, 2, big});
    for (std::uint32_t e = 0, n = get(dir, 2); e < n && dir + 2 + 12 * (std::uint64_t(e) + 1) <= b.size(); ++e) {
        const std::size_t at = dir + 2 + 12 * std::size_t(e);
        out.insert(out.end(), {{at + 2, 2, big}, {at + 4, 4, big}, {at + 8, 4, big}});
    }
    return out;
}

using pixtest::QuietStderr;

}  // namespace pixfuzz
