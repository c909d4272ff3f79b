// The BMP file form: the real files of the corpus, hostile files, round trips,
// the byte layout, and run-length files written back unchanged.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/BmpCodec.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/TBitmap.h"
#include "platform/ole/Error.h"
#include "PngReader.h"
#include "TestSupport.h"

using namespace gdi;
namespace fs = std::filesystem;

using pixtest::errorOf;

using pixtest::readFile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks reading and writing of BMP data, both on a corpus of files with PNG renderings to compare
// with and on files assembled in memory by BmpBuilder. Bytes go through readBmp into a bitmap,
// whose pixels, format and table are then compared; writeBmp turns it back into bytes for the
// round trips. readAsFile sends the same bytes through a file descriptor and readBmpFile, which
// must give the same picture or the same error. A failed read must leave the bitmap as it was, so
// several tests load into one that already holds a picture. The corpus path and the set of allowed
// messages are the constants that tests share.
const fs::path kCorpus = pixtest::corpusDir("bmp");

using pixtest::readPng;
using pixtest::Rgba;

// Counts pixels whose colour differs by more than `tolerance` in a channel;
// transparent reference pixels count as anything.
int differences(const TBitmap& b, const Rgba& ref, int tolerance) {
    int bad = 0;
    // The loops follow the size of the reference. Where the bitmap is smaller, pixel gives -1,
    // whose channels all read 255, so callers compare the sizes as well.
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const std::uint8_t* r = ref.at(x, y);
            if (r[3] == 0) continue;
            const TColor c = b.pixel(x, y);
            // Red is the lowest byte of a colour, so this order matches the red, green, blue order
            // of the reference.
            const int got[3] = {c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF};
            for (int k = 0; k < 3; ++k)
                if (std::abs(got[k] - r[k]) > tolerance) {
                    ++bad;
                    // Leaving the loop here counts a pixel once even if several channels are off.
                    break;
                }
        }
    return bad;
}

// A corpus file that cannot be read must end in one of these texts; a different one fails the
// test.
const std::set<std::string> kMessages = {"Bitmap image is not valid", "Stream read error", "Out of system resources"};

// A BMP built field by field, for the hostile and layout cases.
struct BmpBuilder {
    std::uint32_t offBits = 0;  // 0: right after the table
    std::uint32_t headerSize = 40;
    // At these defaults a row has 2 bytes padded to 4, so a complete picture needs 8 bytes of
    // pixels.
    std::int32_t width = 2, height = 2;
    std::uint16_t planes = 1, bpp = 8;
    std::uint32_t compression = 0, colorsUsed = 0;
    // Written after the header and not counted in headerSize, as in a file with the 40-byte
    // header.
    std::vector<std::uint32_t> masks;
    std::vector<RGBQuad> table;
    Bytes pixels;

    // Writes the fields in file order without checking them, so a test can make them contradict
    // each other. Negative sizes keep their two's complement bits through the cast to unsigned.
    Bytes build() const {
        Bytes h;
        // The low byte goes first, and u32 builds on this by writing its low half first.
        auto u16 = [&](std::uint32_t v) { h.push_back(std::uint8_t(v)), h.push_back(std::uint8_t(v >> 8)); };
        auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        // The true position of the pixels: with 256 table entries and no masks it is 14 + 40 +
        // 1024 = 1078.
        const std::size_t start = 14 + headerSize + masks.size() * 4 + table.size() * 4;
        h.push_back('B'), h.push_back('M');
        // The file size, a reserved field and the pixel offset. Setting offBits changes the stated
        // offset and moves nothing, so a test that wants the pixels there must add the filler
        // itself.
        u32(std::uint32_t(start + pixels.size())), u32(0), u32(offBits ? offBits : std::uint32_t(start));
        u32(headerSize), u32(std::uint32_t(width)), u32(std::uint32_t(height)), u16(planes), u16(bpp);
        // Compression, image size, two resolutions, colours used and important colours, which
        // complete the 40 bytes.
        u32(compression), u32(std::uint32_t(pixels.size())), u32(0), u32(0), u32(colorsUsed), u32(0);
        // The 40 bytes are always written first and then fitted to headerSize: a larger header is
        // filled up with zeros, and a smaller one loses its last fields.
        h.resize(14 + headerSize, 0);
        for (std::uint32_t m : masks) u32(m);
        // The fourth byte is written as 0 whatever the entry holds in its reserved field.
        for (const RGBQuad& q : table) h.push_back(q.blue), h.push_back(q.green), h.push_back(q.red), h.push_back(0);
        h.insert(h.end(), pixels.begin(), pixels.end());
        return h;
    }
};

BmpBuilder rle8(Bytes stream) {
    BmpBuilder b;
    // Compression 1 is run-length coding at 8 bits. The four grays are 85 apart, so index 1 shows
    // as 0x55 and index 3 as white.
    b.width = 4, b.height = 2, b.compression = 1;
    b.table = grayPalette(4);
    b.pixels = std::move(stream);
    return b;
}

}  // namespace

// Every good file loads, with the reference rendering's pixels.
TEST(RasterBmp, GoodCorpusMatchesReferences) {
    PIXTEST_NEED_CORPUS("bmp");
    struct Case {
        const char* file;
        const char* reference;
        PixelFormat format;
        int tolerance;
    };
    // Files that hold the same picture in different forms share one reference. The 16-bit rows
    // allow a difference of 1 because widening 5 bits can round either way: 3 of 31 is 24 by
    // repeating bits and 24.7, or 25, by scaling. Files that state masks other than 5-6-5 are
    // expected as Custom, even where the masks describe a common layout.
    const Case cases[] = {
        {"pal1.bmp", "pal1.png", PixelFormat::Bits1, 0},
        {"pal1bg.bmp", "pal1bg.png", PixelFormat::Bits1, 0},
        {"pal1wb.bmp", "pal1.png", PixelFormat::Bits1, 0},
        {"pal4.bmp", "pal4.png", PixelFormat::Bits4, 0},
        {"pal4gs.bmp", "pal4gs.png", PixelFormat::Bits4, 0},
        {"pal4rle.bmp", "pal4.png", PixelFormat::Bits4, 0},
        {"pal8-0.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8gs.bmp", "pal8gs.png", PixelFormat::Bits8, 0},
        {"pal8nonsquare.bmp", "pal8nonsquare-e.png", PixelFormat::Bits8, 0},
        {"pal8os2.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8rle.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8topdown.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8v4.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8v5.bmp", "pal8.png", PixelFormat::Bits8, 0},
        {"pal8w124.bmp", "pal8w124.png", PixelFormat::Bits8, 0},
        {"pal8w125.bmp", "pal8w125.png", PixelFormat::Bits8, 0},
        {"pal8w126.bmp", "pal8w126.png", PixelFormat::Bits8, 0},
        {"rgb16-565.bmp", "rgb16-565.png", PixelFormat::Bits16, 1},
        {"rgb16-565pal.bmp", "rgb16-565.png", PixelFormat::Bits16, 1},
        {"rgb16.bmp", "rgb16.png", PixelFormat::Bits15, 1},
        {"rgb16bfdef.bmp", "rgb16.png", PixelFormat::Custom, 1},
        {"rgb24.bmp", "rgb24.png", PixelFormat::Bits24, 0},
        {"rgb24pal.bmp", "rgb24.png", PixelFormat::Bits24, 0},
        {"rgb32.bmp", "rgb24.png", PixelFormat::Bits32, 0},
        {"rgb32bf.bmp", "rgb24.png", PixelFormat::Custom, 0},
        {"rgb32bfdef.bmp", "rgb24.png", PixelFormat::Custom, 0},
    };
    ASSERT_TRUE(fs::exists(kCorpus / "g")) << kCorpus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TBitmap b;
        ASSERT_EQ(errorOf([&] { readBmp(b, readFile(kCorpus / "g" / c.file)); }), "");
        const Rgba ref = readPng(kCorpus / "reference" / c.reference);
        // A reference without pixels would let the comparison below pass with nothing compared.
        ASSERT_GT(ref.width, 0);
        EXPECT_EQ(b.width(), ref.width);
        EXPECT_EQ(b.height(), ref.height);
        EXPECT_EQ(b.pixelFormat(), c.format);
        EXPECT_FALSE(b.isDevice());
        EXPECT_EQ(differences(b, ref, c.tolerance), 0);
    }
    std::size_t files = 0;
    // The comparison gives 0 or 1, so the sum is the number of BMP files in the folder.
    for (const auto& e : fs::directory_iterator(kCorpus / "g")) files += e.path().extension() == ".bmp";
    EXPECT_EQ(files, std::size(cases)) << "a new good file needs a row here";
}

// Questionable files load or fail with a clear message; those that load and
// have a reference rendering show it (the "-0" renderings fill what a
// run-length file skips with colour 0, as we do).
TEST(RasterBmp, QuestionableCorpusLoadsOrFailsClearly) {
    PIXTEST_NEED_CORPUS("bmp");
    int loaded = 0, compared = 0;
    for (const auto& e : fs::directory_iterator(kCorpus / "q")) {
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        TBitmap b;
        const std::string error = errorOf([&] { readBmp(b, readFile(e.path())); });
        if (!error.empty()) {
            EXPECT_TRUE(kMessages.count(error)) << error;
            // The bitmap was new, so a failed read must leave it empty and not half filled.
            EXPECT_TRUE(b.empty());
            continue;
        }
        ++loaded;
        // The rendering with skipped pixels filled is preferred, then the plain one. A file with
        // neither still counts as loaded but is not compared.
        fs::path ref = kCorpus / "reference" / (name + "-0.png");
        if (!fs::exists(ref)) ref = kCorpus / "reference" / (name + ".png");
        if (!fs::exists(ref)) continue;
        const Rgba png = readPng(ref);
        EXPECT_EQ(b.width(), png.width);
        EXPECT_EQ(b.height(), png.height);
        EXPECT_EQ(differences(b, png, 2), 0);
        ++compared;
    }
    // These floors stop the test from passing when the folder is nearly empty or the reader
    // refuses almost everything.
    EXPECT_GE(loaded, 30);
    EXPECT_GE(compared, 15);
}

// Bad files end in one of the reader's messages or in a picture; never a crash.
TEST(RasterBmp, BadCorpusNeverCrashes) {
    PIXTEST_NEED_CORPUS("bmp");
    for (const auto& e : fs::directory_iterator(kCorpus / "b")) {
        SCOPED_TRACE(e.path().filename().string());
        TBitmap b;
        // A picture is put in first, so that a failed read which touched it would show in the
        // width.
        b.assign(3, 3, 24);
        const std::string error = errorOf([&] { readBmp(b, readFile(e.path())); });
        if (error.empty()) {
            EXPECT_FALSE(b.empty());
            // Whatever was accepted must also be writable. An exception here is outside errorOf
            // and so fails the test.
            writeBmp(b);
        } else {
            EXPECT_TRUE(kMessages.count(error)) << error;
            EXPECT_EQ(b.width(), 3) << "a failed read leaves the bitmap as it was";
        }
    }
}

// The bytes read as a file, through the reader that streams rows into the raster.
void readAsFile(TBitmap& b, const Bytes& bytes) {
    // One directory serves all calls, and each call overwrites the same file in it.
    static const pixtest::TempDir dir("bmp-file");
    const std::string path = dir / "picture.bmp";
    pixtest::writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // This macro returns from the function on failure, which works only in one that returns void;
    // the picture therefore goes out through the parameter.
    ASSERT_GE(fd, 0);
    // Closes the descriptor even when readBmpFile throws, which most of the hostile files make it
    // do.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    readBmpFile(b, fd);
}

// What a read leaves: the layout, every byte of the rows, the kept file.
std::string pictureOf(const TBitmap& b) {
    std::string s = std::to_string(b.width()) + "x" + std::to_string(b.height()) + "/" +
                    std::to_string(b.bitsPerPixel()) + (b.os2Header() ? "/os2" : "") + "/masks " +
                    std::to_string(b.redMask()) + " " + std::to_string(b.greenMask()) + " " +
                    std::to_string(b.blueMask()) + "/table";
    // All four bytes of an entry go into the text, so a difference in the reserved one is noticed
    // as well.
    for (const RGBQuad& q : b.palette()) s += " " + std::to_string(q.red | q.green << 8 | q.blue << 16 | q.reserved << 24);
    s += "/kept " + std::to_string(b.keptFile().size()) + "/rows ";
    // The rows are appended with their length because they may contain zero bytes, and they
    // include the padding.
    if (!b.empty()) s.append(reinterpret_cast<const char*>(b.bits()), b.byteCount());
    return s;
}

TEST(RasterBmp, HostileFilesFailClearly) {
    // The three messages divide the failures. Fields that make no sense are not valid, data that
    // ends before what the headers promise is a read error, and a size that cannot be allocated is
    // out of resources. A huge plain picture is a read error because its length can be compared
    // with the file; a run-length one of that size gives no such hint and fails on the memory.
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* error;
    };
    // Starts from a 2 by 2 picture with 256 grays and all 8 pixel bytes, so the error comes from
    // what the row changes. The change is captured by value because the returned function runs
    // after this call has ended.
    auto with = [](std::function<void(BmpBuilder&)> change) {
        return [change] {
            BmpBuilder b;
            b.table = grayPalette(256);
            b.pixels.assign(8, 0);
            change(b);
            return b.build();
        };
    };
    // Setting byte 17, the top byte of the header size, turns 40 into 0x7F000028. The lowest
    // height has no positive counterpart in 32 bits. The run-length rows use a picture 4 wide and
    // 2 high: {5, 1} is a run of five, one too many. {4, 1, 0, 0} fills a row and ends it, so
    // after two of these the next run has no row left. {0, 2, 5, 0} moves five to the right, and
    // {0, 2, 0, 3} moves three rows on.
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, "Bitmap image is not valid"},
        {"not BM", [] { return Bytes{'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }, "Bitmap image is not valid"},
        {"file header only", [] { return Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}; }, "Stream read error"},
        {"cut in the header", [] { Bytes b = BmpBuilder{}.build(); b.resize(30); return b; }, "Stream read error"},
        {"header size 16", with([](BmpBuilder& b) { b.headerSize = 16; }), "Bitmap image is not valid"},
        {"header size 0", with([](BmpBuilder& b) { b.headerSize = 0; }), "Bitmap image is not valid"},
        {"header past the end", [] { Bytes b = BmpBuilder{}.build(); b[17] = 0x7F; return b; }, "Stream read error"},
        {"width 0", with([](BmpBuilder& b) { b.width = 0; }), "Bitmap image is not valid"},
        {"negative width", with([](BmpBuilder& b) { b.width = -2; }), "Bitmap image is not valid"},
        {"height 0", with([](BmpBuilder& b) { b.height = 0; }), "Bitmap image is not valid"},
        {"lowest height", with([](BmpBuilder& b) { b.height = -2147483647 - 1; }), "Bitmap image is not valid"},
        {"two planes", with([](BmpBuilder& b) { b.planes = 2; }), "Bitmap image is not valid"},
        {"3 bits", with([](BmpBuilder& b) { b.bpp = 3; }), "Bitmap image is not valid"},
        {"64 bits", with([](BmpBuilder& b) { b.bpp = 64; b.table.clear(); }), "Bitmap image is not valid"},
        {"JPEG inside", with([](BmpBuilder& b) { b.compression = 4; }), "Bitmap image is not valid"},
        {"RLE8 at 4 bits", with([](BmpBuilder& b) { b.compression = 1; b.bpp = 4; b.table.resize(16); }), "Bitmap image is not valid"},
        {"bit fields at 8 bits", with([](BmpBuilder& b) { b.compression = 3; b.masks = {0xE0, 0x1C, 0x3}; }), "Bitmap image is not valid"},
        {"overlapping masks", with([](BmpBuilder& b) { b.bpp = 16; b.table.clear(); b.compression = 3; b.masks = {0xF800, 0x0FE0, 0x1F}; }), "Bitmap image is not valid"},
        {"split mask", with([](BmpBuilder& b) { b.bpp = 16; b.table.clear(); b.compression = 3; b.masks = {0xF801, 0x07E0, 0x1E}; }), "Bitmap image is not valid"},
        {"mask past 16 bits", with([](BmpBuilder& b) { b.bpp = 16; b.table.clear(); b.compression = 3; b.masks = {0x1F0000, 0x07E0, 0x1F}; }), "Bitmap image is not valid"},
        {"no masks at all", with([](BmpBuilder& b) { b.bpp = 32; b.table.clear(); b.compression = 3; b.masks = {0, 0, 0}; b.pixels.assign(16, 0); }), "Bitmap image is not valid"},
        {"masks cut off", [] { BmpBuilder b; b.bpp = 16; b.compression = 3; return b.build(); }, "Stream read error"},
        {"table past the end", with([](BmpBuilder& b) { b.table.resize(10); b.offBits = 54 + 1024; b.pixels.clear(); }), "Stream read error"},
        {"pixels inside the header", with([](BmpBuilder& b) { b.offBits = 20; }), "Bitmap image is not valid"},
        {"pixels past the end", with([](BmpBuilder& b) { b.offBits = 100000; }), "Stream read error"},
        {"one row short", with([](BmpBuilder& b) { b.pixels.resize(7); }), "Stream read error"},
        {"huge picture, few bytes", with([](BmpBuilder& b) { b.width = 2000000000; b.height = 2000000000; }), "Stream read error"},
        {"huge run-length picture", [] { BmpBuilder b = rle8({0, 1}); b.width = 2000000000; b.height = 2000000000; return b.build(); }, "Out of system resources"},
        {"run past the row", [] { return rle8({5, 1, 0, 1}).build(); }, "Bitmap image is not valid"},
        {"runs past the last row", [] { return rle8({4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1}).build(); }, "Bitmap image is not valid"},
        {"literal past the row", [] { return rle8({2, 1, 0, 3, 1, 2, 3, 0, 0, 1}).build(); }, "Bitmap image is not valid"},
        {"jump out of the picture", [] { return rle8({0, 2, 5, 0, 1, 1}).build(); }, "Bitmap image is not valid"},
        {"jump below the picture", [] { return rle8({0, 2, 0, 3, 1, 1}).build(); }, "Bitmap image is not valid"},
        {"top-down run-length", [] { BmpBuilder b = rle8({0, 1}); b.height = -2; return b.build(); }, "Bitmap image is not valid"},
        {"RLE4 run past the row", [] { BmpBuilder b = rle8({5, 0x12, 0, 1}); b.bpp = 4; b.compression = 2; return b.build(); }, "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        TBitmap b;
        // A picture with one marked pixel, so that a reader which resized or cleared it before
        // failing is caught.
        b.assign(5, 5, 24);
        b.setPixel(0, 0, 0x123456);
        EXPECT_EQ(errorOf([&] { readBmp(b, c.make()); }), c.error) << c.what;
        EXPECT_EQ(b.width(), 5) << c.what;
        EXPECT_EQ(b.pixel(0, 0), 0x123456) << c.what;
        // Read from a file the same bytes fail alike and change nothing.
        EXPECT_EQ(errorOf([&] { readAsFile(b, c.make()); }), c.error) << c.what << " (file)";
        EXPECT_EQ(b.width(), 5) << c.what;
        EXPECT_EQ(b.pixel(0, 0), 0x123456) << c.what;
    }
}

// A file read with its rows streamed into the raster gives what its bytes
// give: every file of the corpus, and made ones whose headers run past what
// the reader takes in at first.
TEST(RasterBmp, FilesReadAsTheirBytes) {
    std::vector<std::pair<std::string, Bytes>> files;
    auto made = [&](const char* what, std::function<void(BmpBuilder&)> change) {
        BmpBuilder b;
        // A row has 15 bytes padded to 16, so three rows need the 48 bytes made next.
        b.width = 5, b.height = 3, b.bpp = 24;
        // The values wrap at 256, as in 7 * 37 + 11 = 270, which is stored as 14. Neighbouring
        // bytes differ, so a shifted row does not go unnoticed.
        for (int i = 0; i < 3 * 16; ++i) b.pixels.push_back(std::uint8_t(i * 37 + 11));
        // The change comes after the pixels are in place, so it can cut, extend or replace them.
        change(b);
        files.emplace_back(what, b.build());
    };
    made("24 bits, bottom-up", [](BmpBuilder&) {});
    made("24 bits, top-down", [](BmpBuilder& b) { b.height = -3; });
    // Five 1-bit pixels fit one byte, padded to 4, so three rows take 12 bytes.
    made("1 bit, 5 wide", [](BmpBuilder& b) { b.bpp = 1; b.table = grayPalette(2); b.pixels.resize(12); });
    made("header of 9000 bytes", [](BmpBuilder& b) { b.headerSize = 9000; });
    // The table starts at 14 + 4060 = 4074 and ends at 5098, so it lies across the 4096 mark. Rows
    // of 5 bytes are padded to 8, which gives 24 for the three.
    made("table past the first 4 KiB", [](BmpBuilder& b) {
        b.bpp = 8, b.headerSize = 4060, b.table = grayPalette(256), b.pixels.resize(24);
    });
    // The zeros put in front fill the space from the end of the 54 header bytes to offset 70000,
    // so the real pixels lie where the header says.
    made("pixels far after the table", [](BmpBuilder& b) { b.offBits = 70000; b.pixels.insert(b.pixels.begin(), 70000 - 54, 0); });
    // The whole builder is replaced, so this picture is 4 by 2: a run of two, an end of line, then
    // three literals with a padding byte and the end mark.
    made("run-length", [](BmpBuilder& b) { b = rle8({2, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}); });
    // The corpus is optional here; the seven made files are enough for the check that follows.
    if (fs::is_directory(kCorpus))
        for (const char* folder : {"g", "q", "b"})
            for (const auto& e : fs::directory_iterator(kCorpus / folder))
                files.emplace_back(e.path().filename().string(), readFile(e.path()));
    ASSERT_GE(files.size(), 7u);
    for (const auto& [what, bytes] : files) {
        TBitmap fromBytes, fromFile;
        // Errors are compared too. When both reads fail, the two untouched bitmaps must still look
        // alike.
        const std::string bytesError = errorOf([&] { readBmp(fromBytes, bytes); });
        EXPECT_EQ(errorOf([&] { readAsFile(fromFile, bytes); }), bytesError) << what;
        EXPECT_EQ(pictureOf(fromFile), pictureOf(fromBytes)) << what;
    }
}

TEST(RasterBmp, RunLengthForms) {
    // Row 0 of the file is the bottom row. 8 bits: a run, a literal (padded),
    // end of line; then a jump over one pixel and a run, and the end.
    TBitmap b;
    // The stream splits into {1, 1}, {0, 3, 2, 3, 1, 0}, {0, 0}, {0, 2, 1, 0}, {3, 2} and {0, 1}.
    // The bottom row becomes 1 2 3 1, and the top row starts with the skipped pixel, which stays
    // 0.
    readBmp(b, rle8({1, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 3, 2, 0, 1}).build());
    ASSERT_EQ(b.pixelFormat(), PixelFormat::Bits8);
    const int expected8[2][4] = {{0, 2, 2, 2}, {1, 2, 3, 1}};  // top row first
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.scanLine(y)[x], expected8[y][x]) << x << "," << y;
    // 4 bits: runs alternate the two nibbles; literals are packed two to a byte.
    BmpBuilder f = rle8({3, 0x12, 0, 1});
    f.bpp = 4, f.compression = 2, f.table = systemPalette16();
    readBmp(b, f.build());
    EXPECT_EQ(b.pixel(0, 1), quadToRgb(systemPalette16()[1]));
    EXPECT_EQ(b.pixel(1, 1), quadToRgb(systemPalette16()[2]));
    EXPECT_EQ(b.pixel(2, 1), quadToRgb(systemPalette16()[1]));
    EXPECT_EQ(b.pixel(3, 1), 0);
    // A count of 0 and then 4 announces four literals, here 3, 4, 5 and 6. Their two bytes are an
    // even number, so no padding follows.
    f.pixels = {0, 4, 0x34, 0x56, 0, 1};
    readBmp(b, f.build());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.pixel(x, 1), quadToRgb(systemPalette16()[std::size_t(3 + x)]));
    // A stream that stops without an end mark ends the picture.
    readBmp(b, rle8({2, 1}).build());
    EXPECT_EQ(b.pixel(1, 1), quadToRgb(grayPalette(4)[1]));
}

// Files run-length compressed are written back byte for byte until the
// picture changes; then they are written plainly.
TEST(RasterBmp, RunLengthFilesAreRewrittenUnchanged) {
    PIXTEST_NEED_CORPUS("bmp");
    for (const char* name : {"g/pal8rle.bmp", "g/pal4rle.bmp", "q/pal8rletrns.bmp", "q/pal4rlecut.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes file = readFile(kCorpus / name);
        TBitmap b;
        readBmp(b, file);
        EXPECT_EQ(writeBmp(b), file);
        const TBitmap copy(b);
        // The copy must carry the kept file along, or its picture would be written plainly.
        EXPECT_EQ(writeBmp(copy), file);
        TBitmap changed(b);
        // Any pixel write drops the kept file, and writeBmp must then encode the rows itself.
        changed.setPixel(0, 0, 0xFFFFFF);
        const Bytes plain = writeBmp(changed);
        ASSERT_NE(plain, file);
        // Byte 30 is the low byte of the compression field: 14 for the file header plus 16 into
        // the next one.
        EXPECT_EQ(plain[30], 0) << "no compression";
        TBitmap back;
        readBmp(back, plain);
        // The changed pixel is compared with what the bitmap itself reports, since white is stored
        // as the nearest colour in the table of the file and may not come back as white.
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                ASSERT_EQ(back.pixel(x, y), x == 0 && y == 0 ? changed.pixel(0, 0) : b.pixel(x, y));
    }
}

TEST(RasterBmp, WriteLayout) {
    // 3 × 2, 24 bits: 14 + 40 bytes of headers, rows of 9 bytes padded to 12, bottom row first.
    TBitmap b;
    b.assign(3, 2, 24);
    // Red in the top left and blue in the bottom right corner, so that mixing up the row order or
    // the byte order would move one of the 0xFF bytes checked below.
    b.setPixel(0, 0, 0x0000FF);
    b.setPixel(2, 1, 0xFF0000);
    const Bytes f = writeBmp(b);
    ASSERT_EQ(f.size(), 54u + 24u);
    const Bytes header(f.begin(), f.begin() + 54);
    const Bytes expected = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
                            40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,    // size, width, height, planes, bits
                            0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // compression, image size, resolution
                            0, 0, 0, 0, 0, 0, 0, 0};                             // colours used, important
    // The first size is the whole file, 54 + 24 = 78 bytes; the image size further on counts the
    // padded rows alone.
    EXPECT_EQ(header, expected);
    EXPECT_EQ(f[54 + 6], 0xFF) << "bottom row (y = 1) first: blue at x = 2";
    EXPECT_EQ(f[54 + 12 + 2], 0xFF) << "then the top row: red at x = 0";

    // 16 bits with masks: the three masks after the header.
    b.setPixelFormat(PixelFormat::Bits16);
    const Bytes g = writeBmp(b);
    // Three masks of 4 bytes push the pixels from 54 to 66.
    EXPECT_EQ(g[10], 66);
    EXPECT_EQ(g[30], 3) << "bit fields";
    EXPECT_EQ(Bytes(g.begin() + 54, g.begin() + 66), (Bytes{0, 0xF8, 0, 0, 0xE0, 7, 0, 0, 0x1F, 0, 0, 0}));

    // 4 bits: the 16-entry table, counted in the header.
    b.setPixelFormat(PixelFormat::Bits4);
    const Bytes p = writeBmp(b);
    // Sixteen entries of 4 bytes follow the headers, so the pixels start at 118, which still fits
    // this one byte.
    EXPECT_EQ(p[10], 54 + 64);
    EXPECT_EQ(p[46], 16);
    // Entries are stored as blue, green, red and a spare byte, so red is at offset 2 of the entry.
    EXPECT_EQ(p[54 + 4 * 9 + 2], 0xFF) << "entry 9 is red";

    // An empty bitmap is written as no bytes at all, not as headers with a size of 0, which the
    // reader would refuse.
    EXPECT_TRUE(writeBmp(TBitmap()).empty());
}

// Every format written and read back keeps size, format, table and pixels;
// a second write gives the same bytes.
TEST(RasterBmp, RoundTripsEveryFormat) {
    // The file has no way to say that a raster was a device one, so those come back as plain 32 or
    // 1 bit. Layouts with unusual masks come back as Custom.
    struct Case {
        const char* what;
        std::function<void(TBitmap&)> make;
        PixelFormat readAs;
    };
    const Case cases[] = {
        {"device", [](TBitmap& b) { b.setSize(7, 5); }, PixelFormat::Bits32},
        {"monochrome device", [](TBitmap& b) { b.setSize(7, 5); b.setMonochrome(true); }, PixelFormat::Bits1},
        {"1 bit", [](TBitmap& b) { b.assign(7, 5, 1, {{0, 0, 255, 0}, {255, 0, 0, 0}}); }, PixelFormat::Bits1},
        {"2 bits", [](TBitmap& b) { b.assign(7, 5, 2); }, PixelFormat::Custom},
        {"4 bits", [](TBitmap& b) { b.assign(7, 5, 4); }, PixelFormat::Bits4},
        {"8 bits, short table", [](TBitmap& b) { b.assign(7, 5, 8, grayPalette(16)); }, PixelFormat::Bits8},
        {"8 bits", [](TBitmap& b) { b.assign(7, 5, 8); }, PixelFormat::Bits8},
        {"15 bits", [](TBitmap& b) { b.assign(7, 5, 16); }, PixelFormat::Bits15},
        {"16 bits", [](TBitmap& b) { b.assign(7, 5, 16, {}, 0xF800, 0x07E0, 0x001F); }, PixelFormat::Bits16},
        {"16 bits 4-4-4", [](TBitmap& b) { b.assign(7, 5, 16, {}, 0x0F00, 0x00F0, 0x000F); }, PixelFormat::Custom},
        {"24 bits", [](TBitmap& b) { b.assign(7, 5, 24); }, PixelFormat::Bits24},
        {"32 bits", [](TBitmap& b) { b.assign(7, 5, 32); }, PixelFormat::Bits32},
        {"32 bits 10-10-10", [](TBitmap& b) { b.assign(7, 5, 32, {}, 0x3FF00000, 0xFFC00, 0x3FF); }, PixelFormat::Custom},
        {"12-byte header", [](TBitmap& b) { b.assign(7, 5, 8, grayPalette(256)); b.setOs2Header(true); }, PixelFormat::Bits8},
        {"12-byte header, 4 bits", [](TBitmap& b) { b.assign(7, 5, 4); b.setOs2Header(true); }, PixelFormat::Bits4},
        {"12-byte header, 24 bits", [](TBitmap& b) { b.assign(7, 5, 24); b.setOs2Header(true); }, PixelFormat::Bits24},
    };
    // The index x * 3 + y steps by 3 modulo 7, so each row of seven pixels uses every colour once;
    // row 0 goes 0, 3, 6, 2, 5, 1, 4.
    const TColor colors[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x336699};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap b;
        c.make(b);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) b.setPixel(x, y, colors[(x * 3 + y) % 7]);
        const Bytes file = writeBmp(b);
        TBitmap back;
        readBmp(back, file);
        EXPECT_EQ(back.width(), 7);
        EXPECT_EQ(back.height(), 5);
        EXPECT_EQ(back.pixelFormat(), c.readAs);
        EXPECT_EQ(back.os2Header(), b.os2Header());
        // Above 8 bits the colours are in the pixels themselves, so the tables are compared for
        // the lower depths alone.
        if (b.bitsPerPixel() <= 8) {
            EXPECT_EQ(back.palette(), b.palette());
        }
        // The reference is the bitmap that was written and not the colour list, since a short
        // table or a coarse layout has already rounded some of the colours.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(back.pixel(x, y), b.pixel(x, y)) << x << "," << y;
        // Writing again shows that the reader kept everything the writer relies on.
        EXPECT_EQ(writeBmp(back), file);
        if (b.os2Header()) {
            EXPECT_EQ(file[14], 12);
            // The headers, a full table of three-byte entries for up to 8 bits, then the rows.
            const std::size_t table = b.bitsPerPixel() <= 8 ? 3u << b.bitsPerPixel() : 0;
            EXPECT_EQ(file.size(), 14 + 12 + table + std::size_t(b.stride()) * 5);
        }
    }
}

// An independent reader accepts what we write.
TEST(RasterBmp, ImageMagickReadsOurFiles) {
    if (std::system("identify -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    // The process number in the name keeps test runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("raster_bmp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (PixelFormat f : {PixelFormat::Bits1, PixelFormat::Bits4, PixelFormat::Bits8, PixelFormat::Bits15,
                          PixelFormat::Bits16, PixelFormat::Bits24, PixelFormat::Bits32, PixelFormat::Device}) {
        TBitmap b;
        b.setSize(11, 3);
        b.setPixelFormat(f);
        b.fill(0xFFFFFF);
        // One red pixel in the far corner of a white picture shows a wrong row order, stride or
        // channel order. In one bit the nearest colour to red is black, hence the separate
        // expectation for that format.
        b.setPixel(10, 2, 0x0000FF);
        const fs::path file = dir / ("f" + std::to_string(int(f)) + ".bmp");
        const Bytes bytes = writeBmp(b);
        pixtest::writeFile(file, bytes);
        // The bottom-right pixel, as ImageMagick sees it.
        const std::string cmd = "convert '" + file.string() + "' -crop 1x1+10+2 -depth 8 rgb:- 2>/dev/null";
        const std::string out = pixtest::shellOutput(cmd);
        // The lengths are given because the text contains zero bytes, at which a plain C string
        // would end.
        const std::string expected = f == PixelFormat::Bits1 ? std::string(3, '\0') : std::string("\xFF\0\0", 3);
        EXPECT_EQ(out, expected) << int(f);
        EXPECT_EQ(std::system(("identify '" + file.string() + "' > /dev/null 2>&1").c_str()), 0) << int(f);
    }
    // The checks in the loop do not stop the test when they fail, so the directory is still
    // removed.
    fs::remove_all(dir);
}
