/*
 * Feeds TIFF and EPS files built in memory to the loaders and compares what comes back with tables
 * of expected results. A test makes the bytes with stripImage or TiffBuilder, loadFile or
 * loadStream takes them through one of the two ways in, and the Loaded they return carries the
 * picture, the result and the message boxes. The message log is shared by all loads, so it has to
 * be cleared before a load and copied right after it. Tests of failing opens and of EPS previews
 * call the loaders directly, to watch exceptions and an existing raster.
 */
#include "tiff/TTIFFBitMap.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "tests/tiff/TiffBuilder.h"
#include "tests/tiff/TiffTestUtil.h"
#include "tiff/TLZW.h"
#include "tiff/TiffFile.h"

using namespace tifftest;
using gdi::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each call uses a new encoder, as every strip of a TIFF is an LZW stream of its own.
Bytes lzw(const Bytes& in) {
    return tiffcodec::TLZW().encode(in);
}

// A TIFF colour map holds all reds, then all greens, then all blues: with 16 entries, the green of
// colour 1 is at 16 + 1 = 17. Colours not given stay black, and there may be no more colours than
// entries.
std::vector<std::uint32_t> mapOf(const std::vector<std::array<std::uint32_t, 3>>& colours, int entries) {
    std::vector<std::uint32_t> m(3 * entries, 0);
    for (std::size_t p = 0; p < colours.size(); ++p)
        for (int k = 0; k < 3; ++k) m[k * entries + p] = colours[p][k];
    return m;
}

// Rows follow each other from y = 0, each value packed as rgb() packs it, so a whole picture
// compares with a list in one step.
std::vector<std::uint32_t> pixelsOf(const gdi::TBitmap& b) {
    std::vector<std::uint32_t> v;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) v.push_back(static_cast<std::uint32_t>(b.pixel(x, y)));
    return v;
}

// The result starts at -1, which neither loader helper gives for a success (1) or a failure (0).
struct Loaded {
    gdi::TBitmap bitmap;
    std::int32_t result = -1;
    std::vector<std::string> boxes;
};

// The folder and the file in it are gone once this returns. An ole::Error from loadTiff passes
// through to the test.
Loaded loadFile(const Bytes& file) {
    TempDir dir;
    std::string path = (dir / "t.tif");
    writeFile(path, file);
    shell::clearMessageLog();
    Loaded l;
    l.result = tiffcodec::loadTiff(path, l.bitmap);
    for (const auto& b : shell::messageLog()) l.boxes.push_back(b.caption + ": " + b.text);
    return l;
}

// The bool becomes 1 or 0, so that both ways in can be checked against the same number.
Loaded loadStream(const Bytes& file) {
    std::istringstream s(std::string(file.begin(), file.end()));
    shell::clearMessageLog();
    Loaded l;
    tiffcodec::TTIFFBitMap bm;
    l.result = bm.loadFromStream(s) ? 1 : 0;
    l.bitmap = bm;
    for (const auto& b : shell::messageLog()) l.boxes.push_back(b.caption + ": " + b.text);
    return l;
}

const std::uint32_t kWhite = 0xFFFFFF, kBlack = 0;

}  // namespace

TEST(TTIFFBitMap, ReadsEverySupportedForm) {
    struct Case {
        const char* name;
        Bytes file;
        PixelFormat format;
        int w, h;
        std::vector<std::uint32_t> pixels;
    };
    const Bytes rgb6 = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 1, 2, 3, 4, 5, 6};
    // How some pixels come about: 0x40 starts with the bits 0, 1, 0, so only the middle pixel is
    // set. Differencing adds each sample to the one of the same channel to its left, modulo 256:
    // red 10 + 250 gives 4, and gray 100, 5, 250 gives 100, 105, 99. Colour map values here are
    // 257 times the 8-bit ones, so 32896 gives 128. The 4-bit index 15 in 0xF0 names an entry left
    // at zero, hence black; the last half byte is padding.
    std::vector<Case> cases = {
        {"RGB, one strip longer than the image",
         stripImage(2, 2, {8, 8, 8}, 2, 1, 100, {Bytes(rgb6.begin(), rgb6.begin() + 12)}), PixelFormat::Bits24, 2, 2,
         {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(10, 20, 30)}},
        {"RGB, LZW strips of two rows",
         stripImage(1, 6, {8, 8, 8}, 2, 5, 2,
                    {lzw(Bytes(rgb6.begin(), rgb6.begin() + 6)), lzw(Bytes(rgb6.begin() + 6, rgb6.begin() + 12)),
                     lzw(Bytes(rgb6.begin() + 12, rgb6.end()))}), PixelFormat::Bits24, 1, 6,
         {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(10, 20, 30), rgb(1, 2, 3), rgb(4, 5, 6)}},
        {"RGB, big-endian",
         stripImage(2, 1, {8, 8, 8}, 2, 5, 1, {lzw({1, 2, 3, 4, 5, 6})}, false, {}, true), PixelFormat::Bits24, 2, 1,
         {rgb(1, 2, 3), rgb(4, 5, 6)}},
        {"RGB, LZW with horizontal differencing",
         stripImage(2, 1, {8, 8, 8}, 2, 5, 1, {lzw({10, 20, 30, 1, 1, 1})}, true), PixelFormat::Bits24, 2, 1,
         {rgb(10, 20, 30), rgb(11, 21, 31)}},
        {"RGB plus alpha, LZW with differencing",
         stripImage(2, 1, {8, 8, 8, 8}, 2, 5, 1, {lzw({10, 20, 30, 255, 250, 1, 1, 0})}, true), PixelFormat::Bits24, 2, 1,
         {rgb(10, 20, 30), rgb(4, 21, 31)}},
        {"8-bit palette: linear 16-bit intensities",
         stripImage(3, 1, {8}, 3, 1, 1, {{0, 1, 2}}, false, mapOf({{65535, 0, 0}, {32896, 32896, 32896}, {257, 514, 0}}, 256)),
         PixelFormat::Bits24, 3, 1, {rgb(255, 0, 0), rgb(128, 128, 128), rgb(1, 2, 0)}},
        {"4-bit palette", stripImage(3, 1, {4}, 3, 1, 1, {{0x12, 0xF0}}, false, mapOf({{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}}, 16)),
         PixelFormat::Bits24, 3, 1, {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 0)}},
        {"1-bit WhiteIsZero", stripImage(3, 1, {1}, 0, 1, 1, {{0x40}}), PixelFormat::Bits1, 3, 1, {kWhite, kBlack, kWhite}},
        {"1-bit BlackIsZero", stripImage(3, 1, {1}, 1, 1, 1, {{0x40}}), PixelFormat::Bits1, 3, 1, {kBlack, kWhite, kBlack}},
        {"4-bit BlackIsZero is 17k", stripImage(4, 1, {4}, 1, 1, 1, {{0x0F, 0x5A}}), PixelFormat::Bits4, 4, 1,
         {kBlack, kWhite, rgb(85, 85, 85), rgb(170, 170, 170)}},
        {"4-bit WhiteIsZero is 255 - 17k", stripImage(2, 1, {4}, 0, 1, 1, {{0x0F}}), PixelFormat::Bits4, 2, 1, {kWhite, kBlack}},
        {"8-bit WhiteIsZero", stripImage(2, 1, {8}, 0, 1, 1, {{0, 200}}), PixelFormat::Bits8, 2, 1, {kWhite, rgb(55, 55, 55)}},
        {"8-bit gray, LZW with differencing", stripImage(3, 1, {8}, 1, 5, 1, {lzw({100, 5, 250})}, true), PixelFormat::Bits8, 3, 1,
         {rgb(100, 100, 100), rgb(105, 105, 105), rgb(99, 99, 99)}},
    };
    for (const Case& c : cases) {
        for (const Loaded& l : {loadFile(c.file), loadStream(c.file)}) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(l.result, 1);
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(l.boxes.empty()) << l.boxes.front();
            // Palette pictures are expected as 24-bit, while gray and two-colour ones keep their
            // own depth.
            EXPECT_EQ(l.bitmap.pixelFormat(), c.format);
            EXPECT_EQ(l.bitmap.width(), c.w);
            EXPECT_EQ(l.bitmap.height(), c.h);
            EXPECT_EQ(pixelsOf(l.bitmap), c.pixels);
        }
    }
}

TEST(TTIFFBitMap, DamagedOrUnsupportedDataKeepsTheRowsReadSoFar) {
    const Bytes rows4 = {1, 2, 3, 4};  // 1 × 4 gray
    TiffBuilder beyond;
    // Entries 259 and 277 are left out, so the loader has to fall back on their TIFF defaults, no
    // compression and one sample per pixel.
    beyond.add(256, 3, {1}).add(257, 3, {4}).add(258, 3, {8}).add(262, 3, {1}).add(278, 3, {2});
    beyond.add(273, 4, {beyond.addData(Bytes{1, 2}), 0x7FFFFFF0u}).add(279, 4, {2, 2});
    // In a run, the LZW codes stand for 1, 2, 3 and so on bytes, so 400 bytes take 28 codes; with
    // Clear and end that is 30 codes of 9 bits, or 34 bytes. The first 17 bytes hold Clear and 14
    // codes, worth 105 bytes or 26 full rows of 4. The case asks for 20 of them.
    Bytes lzwAll = lzw(Bytes(400, 7));
    Bytes cut(lzwAll.begin(), lzwAll.begin() + lzwAll.size() / 2);
    struct Case {
        const char* name;
        Bytes file;
        int w, h;
        int goodRows;  // rows that must hold the file's pixels
        bool message;
    };
    std::vector<Case> cases = {
        {"PackBits", stripImage(1, 4, {8}, 1, 32773, 4, {rows4}), 1, 4, 0, true},
        {"second strip outside the file", beyond.build(), 1, 4, 2, true},
        {"LZW strip cut in half", stripImage(4, 100, {8}, 1, 5, 100, {cut}), 4, 100, 20, true},
        {"16-bit gray", stripImage(1, 2, {16}, 1, 1, 2, {{0, 1, 2, 3}}), 1, 2, 0, true},
        {"palette without colour map", stripImage(1, 4, {8}, 3, 1, 4, {rows4}), 1, 4, 0, true},
        {"CMYK", stripImage(1, 1, {8, 8, 8, 8}, 5, 1, 1, {{1, 2, 3, 4}}), 1, 1, 0, true},
        {"rows per strip 0 reads one strip", stripImage(1, 4, {8}, 1, 1, 0, {rows4}), 1, 4, 4, false},
        {"no strips", [] { TiffBuilder b; b.add(256, 3, {2}).add(257, 3, {2}).add(258, 3, {8}).add(262, 3, {1}); return b.build(); }(),
         2, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l = loadFile(c.file);
        // Fewer rows than the picture holds: the rows stay, and the load fails.
        EXPECT_EQ(l.result, c.message ? 0 : 1);
        EXPECT_EQ(l.bitmap.width(), c.w);
        EXPECT_EQ(l.bitmap.height(), c.h);
        if (c.message) {
            // Stops the test here when there is no box, since the next line reads the first one.
            ASSERT_EQ(l.boxes.size(), 1u);
            EXPECT_EQ(l.boxes[0], "Error: Picture reading failed!");
        } else {
            EXPECT_TRUE(l.boxes.empty());
        }
        for (int y = 0; y < c.goodRows; ++y) {
            // The one-column cases hold 1, 2, 3, 4 from top to bottom, so row y has gray y + 1;
            // the only wider case with rows to check is filled with 7.
            std::uint32_t want = c.w == 1 ? rgb(static_cast<std::uint8_t>(y + 1), static_cast<std::uint8_t>(y + 1), static_cast<std::uint8_t>(y + 1))
                                          : rgb(7, 7, 7);
            EXPECT_EQ(static_cast<std::uint32_t>(l.bitmap.pixel(0, y)), want) << "row " << y;
        }
    }
}

TEST(TTIFFBitMap, RowsPastTheDamageStayBlack) {
    // Six rows in strips of two, the middle strip broken or the file ending
    // inside the last one: every row before the damage holds the file's
    // pixels, every row of the damaged strip after it stays black, and the
    // strips after a broken one are still read. Widths whose rows lie back to
    // back in the raster are read in place; padded ones through a row buffer.
    const std::uint32_t h = 6;
    // No sample comes out as 0, so a row that was read can't pass for a black one. RGB values
    // reach at most 1 + 40 + 200 + 2 = 243; gray ones may wrap past 255 but are always odd.
    auto pixel = [](std::uint32_t x, std::uint32_t y, int k) { return static_cast<std::uint8_t>(1 + 10 * x + 40 * y + k); };
    // Rows are packed without padding between them, as in a TIFF strip; any padding of the raster
    // is the loader's business.
    auto rowsOf = [&](std::uint32_t w, std::uint32_t samples, std::uint32_t y0, std::uint32_t n) {
        Bytes b;
        for (std::uint32_t y = y0; y < y0 + n; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                for (std::uint32_t k = 0; k < samples; ++k) b.push_back(pixel(x, y, samples == 1 ? 0 : static_cast<int>(k)));
        return b;
    };
    auto want = [&](std::uint32_t x, std::uint32_t y, std::uint32_t samples) {
        return samples == 1 ? rgb(pixel(x, y, 0), pixel(x, y, 0), pixel(x, y, 0)) : rgb(pixel(x, y, 0), pixel(x, y, 1), pixel(x, y, 2));
    };
    // LZW: the middle strip holds one row and a half, the others whole.
    auto brokenLzw = [&](std::uint32_t w, std::uint32_t samples) {
        const std::size_t rowBytes = std::size_t(w) * samples;
        Bytes mid = rowsOf(w, samples, 2, 2);
        // The strip is a complete LZW stream that simply decodes to too little: at width 4 with
        // three samples, 18 bytes instead of 24. Row 2 is whole and row 3 has only its first half.
        mid.resize(rowBytes + rowBytes / 2);
        std::vector<std::uint32_t> bps(samples, 8);
        return stripImage(w, h, bps, samples == 1 ? 1 : 2, 5, 2,
                          {lzw(rowsOf(w, samples, 0, 2)), lzw(mid), lzw(rowsOf(w, samples, 4, 2))});
    };
    // Uncompressed: the last strip is at the end of the file, which ends half
    // way through its second row.
    auto cutPlain = [&](std::uint32_t w, std::uint32_t samples) {
        const std::size_t rowBytes = std::size_t(w) * samples;
        // Takes the last strip's offset as a parameter because that strip starts where the built
        // file ends, which is known only after a build.
        auto build = [&](std::uint32_t lastOffset) {
            TiffBuilder b;
            const std::uint32_t o0 = b.addData(rowsOf(w, samples, 0, 2)), o1 = b.addData(rowsOf(w, samples, 2, 2));
            b.add(256, 4, {w}).add(257, 4, {h}).add(258, 3, std::vector<std::uint32_t>(samples, 8)).add(259, 3, {1});
            b.add(262, 3, {samples == 1 ? 1u : 2u}).add(273, 4, {o0, o1, lastOffset}).add(277, 3, {samples});
            b.add(278, 4, {2}).add(279, 4, {static_cast<std::uint32_t>(2 * rowBytes), static_cast<std::uint32_t>(2 * rowBytes),
                                            static_cast<std::uint32_t>(2 * rowBytes)});
            return b.build();
        };
        // The offset's value does not change the file's length, so the length of a first build
        // with 0 is the right offset for the second.
        Bytes file = build(static_cast<std::uint32_t>(build(0).size()));
        Bytes last = rowsOf(w, samples, 4, 2);
        // Entry 279 promises two full rows, but only one and a half are appended.
        file.insert(file.end(), last.begin(), last.begin() + static_cast<std::ptrdiff_t>(rowBytes + rowBytes / 2));
        return file;
    };
    struct Case {
        const char* name;
        std::uint32_t w, samples;
        bool lzwStrips;
        std::vector<bool> good;  // rows that hold the file's pixels; the others are black
    };
    // A row that arrived in part counts as damaged: row 3 here, and row 5 in the cut file, must be
    // black over their full width, without the half that was there.
    const std::vector<bool> afterBrokenStrip = {true, true, true, false, true, true};
    const std::vector<bool> afterCut = {true, true, true, true, true, false};
    // Widths 4 in RGB and 8 in gray make rows of 12 and 8 bytes, both multiples of four. Width 5
    // in RGB makes 15 bytes, which the raster pads.
    const std::vector<Case> cases = {
        {"RGB, rows back to back, LZW", 4, 3, true, afterBrokenStrip},
        {"RGB, padded rows, LZW", 5, 3, true, afterBrokenStrip},
        {"gray, rows back to back, LZW", 8, 1, true, afterBrokenStrip},
        {"RGB, rows back to back, file cut", 4, 3, false, afterCut},
        {"RGB, padded rows, file cut", 5, 3, false, afterCut},
        {"gray, rows back to back, file cut", 8, 1, false, afterCut},
    };
    for (const Case& c : cases) {
        Bytes file = c.lzwStrips ? brokenLzw(c.w, c.samples) : cutPlain(c.w, c.samples);
        for (const Loaded& l : {loadFile(file), loadStream(file)}) {
            SCOPED_TRACE(c.name);
            // One damaged strip gives exactly one message, even though reading goes on after it.
            EXPECT_EQ(l.boxes, std::vector<std::string>{"Error: Picture reading failed!"});
            ASSERT_EQ(l.bitmap.width(), static_cast<int>(c.w));
            ASSERT_EQ(l.bitmap.height(), static_cast<int>(h));
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < c.w; ++x)
                    ASSERT_EQ(static_cast<std::uint32_t>(l.bitmap.pixel(static_cast<int>(x), static_cast<int>(y))),
                              c.good[y] ? want(x, y, c.samples) : kBlack)
                        << "row " << y << ", pixel " << x;
        }
    }
}

TEST(TTIFFBitMap, UnreadableFilesAndDirectories) {
    TempDir dir;
    gdi::TBitmap raster;
    // A size that none of the files here has, so a raster left alone can be told from a replaced
    // one.
    raster.assign(3, 3, 24);
    shell::clearMessageLog();
    // A file that can't be opened is reported by the result 0 and a beep, not by an exception.
    EXPECT_EQ(tiffcodec::loadTiff((dir / "missing.tif"), raster), 0);
    EXPECT_EQ(tiffcodec::loadTiff((dir / ""), raster), 0);  // a folder
    EXPECT_EQ(shell::beepCount(), 2);
    EXPECT_EQ(raster.width(), 3) << "a failed load keeps the picture";

    Bytes good = stripImage(1, 1, {8}, 1, 1, 1, {{9}});
    Bytes far = good;
    // The directory of this 124-byte file is at 10; changing the low byte to 0xF0 moves it to 240,
    // past the end.
    far[4] = 0xF0;
    Bytes loop = good;  // the next-directory offset points at the directory itself
    // Bytes 4 to 7 of the header already hold the directory's offset in the file's byte order, so
    // they can be copied as they are. The load must still succeed.
    std::copy(good.begin() + 4, good.begin() + 8, loop.end() - 4);
    // Only the directory claims the size; the single strip decodes to 30 bytes. A 65535 square in
    // RGB would need about 12 GB, more than 32 bits can count.
    auto huge = [](std::uint32_t w, std::uint32_t h) {
        return stripImage(w, h, {8, 8, 8}, 2, 5, h, {lzw(Bytes(30, 0))});
    };
    // A null error means that the load must return 1 without throwing.
    struct Case { const char* name; Bytes file; const char* error; };
    std::vector<Case> cases = {
        {"directory beyond the file", far, "Stream read error"},
        {"header only", Bytes(good.begin(), good.begin() + 8), "Stream read error"},
        {"empty file", {}, "Stream read error"},
        {"2^31 - 1 square", huge(0x7FFFFFFF, 0x7FFFFFFF), "Out of system resources"},
        {"65535 square RGB", huge(65535, 65535), "Out of system resources"},
        {"4 GB wide", huge(0xFFFFFFFF, 1), "Out of system resources"},
        {"directory loop", loop, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir / "bad.tif");
        writeFile(path, c.file);
        gdi::TBitmap r;
        r.assign(2, 2, 8);
        try {
            EXPECT_EQ(tiffcodec::loadTiff(path, r), 1);
            // Reached only when nothing was thrown, so it fails each case that expected an error.
            EXPECT_EQ(c.error, nullptr);
        } catch (const ole::Error& e) {
            // Has to come before the text comparison, which needs a string to compare with.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
            // A load that throws must leave the 2 × 2 picture in place, too.
            EXPECT_EQ(r.width(), 2);
        }
    }
}

TEST(TTIFFBitMap, EpsPreview) {
    TempDir dir;
    Bytes tiffData = stripImage(2, 1, {8, 8, 8}, 2, 5, 1, {lzw({1, 2, 3, 4, 5, 6})});
    // Builds a header with the preview's offset at byte 20 and its length at byte 24, both
    // little-endian, and fills up to byte 100. The TIFF is appended there only for offset 100, so
    // that offset is true and 0 gives a file without a preview.
    auto eps = [&](std::uint32_t offset, std::uint32_t length) {
        Bytes f = {0xC5, 0xD0, 0xD3, 0xC6};
        f.resize(28, 0);
        for (int i = 0; i < 4; ++i) f[20 + i] = static_cast<std::uint8_t>(offset >> (8 * i)), f[24 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        f.resize(100, '%');
        if (offset == 100) f.insert(f.end(), tiffData.begin(), tiffData.end());
        return f;
    };
    std::string path = (dir / "p.eps");
    gdi::TBitmap raster;

    writeFile(path, eps(100, static_cast<std::uint32_t>(tiffData.size())));
    // The result is the length of the preview in bytes, not the 1 that loadTiff gives.
    EXPECT_EQ(tiffcodec::loadEps(path, raster), static_cast<std::int32_t>(tiffData.size()));
    EXPECT_EQ(pixelsOf(raster), (std::vector<std::uint32_t>{rgb(1, 2, 3), rgb(4, 5, 6)}));

    writeFile(path, eps(0, 0));
    EXPECT_EQ(tiffcodec::loadEps(path, raster), 0);
    // The width is that of the picture from the first load, so these steps depend on their order.
    EXPECT_EQ(raster.width(), 2) << "no preview leaves the raster";

    writeFile(path, Bytes{1, 2, 3});  // shorter than the header: no preview
    EXPECT_EQ(tiffcodec::loadEps(path, raster), 0);

    // The length reaches one byte past the end of the file.
    writeFile(path, eps(100, static_cast<std::uint32_t>(tiffData.size()) + 1));
    // The inner catch checks the text and throws again, because EXPECT_THROW looks only at the
    // type.
    EXPECT_THROW(
        try { tiffcodec::loadEps(path, raster); } catch (const ole::Error& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
            throw;
        },
        ole::Error);
    // Unlike loadTiff, loadEps throws when the file can't be opened. The message contains the
    // path, which differs from run to run, so the expected text is put together here.
    try {
        tiffcodec::loadEps((dir / "none.eps"), raster);
        ADD_FAILURE();
    } catch (const ole::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir / "none.eps"));
    }
}
