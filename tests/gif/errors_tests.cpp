// Byte arrays that are not BMP files, not bytes, or too big: each add fails
// with its message, nothing crashes, and the frames added before stay.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "GifLayout.h"
#include "ImageClient.h"
#include "Pictures.h"

using giftest::Block;
using pixtest::CallError;
using pixtest::Object;
using V = ole::Variant;
namespace fs = std::filesystem;

using pixtest::readFile;

namespace {

// Encodes the picture through the project's own BMP writer, so its output is the well-formed input
// from which the test below cuts its damaged one.
giftest::Bytes bmpBytes(const gdi::TBitmap& picture) { return gdi::writeBmp(picture); }

// A 40-byte-header BMP that declares a picture of w × h at 24 bits and then
// carries only `carried` bytes of pixels.
giftest::Bytes declaredBmp(std::int32_t w, std::int32_t h, std::size_t carried) {
    // 54 is the 14-byte file header plus the 40-byte info header. The fill with zeros matters:
    // header fields not set below, such as compression, must read as 0.
    giftest::Bytes b(54 + carried, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        // BMP fields are little-endian, so the lowest byte goes first: 54 is stored as 36 00 00 00
        // in hex.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    // The size field states the bytes really present, not those the dimensions call for. With
    // 30000 x 30000 and 16 carried bytes it says 70, while the pixels would need 2.7 billion
    // bytes.
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay 0 from the
    // fill.
    b[26] = 1;
    b[28] = 24;
    return b;
}

// Two elements from index 0. It is a real one-dimensional array, so only its element type can get
// it refused.
V variantArray() {
    SAFEARRAYBOUND bound{2, 0};
    return V(SafeArrayCreate(VT_VARIANT, 1, &bound));
}

}  // namespace

TEST(GifErrors, BadBinaryIsRefusedAndEarlierFramesStay) {
    const gdi::TBitmap good = giftest::plain(4, 4, giftest::rgb(10, 20, 30));
    const giftest::Bytes goodBytes = bmpBytes(good);
    // Made with a separate object, so its frame does not count among those of the object under
    // test.
    const giftest::Bytes gifFile = [&] {
        Object gif("Pixmora.Gif");
        gif.call("AddBitmapFrame", {giftest::bmp(good)});
        return giftest::bytesOf(gif.call("GetGif"));
    }();
    // One bit per pixel keeps the too-wide picture small.
    gdi::TBitmap wide;
    wide.assign(70000, 1, 1);
    gdi::TBitmap tall;
    // One more than 65535, the largest value that fits the 16-bit size fields of a GIF.
    tall.assign(1, 65536, 1);
    gdi::TBitmap widest;
    widest.assign(65535, 2, 1);

    struct Case {
        const char* what;
        V binary;
        const char* message;
    };
    // The first four cases are wrong as Variants, the next five as BMP data, and the last two are
    // proper pictures beyond the size limit. The cut at 30 bytes falls inside the info header,
    // which ends at byte 54.
    const Case cases[] = {
        {"a number", V(5), "Variant does not hold a byte array"},
        {"a string", V("BM"), "Variant does not hold a byte array"},
        {"an array of variants", variantArray(), "Variant does not hold a byte array"},
        {"nothing", V(), "Variant does not hold a byte array"},
        {"no bytes", ole::makeByteArray(nullptr, 0), "Bitmap image is not valid"},
        {"a GIF", ole::makeByteArray(gifFile), "Bitmap image is not valid"},
        {"a cut BMP", ole::makeByteArray(goodBytes.data(), 30), "Stream read error"},
        {"a BMP whose pixels are missing", ole::makeByteArray(declaredBmp(30000, 30000, 16)), "Stream read error"},
        {"a BMP of the largest size", ole::makeByteArray(declaredBmp(0x7FFFFFFF, 0x7FFFFFFF, 16)), "Stream read error"},
        {"a frame wider than a GIF", giftest::bmp(wide), "Frame too large for a GIF: 70000 x 1"},
        {"a frame taller than a GIF", giftest::bmp(tall), "Frame too large for a GIF: 1 x 65536"},
    };

    // One object takes all the cases in turn, so harm done by one failed add would show in a later
    // case or in the final file.
    Object gif("Pixmora.Gif");
    ASSERT_EQ(gif.getInt("AddBitmapFrame", {giftest::bmp(good)}), 0);
    for (const Case& c : cases) {
        try {
            gif.call("AddBitmapFrame", {c.binary, V(200)});
            ADD_FAILURE() << c.what << " was added";
        } catch (const CallError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
            EXPECT_EQ(e.source, "Pixmora.Gif") << c.what;
            // The code is the same for each case, so only the message tells the causes apart.
            EXPECT_EQ(e.scode, E_UNEXPECTED) << c.what;
        }
    }
    // The widest frame a GIF can hold is taken.
    EXPECT_EQ(gif.getInt("AddBitmapFrame", {giftest::bmp(widest)}), 1);
    // The index 1 just returned shows that the failed adds used up no index. The file must agree:
    // two images, and a screen as wide as the wider one.
    giftest::Layout l = giftest::parseGif(giftest::bytesOf(gif.call("GetGif")));
    EXPECT_EQ(l.count(Block::Image), 2);
    EXPECT_EQ(l.width, 65535);
}

TEST(GifErrors, EveryCorpusBitmapIsAFrameOrAClearError) {
    PIXTEST_NEED_CORPUS("bmp");
    const fs::path corpus = pixtest::corpusDir("bmp");
    const std::set<std::string> known = {"Bitmap image is not valid", "Stream read error", "Out of system resources"};
    Object gif("Pixmora.Gif");
    // The number of frames taken so far is also the index the next successful add must return.
    int frames = 0, refused = 0;
    for (const char* folder : {"g", "q", "b"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(corpus / folder))
            if (e.path().extension() == ".bmp") files.push_back(e.path());
        // Directory order is unspecified; sorting makes the frame order the same in each run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            try {
                EXPECT_EQ(gif.getInt("AddBitmapFrame", {ole::makeByteArray(readFile(file)), V(40)}), frames)
                    << file;
                ++frames;
            } catch (const CallError& e) {
                // Files in folder g must all be accepted. In the other two folders a refusal is
                // fine if its message is one of the known ones.
                EXPECT_NE(std::string(folder), "g") << file << ": " << e.what();
                EXPECT_TRUE(known.count(e.what())) << file << ": " << e.what();
                ++refused;
            }
        }
    }
    // Without a single refusal the error branch above would have gone untested.
    EXPECT_GT(refused, 0);
    // Every frame taken is written, and giflib reads them all back.
    const giftest::Bytes bytes = giftest::bytesOf(gif.call("GetGif"));
    EXPECT_EQ(giftest::parseGif(bytes).count(Block::Image), frames);
    EXPECT_EQ(giftest::Decoded(bytes).frames(), frames);
}
