#include "tiff/TLZW.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

using tiffcodec::TLZW;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes roundTrip(const Bytes& in) {
    TLZW lzw;
    Bytes encoded = lzw.encode(in);
    EXPECT_LE(encoded.size(), TLZW::worstCaseSize(in.size()));
    Bytes out(in.size() + 16, 0xEE);
    std::size_t n = lzw.decode(encoded, out);
    out.resize(n);
    return out;
}

// Every adjacent byte pair differs from all earlier ones, so every string the
// encoder looks up is new and each input byte costs a code.
Bytes allPairsNew(std::size_t n) {
    std::set<std::pair<int, int>> used;
    std::mt19937 rng(1);
    Bytes b{0};
    while (b.size() < n) {
        int a = b.back(), c = static_cast<int>(rng() % 256), tries = 0;
        while (used.count({a, c}) && tries++ < 256) c = (c + 1) % 256;
        used.insert({a, c});
        b.push_back(static_cast<std::uint8_t>(c));
    }
    return b;
}

// Codes of a chosen width, most significant bit first, for hand-made streams.
struct CodeWriter {
    Bytes out;
    std::uint64_t acc = 0;
    unsigned bits = 0;
    void put(unsigned code, unsigned width) {
        acc = (acc << width) | code;
        bits += width;
        while (bits >= 8) out.push_back(static_cast<std::uint8_t>(acc >> (bits -= 8)));
    }
    Bytes done() {
        if (bits) out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
        return out;
    }
};

unsigned readCode(const Bytes& b, std::size_t bitPos, unsigned width) {
    unsigned v = 0;
    for (unsigned i = 0; i < width; ++i) {
        std::size_t p = bitPos + i;
        v = v << 1 | ((b[p / 8] >> (7 - p % 8)) & 1);
    }
    return v;
}

}  // namespace

TEST(TLZW, SingleByteIsClearCodeEnd) {
    TLZW lzw;
    Bytes e = lzw.encode(Bytes{0x41});
    // 100000000 001000001 100000001, then padding.
    EXPECT_EQ(e, (Bytes{0x80, 0x10, 0x60, 0x20}));
    EXPECT_GE(TLZW::worstCaseSize(1), 4u);
}

TEST(TLZW, RoundTripsTypicalAndEdgeInputs) {
    std::mt19937 rng(7);
    auto random = [&](std::size_t n, int range) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng() % range);
        return b;
    };
    struct Case { const char* name; Bytes data; };
    std::vector<Case> cases = {
        {"one byte", {0x00}},
        {"two equal", {7, 7}},
        {"run of one byte (code equals next)", Bytes(100000, 0xAB)},
        {"short text", Bytes{'T', 'O', 'B', 'E', 'O', 'R', 'N', 'O', 'T', 'T', 'O', 'B', 'E', 'O', 'R', 'T', 'O', 'B', 'E'}},
        {"noise", random(200000, 256)},
        {"few symbols", random(300000, 3)},
        {"all pairs new, across the Clear at 4093", allPairsNew(4100)},
        {"all pairs new, several Clears", allPairsNew(20000)},
        {"gradient rows", [] { Bytes b; for (int y = 0; y < 300; ++y) for (int x = 0; x < 600; ++x) b.push_back(static_cast<std::uint8_t>(x + y)); return b; }()},
    };
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.data), c.data) << c.name;
}

TEST(TLZW, WidensAfterEntry511AndClearsAfter4093) {
    TLZW lzw;
    Bytes in = allPairsNew(4100);
    Bytes e = lzw.encode(in);
    // Code k (from 1) is written before entry 257 + k is added: 254 codes of 9
    // bits, 512 of 10, 1024 of 11 and 2046 of 12, then the Clear in 12 bits.
    EXPECT_EQ(readCode(e, 0, 9), 256u);
    std::size_t pos = 9;
    for (int k = 1; k <= 254; ++k) pos += 9;
    EXPECT_EQ(readCode(e, pos, 10), in[254]) << "first 10-bit code";
    pos += 512 * 10 + 1024 * 11 + 2046 * 12;
    EXPECT_EQ(readCode(e, pos, 12), 256u) << "Clear after entry 4093";
    EXPECT_EQ(readCode(e, pos + 12, 9), in[3836]) << "back to 9 bits";
}

TEST(TLZW, EndCodeComesInTheWidthTheDecoderReadsItIn) {
    // The decoder adds the encoder's last entry on reading the last code, and
    // widens after entries 510, 1022 and 2046: an end code that follows one
    // of those must be written in the new width. n bytes whose pairs are all
    // new give n codes, the last adding entry 256 + n.
    for (std::size_t n : {253u, 254u, 255u, 766u, 767u, 1790u, 1791u}) {
        const Bytes in = allPairsNew(n);
        TLZW lzw;
        const Bytes e = lzw.encode(in);
        // Read the codes as the decoder does: Clear, then n codes, then the end.
        std::size_t bit = 9;
        unsigned width = 9, added = 257;
        for (std::size_t k = 0; k < n; ++k) {
            bit += width;
            if (k > 0 && ++added == (1u << width) - 2) ++width;
        }
        ASSERT_LE(bit + width, e.size() * 8) << n;
        EXPECT_EQ(readCode(e, bit, width), 257u) << n << " bytes: end code in " << width << " bits";
        Bytes out(n + 64);
        EXPECT_EQ(lzw.decode(e, out), n) << n;
    }
}

TEST(TLZW, DecoderStopsCleanlyOnBadStreams) {
    TLZW lzw;
    Bytes out(64, 0xEE);
    struct Case { const char* name; std::vector<std::pair<unsigned, unsigned>> codes; Bytes expect; };
    std::vector<Case> cases = {
        {"end right after Clear", {{256, 9}, {257, 9}, {65, 9}}, {}},
        {"code above next free", {{256, 9}, {65, 9}, {66, 9}, {300, 9}, {67, 9}}, {65, 66}},
        {"code past the table right after Clear", {{256, 9}, {258, 9}}, {}},
        {"no leading Clear", {{65, 9}, {65, 9}, {258, 9}, {257, 9}}, {65, 65, 65, 65}},
        {"no end code", {{256, 9}, {72, 9}, {73, 9}}, {72, 73}},
        {"second Clear resets the table", {{256, 9}, {65, 9}, {256, 9}, {66, 9}, {258, 9}}, {65, 66, 66, 66}},
    };
    for (const Case& c : cases) {
        CodeWriter w;
        for (auto [code, width] : c.codes) w.put(code, width);
        std::fill(out.begin(), out.end(), 0xEE);
        std::size_t n = lzw.decode(w.done(), out);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expect) << c.name;
    }
    EXPECT_EQ(lzw.decode(Bytes{}, out), 0u);
}

TEST(TLZW, DecoderNeverWritesPastItsOutput) {
    TLZW lzw;
    Bytes in(5000);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7 / 3);
    Bytes e = lzw.encode(in);
    for (std::size_t cap : {0, 1, 2, 3, 100, 4999}) {
        Bytes out(cap);
        std::size_t n = lzw.decode(e, out);
        EXPECT_EQ(n, cap);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin())) << cap;
    }
}

TEST(TLZW, DecoderStopsWhenTheTableWouldPass4095) {
    // Literal codes only, widths as the decoder expects, never a Clear: code j
    // (from 1) adds entry 256 + j, so code 3840 would need entry 4096.
    CodeWriter w;
    w.put(256, 9);
    unsigned width = 9;
    for (unsigned j = 1; j <= 4000; ++j) {
        w.put('A' + j % 3, width);
        unsigned added = 256 + j;
        if (j >= 2 && (added == 510 || added == 1022 || added == 2046)) ++width;
    }
    TLZW lzw;
    Bytes out(10000, 0);
    EXPECT_EQ(lzw.decode(w.done(), out), 3839u);
}

namespace {

// Long runs (strings past 16 bytes, codes naming the entry just added) mixed
// with short varied stretches, so strings of every length meet each boundary.
Bytes runsAndNoise(std::size_t n) {
    std::mt19937 rng(3);
    Bytes b;
    while (b.size() < n) {
        std::size_t len = 1 + rng() % 200;
        std::uint8_t v = static_cast<std::uint8_t>(rng());
        for (std::size_t i = 0; i < len && b.size() < n; ++i) b.push_back(rng() % 3 == 0 ? v : static_cast<std::uint8_t>(rng() % 4));
        for (std::size_t i = 0; i < len && b.size() < n; ++i) b.push_back(v);
    }
    return b;
}

}  // namespace

TEST(TLZW, DecoderFillsEveryOutputSizeExactly) {
    const Bytes in = runsAndNoise(3000);
    TLZW lzw;
    const Bytes e = lzw.encode(in);
    constexpr std::size_t kGuard = 32;
    for (std::size_t cap = 0; cap <= in.size() + 1; ++cap) {
        Bytes out(cap + kGuard, 0xEE);
        std::size_t n = lzw.decode(e, std::span(out.data(), cap));
        ASSERT_EQ(n, std::min(cap, in.size())) << cap;
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + n, in.begin())) << cap;
        ASSERT_TRUE(std::all_of(out.begin() + cap, out.end(), [](auto b) { return b == 0xEE; })) << "written past " << cap;
    }
}

TEST(TLZW, DecoderGivesAPrefixOfTheDataForEveryCutOfTheStream) {
    const Bytes in = runsAndNoise(6000);
    TLZW lzw;
    const Bytes e = lzw.encode(in);
    Bytes out(in.size() + 16);
    std::size_t before = 0;
    for (std::size_t cut = 0; cut <= e.size(); ++cut) {
        const Bytes part(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(cut));  // its own block: reads past it show
        std::size_t n = lzw.decode(part, out);
        ASSERT_LE(n, in.size()) << cut;
        ASSERT_GE(n, before) << cut;
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + n, in.begin())) << cut;
        before = n;
    }
    EXPECT_EQ(before, in.size());
}

TEST(TLZW, DecoderGoesOnAfterAClearThatFollowsAFullTable) {
    // 3839 literal codes fill the table up to entry 4095; the Clear that must
    // come then starts it over, and a run decodes as usual after it.
    CodeWriter w;
    Bytes expect;
    w.put(256, 9);
    unsigned width = 9;
    for (unsigned j = 1; j <= 3839; ++j) {
        const unsigned code = (j * 37) % 251;
        w.put(code, width);
        expect.push_back(static_cast<std::uint8_t>(code));
        unsigned added = 256 + j;
        if (j >= 2 && (added == 510 || added == 1022 || added == 2046)) ++width;
    }
    w.put(256, 12);
    for (unsigned code : {9u, 258u, 259u, 260u, 9u}) w.put(code, 9);
    for (int i = 0; i < 1 + 2 + 3 + 4 + 1; ++i) expect.push_back(9);
    w.put(257, 9);
    TLZW lzw;
    Bytes out(expect.size() + 100, 0);
    std::size_t n = lzw.decode(w.done(), out);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expect);
}

TEST(TLZW, EncoderStartsCleanAfterAnOutputTooSmall) {
    const Bytes in = runsAndNoise(20000);
    TLZW lzw;
    Bytes small(100);
    EXPECT_THROW(lzw.encode(in, small), std::length_error);
    EXPECT_EQ(lzw.encode(in), TLZW().encode(in));
}

TEST(TLZW, EncoderFitsAnOutputOfJustTheEncodedLength) {
    // Buffers around the encoded length, with guard bytes past them: the ones
    // that fit give the same bytes and leave the rest of the buffer zero, the
    // others fail; nothing is written past either.
    std::vector<Bytes> inputs = {runsAndNoise(5000), allPairsNew(3000)};
    for (std::size_t n = 1; n <= 24; ++n) {  // every short length, where the end is near the start
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 % 5);
        inputs.push_back(b);
    }
    for (const Bytes& in : inputs) {
        const Bytes expect = TLZW().encode(in);
        TLZW lzw;
        constexpr std::size_t kGuard = 16;
        for (std::size_t size = expect.size() - std::min<std::size_t>(expect.size(), 6); size <= expect.size() + 8; ++size) {
            Bytes out(size + kGuard, 0xEE);
            std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), 0);
            if (size < expect.size()) {
                EXPECT_THROW(lzw.encode(in, std::span(out.data(), size)), std::length_error) << size;
            } else {
                ASSERT_EQ(lzw.encode(in, std::span(out.data(), size)), expect.size()) << size;
                EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin())) << size;
                EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expect.size()), out.begin() + static_cast<std::ptrdiff_t>(size),
                                        [](auto b) { return b == 0; })) << size;
            }
            EXPECT_TRUE(std::all_of(out.end() - kGuard, out.end(), [](auto b) { return b == 0xEE; })) << "written past " << size;
        }
    }
}

TEST(TLZW, EncoderOutputIsThatOfTheReferenceEncoder) {
    // FNV-1a digests of what the encoder made of these inputs before it was
    // last reworked for speed: the code stream is fixed, only its speed may change.
    auto digest = [](const Bytes& b) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (std::uint8_t c : b) h = (h ^ c) * 0x100000001B3ull;
        return h;
    };
    // Gradients with noise and flat runs, as in a photograph with graphics.
    Bytes picture(1 << 20);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t x = i % 3000, y = i / 3000;
        picture[i] = (x / 300 + y / 40) % 4 == 0 ? 90 : static_cast<std::uint8_t>(x / 12 + y + (seed >> 29));
    }
    struct Case {
        const char* name;
        Bytes in;
        std::uint64_t want;
    };
    const std::vector<Case> cases = {
        {"photograph, 1 MB", picture, 0x3C0D9A2C2803445Dull},
        {"photograph, one 32 KB strip", Bytes(picture.begin(), picture.begin() + 32766), 0xA8FB53B3A7A7B6B3ull},
        {"every pair new", allPairsNew(20000), 0xA06D642AC96D8C6Dull},
        {"zeros", Bytes(100000, 0), 0x425BA7C27957D39Cull},
        {"one byte", Bytes{42}, 0xF522CCAA88B162C7ull},
    };
    TLZW lzw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digest(lzw.encode(c.in)), c.want);
    }
}
