// Our reader and writer against libtiff's tools and ImageMagick, and the
// shared corpus of TIFF files written by libtiff's own tests.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <set>

#include "platform/gdi/Palettes.h"
#include "platform/ole/Error.h"
#include "platform/shell/Dialogs.h"
#include "tests/tiff/TiffTestUtil.h"
#include "tiff/TiffFile.h"

using namespace tifftest;
using Bytes = std::vector<std::uint8_t>;

namespace {

bool haveTools() {
    // Starting from -1 means a run that leaves rc untouched counts as tools missing.
    int rc = -1;
    run("command -v tiffinfo tiffdump tiffcp convert >/dev/null 2>&1", &rc);
    return rc == 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would end the helper and let the test run on.
#define REQUIRE_TOOLS() \
    if (!haveTools()) GTEST_SKIP() << "libtiff-tools or ImageMagick missing"

std::string corpus() {
    return pixtest::corpusDir("tiff").string();
}

// The first image as ImageMagick reads it through libtiff, an extra sample
// taken as alpha over black (as our reader drops it).
Bytes magickRgb(const std::string& path) {
    // "[0]" picks the first image of the file, and "rgb:-" writes bare 8-bit red, green, blue
    // triples to standard output, with no header or row padding. Error output is dropped so that
    // it cannot mix with the pixels.
    std::string out = run("convert '" + path + "[0]' -background black -alpha remove -depth 8 rgb:- 2>/dev/null");
    return Bytes(out.begin(), out.end());
}

// Colour maps are 16-bit: we round v / 257, ImageMagick truncates v * 255 / 65535.
bool withinOne(const Bytes& a, const Bytes& b) {
    // For a 16-bit value of 129, rounding v / 257 gives 1 and truncating v * 255 / 65535 gives 0;
    // that is the difference of one allowed here. Pictures of different size do not match at all.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
    return true;
}

// What one load attempt left behind. A result of -1 means loadTiff() threw before returning, which
// keeps it apart from the 0 of a reported failure and the 1 of success.
struct Outcome {
    std::int32_t result = -1;
    std::string error;          // ole::Error text, if one was raised
    std::vector<std::string> boxes;
    gdi::TBitmap bitmap;
};

Outcome load(const std::string& path) {
    Outcome o;
    // The message log is shared by all loads, so it is emptied first; otherwise boxes would also
    // hold messages of earlier files.
    shell::clearMessageLog();
    try {
        o.result = tiffcodec::loadTiff(path, o.bitmap);
    } catch (const ole::Error& e) {
        o.error = e.what();
    }
    for (const auto& b : shell::messageLog()) o.boxes.push_back(b.text);
    return o;
}

// A picture with some of everything: gradients, edges, every palette index.
gdi::TBitmap testPicture(int w, int h, int bpp) {
    gdi::TBitmap b;
    std::vector<gdi::RGBQuad> table;
    if (bpp == 1) table = gdi::blackWhitePalette();
    if (bpp == 4) table = gdi::grayPalette(16);
    if (bpp == 8) table = gdi::grayPalette(256);
    b.assign(w, h, bpp, table);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            unsigned v = static_cast<unsigned>(x * 7 + y * 3 + (x * y) / 5);
            switch (bpp) {
                // Packed pixels start at the high end of the byte: at 1 bit, x = 10 is bit 0x20 of
                // byte 1; at 4 bits, even x takes the high half and odd x the low one. The bits
                // are OR-ed in, which counts on rows that start out as zero.
                case 1: if ((x / 3 + y / 2) % 2) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7)); break;
                case 4: row[x >> 1] |= static_cast<std::uint8_t>(x & 1 ? v % 16 : (v % 16) << 4); break;
                case 8: row[x] = static_cast<std::uint8_t>(v); break;
                default:
                    row[3 * x] = static_cast<std::uint8_t>(v);
                    // The divisor is kept at 1 or more so that a picture one pixel wide does not
                    // divide by zero.
                    row[3 * x + 1] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
                    row[3 * x + 2] = static_cast<std::uint8_t>(y * 13);
            }
        }
    }
    return b;
}

}  // namespace

TEST(TiffPeers, EveryFileWeWriteReadsTheSameInLibtiff) {
    REQUIRE_TOOLS();
    TempDir dir;
    // 200 × 200 makes several strips at every depth but 1 bit; 20 × 10 one strip.
    struct Size { int w, h; };
    for (int bpp : {1, 4, 8, 24}) {
        for (bool compress : {false, true}) {
            // The widest size is there for 1 bit: its rows take 188 bytes, so 300 of them are
            // 56400 bytes and pass the 32 KB strip limit, which 200 rows of 25 bytes do not.
            for (Size s : {Size{20, 10}, Size{200, 200}, Size{1500, 300}}) {
                SCOPED_TRACE(std::to_string(bpp) + " bits, " + (compress ? "LZW, " : "plain, ") + std::to_string(s.w) + "x" + std::to_string(s.h));
                gdi::TBitmap pic = testPicture(s.w, s.h, bpp);
                std::string path = (dir / "w.tif");
                ASSERT_EQ(tiffcodec::saveTiff(pic, path, compress), 1);
                int rc = -1;
                // The order of the redirections matters: standard error goes to the captured pipe
                // first, then standard output is discarded, so info holds just the warnings and
                // errors.
                std::string info = run("tiffinfo -D '" + path + "' 2>&1 >/dev/null", &rc);
                EXPECT_EQ(rc, 0);
                // libtiff knows the Predictor tag only with compression; our fixed
                // directory always carries it (value 1).
                const std::string predictorNote = "TIFFReadDirectory: Warning, Unknown field with tag 317 (0x13d) encountered.\n";
                EXPECT_EQ(info, compress ? "" : predictorNote) << "tiffinfo complains";
                std::string dump = run("tiffdump '" + path + "'");
                // Offset 8 puts the directory right behind the header, and next 0 says that the
                // file holds a single one.
                EXPECT_NE(dump.find("Directory 0: offset 8 (0x8) next 0 (0)"), std::string::npos) << dump;
                for (const char* t : {"(254)", "(256)", "(257)", "(258)", "(259)", "(262)", "(266)", "(273)", "(274)", "(277)", "(278)", "(279)", "(284)", "(317)"})
                    EXPECT_NE(dump.find(t), std::string::npos) << t;
                // tiffcp reads the picture and writes it anew, so comparing the copy below tests
                // our file through libtiff without our reader taking part.
                run("tiffcp '" + path + "' '" + (dir / "copy.tif") + "' 2>&1", &rc);
                EXPECT_EQ(rc, 0) << "tiffcp";
                EXPECT_EQ(magickRgb(path), rgbOf(pic)) << "ImageMagick pixels";
                EXPECT_EQ(magickRgb((dir / "copy.tif")), rgbOf(pic)) << "pixels after tiffcp";
                Outcome back = load(path);
                EXPECT_EQ(back.result, 1);
                EXPECT_EQ(rgbOf(back.bitmap), rgbOf(pic)) << "our reader";
                EXPECT_EQ(back.bitmap.bitsPerPixel(), bpp);
            }
        }
    }
}

TEST(TiffPeers, FilesFromTiffcpReadWithLibtiffsPixels) {
    REQUIRE_TOOLS();
    TempDir dir;
    for (int bpp : {1, 4, 8, 24}) {
        std::string src = (dir / "src.tif");
        ASSERT_EQ(tiffcodec::saveTiff(testPicture(301, 97, bpp), src, false), 1);
        // The options vary what a reader must cope with: "lzw:2" adds horizontal differencing,
        // "-r" sets the rows per strip and "-B" writes big-endian. At 97 rows, "-r 7" gives 14
        // strips, the last with 6 rows.
        for (std::string options : {"-c none", "-c lzw", "-c lzw:2", "-c lzw:2 -r 7", "-c none -r 1", "-c lzw -B", "-c lzw:2 -B -r 5"}) {
            if (bpp < 8 && options.find("lzw:2") != std::string::npos) continue;  // libtiff differences 8-bit samples only
            SCOPED_TRACE(std::to_string(bpp) + " bits, tiffcp " + options);
            std::string out = (dir / "cp.tif");
            int rc = -1;
            run("tiffcp " + options + " '" + src + "' '" + out + "' 2>&1", &rc);
            ASSERT_EQ(rc, 0);
            Outcome o = load(out);
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(o.error, "");
            EXPECT_TRUE(o.boxes.empty());
            EXPECT_EQ(rgbOf(o.bitmap), magickRgb(out));
        }
    }
}

TEST(TiffPeers, Corpus) {
    PIXTEST_NEED_CORPUS("tiff");
    REQUIRE_TOOLS();
    // The forms this reader supports load with libtiff's pixels; every other
    // file ends in the reader's message or error, never in a crash.
    const std::set<std::string> supported = {
        "32bpp-None.tiff", "custom_dir_EXIF_GPS.tiff", "lzw-single-strip.tiff", "minisblack-1c-8b.tiff",
        "miniswhite-1c-1b.tiff", "palette-1c-1b.tiff", "palette-1c-4b.tiff", "palette-1c-8b.tiff",
        "rgb-3c-8b.tiff", "test_ifd_loop_subifd.tif", "test_ifd_loop_to_first.tif", "test_ifd_loop_to_self.tif",
        "test_two_ifds.tif",
    };
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus())) {
        std::string name = entry.path().filename().string();
        // Looking for ".tif" accepts both the .tif and .tiff endings.
        if (name.find(".tif") == std::string::npos) continue;
        ++seen;
        SCOPED_TRACE(name);
        Outcome o = load(entry.path().string());
        if (supported.count(name)) {
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(o.error, "");
            // front() is evaluated just when the expectation fails, which is when boxes has an
            // element.
            EXPECT_TRUE(o.boxes.empty()) << o.boxes.front();
            // Files whose name starts with "palette" go through a 16-bit colour map, where the two
            // readers round differently; the other supported files must match exactly.
            if (name.rfind("palette", 0) == 0)
                EXPECT_TRUE(withinOne(rgbOf(o.bitmap), magickRgb(entry.path().string())));
            else
                EXPECT_EQ(rgbOf(o.bitmap), magickRgb(entry.path().string()));
        } else {
            // A refusal is clear if an ole::Error came out, or if exactly one message box appeared
            // with this text. Without an exception the result must also be 0.
            bool failedClearly = !o.error.empty() || (o.boxes.size() == 1 && o.boxes[0] == "Picture reading failed!");
            EXPECT_TRUE(failedClearly);
            // A picture read in part is no success.
            if (o.error.empty()) {
                EXPECT_EQ(o.result, 0);
            }
        }
    }
    // An empty or badly incomplete corpus directory would otherwise pass without testing anything.
    EXPECT_GE(seen, supported.size());
}
