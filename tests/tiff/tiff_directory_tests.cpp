/*
 * Checks how TIFD turns a TIFF directory into picture geometry, and how it lays out a directory
 * for writing. Most tests build a small file with TiffBuilder, parse it and compare the fields;
 * for the memory overload the directory offset is read from the header here, while the stream
 * overload is handed none. Input that points outside its own data must end in an ole::Error. The
 * writing test goes the other way: it feeds the bytes of a directory made by forWriting() back
 * through the parser, so the two directions check each other.
 */
#include "tiff/TIFD.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/ole/Error.h"
#include "tests/tiff/TiffBuilder.h"

using tiffcodec::TIFD;
using tifftest::TiffBuilder;
using Bytes = std::vector<std::uint8_t>;

namespace {

TIFD parseMemory(const Bytes& f) {
    // Under 8 bytes there is no full header, and reading f[4] to f[7] below would run past the
    // end. Offset 0 is passed so that the parser itself has to refuse the input.
    if (f.size() < 8) return TIFD::parse(f, 0);
    // Bytes 4 to 7 hold the directory offset in the file's own byte order, big-endian when the
    // first byte is 'M'. In a little-endian file 08 00 00 00 is offset 8.
    std::uint32_t dir = f[0] == 'M' ? (f[4] << 24 | f[5] << 16 | f[6] << 8 | f[7]) : (f[7] << 24 | f[6] << 16 | f[5] << 8 | f[4]);
    return TIFD::parse(f, dir);
}

TIFD parseStream(const Bytes& f) {
    std::istringstream s(std::string(f.begin(), f.end()));
    return TIFD::parse(s);
}

// Turns an ole::Error into its text; another kind of exception escapes and fails the calling test.
// A parse that gets through gives "no error", so a missing throw shows up as a text mismatch.
std::string parseError(const Bytes& f) {
    try {
        parseMemory(f);
    } catch (const ole::Error& e) {
        return e.what();
    }
    return "no error";
}

TiffBuilder rgbDirectory(bool big) {
    TiffBuilder b;
    b.big = big;
    Bytes pixels(4 * 3 * 2, 9);
    // The 24 bytes are 4 pixels by 2 rows by 3 samples, the same 24 that tag 279 states below. The
    // returned position becomes the strip offset.
    std::uint32_t at = b.addData(pixels);
    b.add(256, 3, {4}).add(257, 3, {2}).add(258, 3, {8, 8, 8}).add(259, 3, {5}).add(262, 3, {2});
    b.add(273, 3, {at}).add(277, 3, {3}).add(278, 4, {2}).add(279, 3, {24}).add(317, 3, {2});
    return b;
}

}  // namespace

TEST(TIFD, ParsesFieldsInBothByteOrdersFromMemoryAndStream) {
    for (bool big : {false, true}) {
        Bytes f = rgbDirectory(big).build();
        for (const TIFD& d : {parseMemory(f), parseStream(f)}) {
            SCOPED_TRACE(big ? "MM" : "II");
            EXPECT_EQ(d.bigEndian, big);
            EXPECT_EQ(d.width, 4u);
            EXPECT_EQ(d.height, 2u);
            EXPECT_EQ(d.bitsPerSample, 8u);
            EXPECT_EQ(d.bitsPerPixel, 24u);
            EXPECT_EQ(d.compression, 5u);
            EXPECT_EQ(d.photometric, 2u);
            EXPECT_TRUE(d.predictor);
            EXPECT_EQ(d.rowsPerStrip, 2u);
            ASSERT_EQ(d.stripCount(), 1u);
            EXPECT_EQ(d.stripOffsets[0], 8u);  // a SHORT of count 1 in the value field
            EXPECT_EQ(d.stripByteCounts[0], 24u);
            EXPECT_EQ(d.fillOrder, 1u);
            EXPECT_EQ(d.orientation, 1u);
            // Three SHORTs need 6 bytes and do not fit the 4-byte value field, so entryValue() has
            // to follow the offset to the first value, 8. An absent tag such as 999 yields
            // entryCount(), hence the range check before entry() is called.
            std::size_t bps = d.tagIndex(258);
            ASSERT_LT(bps, d.entryCount());
            EXPECT_EQ(d.entry(bps).count, 3u);
            EXPECT_EQ(d.entryValue(bps), 8u);
            EXPECT_EQ(d.tagIndex(999), d.entryCount());
        }
    }
}

TEST(TIFD, DefaultsForMissingTagsAndZeroRowsPerStrip) {
    TiffBuilder b;
    b.add(256, 3, {3}).add(257, 3, {3}).add(258, 3, {8}).add(273, 4, {8}).add(317, 3, {1});
    TIFD d = parseMemory(b.build());
    EXPECT_EQ(d.compression, 1u);
    EXPECT_EQ(d.samplesPerPixel, 1u);
    // Without tag 278 the TIFF default is 2^32 - 1, which makes the whole picture one strip.
    EXPECT_EQ(d.rowsPerStrip, 0xFFFFFFFFu);
    EXPECT_EQ(d.fillOrder, 1u);
    EXPECT_EQ(d.orientation, 1u);
    EXPECT_FALSE(d.predictor);
    ASSERT_EQ(d.stripCount(), 1u);
    EXPECT_EQ(d.stripByteCounts[0], 0u);  // unknown

    TiffBuilder z;
    // Zero is no valid value for tags 278, 266 and 274, so each must act as if it were missing.
    z.add(256, 3, {3}).add(257, 3, {3}).add(278, 3, {0}).add(266, 3, {0}).add(274, 3, {0});
    TIFD dz = parseMemory(z.build());
    EXPECT_EQ(dz.rowsPerStrip, 0xFFFFFFFFu);
    EXPECT_EQ(dz.fillOrder, 1u);
    EXPECT_EQ(dz.orientation, 1u);
}

TEST(TIFD, StripArraysAreReadByTheirType) {
    for (std::uint16_t type : {std::uint16_t(3), std::uint16_t(4)}) {
        for (bool big : {false, true}) {
            TiffBuilder b;
            b.big = big;
            b.add(256, 3, {1}).add(257, 3, {3}).add(278, 3, {1});
            // Three values take 6 bytes as SHORT and 12 as LONG, so the arrays lie outside the
            // entry in both cases. A wrong element size or byte order would give other numbers.
            b.add(273, type, {100, 200, 300}).add(279, type, {1, 2, 3});
            TIFD d = parseMemory(b.build());
            EXPECT_EQ(d.stripOffsets, (std::vector<std::uint32_t>{100, 200, 300}));
            EXPECT_EQ(d.stripByteCounts, (std::vector<std::uint32_t>{1, 2, 3}));
        }
    }
}

TEST(TIFD, PaletteColoursAreLinearIntensities) {
    std::vector<std::uint32_t> map(768, 0);
    // A TIFF colour map is stored by plane: all 256 reds, then the greens, then the blues.
    auto set = [&](int p, std::uint32_t r, std::uint32_t g, std::uint32_t b) { map[p] = r, map[256 + p] = g, map[512 + p] = b; };
    set(1, 65535, 65535, 65535);
    set(2, 32896, 32896, 32896);  // 128 * 257
    set(3, 65535, 0, 257);
    set(4, 128, 129, 385);        // just below and above the halves
    TiffBuilder b;
    b.add(256, 3, {1}).add(257, 3, {1}).add(258, 3, {8}).add(262, 3, {3}).add(320, 3, map);
    for (const TIFD& d : {parseMemory(b.build()), parseStream(b.build())}) {
        EXPECT_EQ(d.paletteSize(), 256u);
        struct Case { unsigned p, k, v; };
        // Each case is a palette index, a channel (0 red, 1 green, 2 blue) and the 8-bit result, v
        // / 257 rounded. For entry 4, 128 gives 0.498 and so 0, 129 gives 0.502 and so 1, and 385
        // gives 1.498 and so 1. Index 300 is past the 256 entries and yields 0.
        for (Case c : {Case{0, 0, 0}, {1, 0, 255}, {1, 2, 255}, {2, 1, 128}, {3, 0, 255}, {3, 1, 0}, {3, 2, 1},
                       {4, 0, 0}, {4, 1, 1}, {4, 2, 1}, {300, 0, 0}})
            EXPECT_EQ(d.paletteColour(c.p, c.k), c.v) << c.p << "/" << c.k;
    }
}

TEST(TIFD, OffsetsOutsideTheDataEndTheParseWithAnError) {
    auto withEntry = [](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field) {
        TiffBuilder b;
        b.add(256, 3, {1}).add(257, 3, {1});
        b.addRaw(tag, type, count, field);
        return b.build();
    };
    Bytes good = rgbDirectory(false).build();
    struct Case { const char* name; Bytes file; };
    // The huge count is chosen for overflow: 0x40000000 LONGs are 2^32 bytes, a product that wraps
    // to 0 in 32 bits and would then pass a size check.
    std::vector<Case> cases = {
        {"empty file", {}},
        {"header only", Bytes(good.begin(), good.begin() + 8)},
        {"directory cut", Bytes(good.begin(), good.end() - 20)},
        {"strip offsets beyond", withEntry(273, 4, 3, 0xFFFFFFF0u)},
        {"strip counts huge", withEntry(279, 4, 0x40000000u, 8)},
        {"colour map beyond", withEntry(320, 3, 768, 100000)},
        {"bits per sample beyond", withEntry(258, 3, 3, 0x7FFFFFFFu)},
    };
    Bytes pointsOut = good;
    // The file is little-endian, so byte 4 is the low byte of the directory offset.
    pointsOut[4] = 0xF0;  // directory offset far beyond the file
    cases.push_back({"directory beyond", pointsOut});
    for (const Case& c : cases) {
        EXPECT_EQ(parseError(c.file), "Stream read error") << c.name;
        std::istringstream s(std::string(c.file.begin(), c.file.end()));
        EXPECT_THROW(TIFD::parse(s), ole::Error) << c.name;
    }
    // A tag the codec does not use may point anywhere.
    EXPECT_EQ(parseError(withEntry(270, 2, 50, 0xFFFFFF00u)), "no error");
}

TEST(TIFD, WritingLayoutFollowsTheStripGeometry) {
    struct Case { std::uint32_t w, h; int bpp; std::uint32_t rows; std::vector<std::uint32_t> offsets, counts; };
    // A strip takes as many whole rows as fit in 32768 bytes, but at least one. At 200 pixels of
    // 24 bits a row is 600 bytes, so 54 rows make 32400 bytes and the last 38 rows make 22800.
    // Rows are rounded up to whole bytes: 9 pixels of 1 bit take 2.
    std::vector<Case> cases = {
        {100, 100, 24, 100, {182}, {30000}},
        {200, 200, 24, 54, {214, 214 + 32400, 214 + 64800, 214 + 97200}, {32400, 32400, 32400, 22800}},
        {20000, 2, 24, 1, {198, 198 + 60000}, {60000, 60000}},  // rows longer than 32 KB: one row per strip
        {9, 3, 1, 3, {182}, {6}},
        {3, 5, 4, 5, {182}, {10}},
    };
    for (const Case& c : cases) {
        TIFD d = TIFD::forWriting(c.w, c.h, c.bpp, false);
        EXPECT_EQ(d.rowsPerStrip, c.rows);
        EXPECT_EQ(d.stripOffsets, c.offsets);
        EXPECT_EQ(d.stripByteCounts, c.counts);
        Bytes h = d.headerBytes();
        // 182 is 8 bytes of header, 2 of entry count, 14 entries of 12 and 4 for the
        // next-directory offset. With several strips two arrays of LONGs follow, 8 bytes per
        // strip, so 4 strips end at 214.
        ASSERT_EQ(h.size(), c.offsets.size() == 1 ? 182u : 182u + 8 * c.offsets.size());
        EXPECT_EQ(h[0], 'I');
        EXPECT_EQ(h[2], 42);
        EXPECT_EQ(h[4], 8);
        EXPECT_EQ(h[8], 14);
        const std::uint16_t tags[] = {254, 256, 257, 258, 259, 262, 266, 273, 274, 277, 278, 279, 284, 317};
        for (int i = 0; i < 14; ++i) EXPECT_EQ(h[10 + 12 * i] | h[11 + 12 * i] << 8, tags[i]);
        // Read back through the parser.
        h.resize(h.size() + 1000000, 0);
        // The zeros appended to h stand for the pixel data. A million is more than the largest
        // picture here needs (120000), so the strips lie within the data.
        TIFD r = TIFD::parse(h, 8);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.bitsPerPixel, static_cast<std::uint32_t>(c.bpp));
        EXPECT_EQ(r.photometric, c.bpp == 1 ? 0u : c.bpp == 24 ? 2u : 1u);
        EXPECT_EQ(r.stripOffsets, c.offsets);
        EXPECT_EQ(r.stripByteCounts, c.counts);
        EXPECT_EQ(r.rowsPerStrip, c.rows);
        EXPECT_EQ(r.compression, 1u);
    }
    EXPECT_EQ(TIFD::forWriting(1, 1, 8, true).compression, 5u);
    // Sizes a SHORT cannot hold are written as LONG.
    TIFD wide = TIFD::forWriting(70000, 1, 1, false);
    EXPECT_EQ(wide.entry(wide.tagIndex(256)).type, 4);
    EXPECT_EQ(wide.entry(wide.tagIndex(257)).type, 3);
    EXPECT_THROW(TIFD::forWriting(0, 5, 24, false), ole::Error);
}
