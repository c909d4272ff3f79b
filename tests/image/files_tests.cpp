// GIF and JPEG files and byte arrays, JPEG info, the DIB dump and file icons of
// the Image object, through IDispatch as a script calls them; peers check what
// is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ImageClient.h"
#include "platform/shell/FileIcon.h"
#include "TestSupport.h"

using pixtest::Object;
using V = ole::Variant;
namespace fs = std::filesystem;

using pixtest::TempDir;

using pixtest::readFile;

namespace {

using Bytes = std::vector<std::uint8_t>;
const fs::path kCorpus = pixtest::corpusDir("jpeg-exif");

bool contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Nothing is masked, so each part must be within 0-255. rgb(1, 2, 3) is 0x030201, with red in the
// low byte.
std::int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// A white picture with a red and a blue box.
std::int32_t boxColor(int x, int y, int w, int h) {
    // In a 40 by 30 picture red covers columns 2-19 and rows 2-14, and blue covers columns 20-37
    // and rows 15-27. The two boxes touch only at a corner, and a white border two pixels wide
    // remains.
    if (x >= 2 && x < w / 2 && y >= 2 && y < h / 2) return rgb(255, 0, 0);
    if (x >= w / 2 && x < w - 2 && y >= h / 2 && y < h - 2) return rgb(0, 0, 255);
    return 0xFFFFFF;
}

// White pixels are skipped, so this relies on a freshly sized raster being white.
void paintBoxes(Object& img, int w, int h) {
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (boxColor(x, y, w, h) != 0xFFFFFF) img.put("Pixel", {V(x), V(y), V(boxColor(x, y, w, h))});
}

// A smooth picture pixel by pixel.
void paintRamp(Object& img, int w, int h) {
    img.put("Width", {V(w)});
    img.put("Height", {V(h)});
    // Integer division by the full size keeps red and green below 255: with w = 40 the last column
    // gives 39 * 255 / 40 = 248.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.put("Pixel", {V(x), V(y), V(rgb(x * 255 / w, y * 255 / h, 90))});
}

Bytes bytesOf(const V& v) { return ole::readByteArray(*v); }

// A VARIANT argument passed by reference to the client's own variable.
V byRef(VARIANT& target) {
    // Only the address of the target travels in the variant, so the target must outlive the call.
    // The callee writes its result straight into it.
    VARIANT ref;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &target;
    return V(ref);
}

TEST(ImageJpeg, QualityArgumentAndField) {
    Object img("Pixmora.Image");
    paintRamp(img, 40, 30);
    // The low 8 bits count, then 1-100; -1 takes the object's field (90).
    struct Case { std::int32_t given, same; };
    // 300 keeps 44 in its low byte. 256 keeps 0, which is raised to 1 just as a plain 0 is, and
    // 511 keeps 255, which is lowered to 100.
    const Case cases[] = {{300, 44}, {256, 1}, {0, 1}, {511, 100}, {-1, 90}};
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(img.call("GetJpg", {V(c.given)})), bytesOf(img.call("GetJpg", {V(c.same)}))) << c.given;
    // Shows that quality does change the bytes; without this the comparisons above would also pass
    // if the argument were ignored.
    EXPECT_NE(bytesOf(img.call("GetJpg", {V(44)})), bytesOf(img.call("GetJpg", {V(90)})));
}

TEST(ImageJpeg, SaveLoadAndFormats) {
    TempDir dir;
    Object img("Pixmora.Image");
    paintRamp(img, 48, 32);
    img.call("SaveJpg", {V(dir / "a.jpg"), V(95)});
    // djpeg writes a colour picture as PPM, whose first two bytes are P6; a grey one would start
    // with P5.
    EXPECT_EQ(pixtest::shellOutput("djpeg -pnm " + dir / "a.jpg" + " | head -c 2"), "P6");
    EXPECT_EQ(readFile(dir / "a.jpg"), bytesOf(img.call("GetJpg", {V(95)}))) << "the file holds what GetJpg gives";

    Object back("Pixmora.Image");
    back.call("LoadJpg", {V(dir / "a.jpg")});
    EXPECT_EQ(back.getInt("Width"), 48);
    EXPECT_EQ(back.getInt("Height"), 32);
    EXPECT_EQ(back.getInt("PixelFormat"), 6);
    // The painted colour here is 106, 79, 90. JPEG is lossy, so each channel is taken out by its
    // shift and may be off by up to 6.
    std::int32_t c = back.getInt("Pixel", {V(20), V(10)}), want = rgb(20 * 255 / 48, 10 * 255 / 32, 90);
    for (int s : {0, 8, 16}) EXPECT_NEAR((c >> s) & 0xFF, (want >> s) & 0xFF, 6);

    // Makes a JPEG with a single grey channel, which must load as pixel format 3 where the colour
    // file gave 6.
    ASSERT_EQ(std::system(("djpeg -pnm " + dir / "a.jpg" + " | cjpeg -grayscale > " + dir / "g.jpg").c_str()), 0);
    back.call("LoadJpg", {V(dir / "g.jpg")});
    EXPECT_EQ(back.getInt("PixelFormat"), 3);

    // SetJpg takes what GetJpg gives.
    Object copy("Pixmora.Image");
    V jpg = img.call("GetJpg", {V(95)});
    copy.call("SetJpg", {jpg});
    EXPECT_EQ(copy.getInt("Width"), 48);
    EXPECT_EQ(copy.getInt("PixelFormat"), 6);
}

TEST(ImageJpeg, FailuresLeaveRasterAndFiles) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    TempDir dir;
    Object img("Pixmora.Image");
    paintRamp(img, 8, 8);
    EXPECT_EQ(pixtest::failure([&] { img.call("LoadJpg", {V(dir / "missing.jpg")}); }),
              "Cannot open file " + dir / "missing.jpg");
    EXPECT_EQ(pixtest::failure([&] { img.call("SaveJpg", {V("/nonexistent/dir/x.jpg")}); }),
              "Cannot create file /nonexistent/dir/x.jpg");
    std::string garbage = pixtest::failure([&] { img.call("SetJpg", {ole::makeByteArray(Bytes(50, 'x'))}); });
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the error number open.
    EXPECT_EQ(garbage.rfind("JPEG error #", 0), 0u) << garbage;
    std::string cut = pixtest::failure([&] { img.call("LoadJpg", {V((kCorpus / "corrupted.jpg").string())}); });
    EXPECT_EQ(cut.rfind("JPEG error #", 0), 0u) << cut;
    EXPECT_EQ(img.getInt("Width"), 8);

    // A save that fails leaves the file that was there.
    img.call("SaveJpg", {V(dir / "keep.jpg")});
    Bytes before = readFile(dir / "keep.jpg");
    // Never given a size, so there is nothing to encode, and the save must fail before it touches
    // the existing file.
    Object empty("Pixmora.Image");
    EXPECT_EQ(pixtest::failure([&] { empty.call("SaveJpg", {V(dir / "keep.jpg")}); }), "No image");
    EXPECT_EQ(readFile(dir / "keep.jpg"), before);
}

// Data the JPEG reader cannot read fails with the system's own number for the
// fault, the same whichever libjpeg is linked, and no library text; the raster
// stays. The GDI object's reader reports nothing either way: it shows the
// rows of a picture cut short, and the other files as an empty image.
TEST(ImageJpeg, UnreadableDataFailsWithTheSystemsOwnNumbers) {
    TempDir dir;
    Object source("Pixmora.Image");
    paintRamp(source, 40, 24);
    const Bytes good = bytesOf(source.call("GetJpg", {V(80)}));
    // Finds the baseline frame header (FF C0) and the start of scan (FF DA). The loop ends at the
    // scan, so compressed data is not searched. Zero can mean "not found" because a JPEG begins
    // with FF D8, which puts both markers at a later offset.
    std::size_t frame = 0, scan = 0;
    for (std::size_t i = 0; i + 1 < good.size() && !scan; ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xC0) frame = i;
        if (good[i] == 0xFF && good[i + 1] == 0xDA) scan = i;
    }
    ASSERT_TRUE(frame && scan);
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    // Overwrites bytes without moving any, so the rest of the stream stays well formed. The offset
    // counts from the marker's FF: 2-3 hold the segment length, 4 the sample precision, 5-6 the
    // height and 7-8 the width, high byte first.
    auto withFrame = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(frame + offset));
        return b;
    };
    // gdiWidth is what the GDI object shows for the same file: 40 where the headers survived and
    // only picture data is gone, otherwise 0. The oversized frame is 0xFFD0 = 65488 each way, just
    // under libjpeg's own limit of 65500, so the failure comes from the raster: at three bytes a
    // pixel it would need about 12.9 GB.
    struct Case {
        const char* what;
        Bytes data;
        const char* message;
        int gdiWidth;
    } const cases[] = {
        {"no bytes", {}, "JPEG error #42", 0},
        {"text", Bytes(50, 'x'), "JPEG error #53", 0},
        {"a PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}, "JPEG error #53", 0},
        {"the start-of-image marker alone", {0xFF, 0xD8}, "JPEG error #43", 0},
        {"cut inside the headers", cut(frame + 6), "JPEG error #43", 0},
        {"cut inside the picture data", cut(scan + (good.size() - scan) / 2), "JPEG error #43", 40},
        {"a frame 0 pixels wide", withFrame(7, {0, 0}), "JPEG error #32", 0},
        {"12-bit samples", withFrame(4, {12}), "JPEG error #15", 0},
        {"a frame larger than a raster may be", withFrame(5, {0xFF, 0xD0, 0xFF, 0xD0}), "Out of system resources", 0},
    };
    for (const Case& c : cases) {
        Object img("Pixmora.Image");
        paintRamp(img, 8, 8);
        // The same bytes go in once as a file and once as an array, and both ways must give the
        // same message.
        pixtest::writeFile(dir / "bad.jpg", c.data);
        EXPECT_EQ(pixtest::failure([&] { img.call("LoadJpg", {V(dir / "bad.jpg")}); }), c.message) << c.what;
        EXPECT_EQ(pixtest::failure([&] { img.call("SetJpg", {ole::makeByteArray(c.data)}); }), c.message) << c.what;
        // The raster painted before the failures is 8 wide and the source picture 40, so a partly
        // accepted load would show here.
        EXPECT_EQ(img.getInt("Width"), 8) << c.what;

        Object gdi("Pixmora.GDI");
        // Called without failure(), so an error raised by the GDI object would end the test.
        gdi.call("CreateFromFile", {V(dir / "bad.jpg")});
        EXPECT_EQ(gdi.getInt("Width"), c.gdiWidth) << c.what;
    }
}

TEST(ImageJpeg, ExifBlockKeptAcrossLoadAndSave) {
    PIXTEST_NEED_CORPUS("jpeg-exif");
    TempDir dir;
    const std::string photo = (kCorpus / "Canon_40D.jpg").string();
    Object img("Pixmora.Image");
    // The second argument asks for the EXIF block to be kept with the picture.
    img.call("LoadJpg", {V(photo), V(true)});
    img.put("Pixel", {V(0), V(0), V(0)});  // the picture changes; the header stays
    img.call("SaveJpg", {V(dir / "kept.jpg"), V(80)});
    EXPECT_EQ(pixtest::shellOutput("exiftool -s3 -Make -Model " + dir / "kept.jpg"), "Canon\nCanon EOS 40D\n");
    EXPECT_EQ(pixtest::shellOutput("djpeg -pnm " + dir / "kept.jpg" + " 2>&1 | head -c 2"), "P6");
    EXPECT_EQ(pixtest::shellOutput("identify -format '%w %h' " + dir / "kept.jpg"), "100 68");
    // The file is the kept header and then the encoder's stream after its
    // start-of-image marker: what GetJpg gives at that quality.
    const Bytes kept = readFile(dir / "kept.jpg"), stream = bytesOf(img.call("GetJpg", {V(80)})), original = readFile(photo);
    // Guards the unsigned subtraction below, which would wrap if the file were shorter than the
    // stream.
    ASSERT_GT(kept.size(), stream.size() - 2);
    // The 2 is the encoder's start-of-image marker, which the file does not repeat. With a file of
    // 3000 bytes and a stream of 2000, the header is 3000 - 1998 = 1002 bytes. It includes the
    // photo's own marker and must match the first bytes of the original.
    const std::size_t header = kept.size() - (stream.size() - 2);
    EXPECT_TRUE(std::equal(stream.begin() + 2, stream.end(), kept.begin() + static_cast<std::ptrdiff_t>(header)));
    EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(header), original.begin()));
    // GetJpg never carries it; a load without LoadExif drops it.
    EXPECT_FALSE(contains(bytesOf(img.call("GetJpg")), {'E', 'x', 'i', 'f', 0, 0}));
    // The same object still holds the block from the first load, so this load has to clear it and
    // not merely skip reading a new one.
    img.call("LoadJpg", {V(photo)});
    img.call("SaveJpg", {V(dir / "plain.jpg")});
    EXPECT_EQ(pixtest::shellOutput("exiftool -s3 -Make " + dir / "plain.jpg"), "");
    // A photo without EXIF keeps nothing.
    img.call("SaveJpg", {V(dir / "noexif.jpg")});
    // Asks for EXIF from a file that has none. The save after it must still write a picture, with
    // no EXIF signature in it.
    img.call("LoadJpg", {V(dir / "noexif.jpg"), V(true)});
    img.call("SaveJpg", {V(dir / "noexif2.jpg")});
    EXPECT_EQ(readFile(dir / "noexif2.jpg").size() > 0, true);
    EXPECT_FALSE(contains(readFile(dir / "noexif2.jpg"), {'E', 'x', 'i', 'f', 0, 0}));
}

TEST(ImageJpeg, LoadJpgInfo) {
    TempDir dir;
    Object img("Pixmora.Image");
    paintRamp(img, 64, 48);
    img.call("SaveJpg", {V(dir / "q75.jpg"), V(75)});
    // Re-encodes the picture as a progressive JPEG. For such a file LoadJpgInfo gives the quality
    // but leaves width and height unset.
    ASSERT_EQ(std::system(("djpeg " + dir / "q75.jpg" + " | cjpeg -progressive -quality 60 > " + dir / "p.jpg").c_str()), 0);

    struct Case { std::string file; bool size; int quality; };
    const Case cases[] = {{dir / "q75.jpg", true, 75}, {dir / "p.jpg", false, 60}};
    for (const auto& c : cases) {
        VARIANT w, h, q;
        // The variants start as VT_EMPTY, which is how the checks below tell a value that was not
        // written from a written one.
        VariantInit(&w), VariantInit(&h), VariantInit(&q);
        img.call("LoadJpgInfo", {V(c.file), byRef(w), byRef(h), byRef(q)});
        if (c.size) {
            ASSERT_EQ(w.vt, VT_I4);
            EXPECT_EQ(w.lVal, 64);
            EXPECT_EQ(h.lVal, 48);
        } else {
            EXPECT_EQ(w.vt, VT_EMPTY);
            EXPECT_EQ(h.vt, VT_EMPTY);
        }
        ASSERT_EQ(q.vt, VT_I4);
        // A JPEG stores quantization tables and not the quality number, so the value has to be
        // worked back from them and may differ a little.
        EXPECT_NEAR(q.lVal, c.quality, 2);
    }
    VARIANT w, h, q;
    VariantInit(&w), VariantInit(&h), VariantInit(&q);
    EXPECT_EQ(pixtest::failure([&] { img.call("LoadJpgInfo", {V(dir / "none.jpg"), byRef(w), byRef(h), byRef(q)}); }),
              "Cannot open file " + dir / "none.jpg");
}

TEST(ImageGif, TransparencyAndSignature) {
    TempDir dir;
    Object img("Pixmora.Image");
    paintBoxes(img, 40, 30);
    // 16777215 is 0xFFFFFF, the white around the boxes, given as the transparent colour.
    img.call("SaveGif", {V(dir / "t.gif"), V(16777215)});
    Bytes t = readFile(dir / "t.gif");
    // The signature takes 6 bytes and the screen descriptor 7, so a file with a picture must be
    // longer. The check also makes the 6-byte read below valid.
    ASSERT_GT(t.size(), 13u);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 6), "GIF89a");
    std::string text = pixtest::shellOutput("giftext " + dir / "t.gif");
    EXPECT_NE(text.find("Transparency on"), std::string::npos) << text;
    // White shows as transparent, the boxes as they are.
    EXPECT_EQ(pixtest::shellOutput("identify -format '%[fx:p{0,0}.a] %[fx:p{5,5}.a]' " + dir / "t.gif"), "0 1");

    img.call("SaveGif", {V(dir / "plain.gif")});
    Bytes plain = readFile(dir / "plain.gif");
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 6), "GIF87a");
    // 21 F9 opens a graphic control extension, the GIF89a block that carries transparency, so a
    // GIF87a file must not have it.
    EXPECT_FALSE(contains(plain, {0x21, 0xF9}));
    // Also shows that the colour given to the first SaveGif was not remembered: GetGif without an
    // argument still writes no transparency.
    EXPECT_EQ(bytesOf(img.call("GetGif")), plain);

    // The transparent colour survives a load and is written again by default.
    Object back("Pixmora.Image");
    back.call("LoadGif", {V(dir / "t.gif")});
    EXPECT_EQ(back.getInt("PixelFormat"), 0);
    EXPECT_EQ(back.getInt("Pixel", {V(5), V(5)}), rgb(255, 0, 0));
    // No colour is passed, so the GIF89a signature can only come from the transparent colour taken
    // over by LoadGif.
    Bytes again = bytesOf(back.call("GetGif"));
    EXPECT_EQ(std::string(again.begin(), again.begin() + 6), "GIF89a");
}

TEST(ImageGif, TwoColoursLoadAsOneBitAndBytesRoundTrip) {
    Object img("Pixmora.Image");
    paintBoxes(img, 20, 10);
    // Reduces the picture to two colours before encoding. GIF is lossless, so the pixels can be
    // compared exactly afterwards.
    img.put("Monochrome", {V(true)});
    V gif = img.call("GetGif");
    Object back("Pixmora.Image");
    back.call("SetGif", {gif});
    EXPECT_EQ(back.getInt("PixelFormat"), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(back.getInt("Pixel", {V(x), V(y)}), img.getInt("Pixel", {V(x), V(y)}));
    EXPECT_EQ(pixtest::failure([&] { back.call("SetGif", {ole::makeByteArray(Bytes(30, 'z'))}); }), "GIF image is not valid");
    // The rejected bytes must leave the earlier picture in place.
    EXPECT_EQ(back.getInt("Width"), 20);
}

TEST(ImageDib, RowsWithTheirPadding) {
    Object img("Pixmora.Image");
    img.put("Width", {V(10)});
    img.put("Height", {V(2)});
    img.put("PixelFormat", {V(6)});
    img.put("Pixel", {V(1), V(0), V(rgb(1, 2, 3))});
    Bytes dib = bytesOf(img.call("GetDIB"));
    // Ten pixels of three bytes make 30, padded to 32 because DIB rows end on a multiple of four;
    // two rows give 64.
    ASSERT_EQ(dib.size(), 64u);
    EXPECT_EQ(dib[3], 3);  // blue, green, red of pixel (1, 0) in the top row
    EXPECT_EQ(dib[4], 2);
    EXPECT_EQ(dib[5], 1);
    img.put("PixelFormat", {V(0)});
    // Format 0 takes four bytes a pixel here: 10 * 4 = 40 a row, which needs no padding, and two
    // rows give 80.
    EXPECT_EQ(bytesOf(img.call("GetDIB")).size(), 80u);
    // With a single row GetDIB fails with this message and does not return 40 bytes.
    img.put("Height", {V(1)});
    EXPECT_EQ(pixtest::failure([&] { img.call("GetDIB"); }), "Scan line index out of range");
}

TEST(ImageIcon, SmallLargeAndMissing) {
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // icon is asked for.
    std::ofstream(dir / "doc.txt") << "hello\n";
    for (bool large : {false, true}) {
        Object img("Pixmora.Image");
        // Set before the load because the icon is drawn over the brush colour, which then shows
        // through its transparent pixels.
        img.put("BrushColor", {V(rgb(10, 200, 30))});
        img.call("LoadFileIcon", {V(dir / "doc.txt"), V(large)});
        const int size = large ? 32 : 16;
        ASSERT_EQ(img.getInt("Width"), size);
        ASSERT_EQ(img.getInt("Height"), size);
        // Read directly as the reference, so the test does not depend on which icon the machine
        // has for text files.
        auto icon = shell::loadFileIcon(dir / "doc.txt", large);
        ASSERT_TRUE(icon);
        int drawn = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Four bytes a pixel, row by row from the top: with size 16, pixel (3, 1) starts
                // at (16 + 3) * 4 = 76.
                const std::uint8_t* p = &icon->rgba[(y * size + x) * 4];
                std::int32_t px = img.getInt("Pixel", {V(x), V(y)});
                // Only fully clear and fully opaque pixels are compared. Partly transparent ones
                // are blended with the brush colour, and their rounding is not pinned down.
                if (p[3] == 0) {
                    ASSERT_EQ(px, rgb(10, 200, 30)) << x << "," << y;
                } else if (p[3] == 255) {
                    ASSERT_EQ(px, rgb(p[0], p[1], p[2])) << x << "," << y;
                    ++drawn;
                }
            }
        // Without this a completely transparent icon would pass the loop.
        EXPECT_GT(drawn, 10);
    }
    Object img("Pixmora.Image");
    // A missing file is no error: the call succeeds and leaves a white raster of the small size,
    // 16 by 16.
    img.call("LoadFileIcon", {V(dir / "missing.txt")});
    EXPECT_EQ(img.getInt("Width"), 16);
    EXPECT_EQ(img.getInt("Pixel", {V(8), V(8)}), 0xFFFFFF);
}

}  // namespace

// A NUL inside a file name would name the shorter file before it: every file
// member refuses the name, and neither file is read or written.
TEST(ImageFiles, NamesWithANulInsideAreRefused) {
    TempDir dir;
    Object img("Pixmora.Image");
    paintRamp(img, 4, 4);
    img.call("SaveBitmap", {V(dir / "a.bmp")});
    const Bytes before = readFile(dir / "a.bmp");
    // The slash binds tighter than the plus, so the folder is joined first. The NUL is built as a
    // one-character string because a literal containing it would be cut off there.
    const std::string name = dir / "a.bmp" + std::string(1, '\0') + ".txt";
    // In the error text the NUL appears as a question mark.
    const std::string shown = dir / "a.bmp?.txt";
    const struct {
        const char* member;
        const char* message;
    } cases[] = {
        {"LoadBitmap", "Cannot open file "}, {"LoadGif", "Cannot open file "},   {"LoadJpg", "Cannot open file "},
        {"LoadTiff", "Cannot open file "},   {"LoadEps", "Cannot open file "},   {"SaveBitmap", "Cannot create file "},
        {"SaveGif", "Cannot create file "},  {"SaveJpg", "Cannot create file "}, {"SaveTiff", "Cannot create file "},
    };
    // The name is passed as a string_view because it carries its length; as a C string it would
    // end at the NUL and name a.bmp, which exists.
    for (const auto& c : cases)
        EXPECT_EQ(pixtest::failure([&] { img.call(c.member, {V(std::string_view(name))}); }), c.message + shown)
            << c.member;
    // The GDI object takes such a name as a file it cannot open: the empty image, no error.
    Object gdi("Pixmora.GDI");
    EXPECT_EQ(pixtest::failure([&] { gdi.call("CreateFromFile", {V(std::string_view(name))}); }), "(no error)");
    EXPECT_EQ(gdi.getInt("Width"), 0);
    EXPECT_EQ(readFile(dir / "a.bmp"), before);
    // Only a.bmp may be in the folder, so no save created a file under the full name either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Only regular files are read: a FIFO without a writer is not waited on and an
// endless device is not read until memory runs out; a folder is no file.
TEST(ImageFiles, OnlyRegularFilesAreRead) {
    TempDir dir;
    std::vector<std::string> targets = {dir / "fifo", dir.path().string()};
    ASSERT_EQ(::mkfifo(targets[0].c_str(), 0600), 0);
    // Creating a device node needs root and may be refused even then, so this target is added only
    // if mknod succeeds. On Linux, device 1, 5 is the endless source of zeros.
    if (::geteuid() == 0 && ::mknod((dir / "zero").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0)
        targets.push_back(dir / "zero");
    Object img("Pixmora.Image");
    Object gdi("Pixmora.GDI");
    for (const std::string& target : targets) {
        for (const char* member : {"LoadBitmap", "LoadGif", "LoadJpg", "LoadEps", "LoadJpgInfo"}) {
            std::string message = pixtest::failure([&] {
                // LoadJpgInfo writes through references, so its three variables live in the lambda
                // until the call has returned.
                VARIANT w, h, q;
                VariantInit(&w), VariantInit(&h), VariantInit(&q);
                if (std::string(member) == "LoadJpgInfo")
                    img.call(member, {V(target), byRef(w), byRef(h), byRef(q)});
                else
                    img.call(member, {V(target)});
            });
            EXPECT_EQ(message, "Cannot open file " + target) << member << " " << target;
        }
        // LoadTiff reports a file it cannot open by returning 0, not by raising an error as the
        // members above do.
        EXPECT_EQ(img.getInt("LoadTiff", {V(target)}), 0) << target;
        EXPECT_EQ(pixtest::failure([&] { gdi.call("CreateFromEPSFile", {V(target)}); }), "Cannot open file " + target);
        // Either outcome is accepted, an error or a normal return. What counts is that the call
        // comes back, since a blocking open of the FIFO would stop the test here.
        try {
            gdi.call("CreateFromFile", {V(target)});  // no picture, and no hang
        } catch (const pixtest::CallError&) {
        }
    }
}

// An empty picture cannot be a JPEG or TIFF file: the members say so, and the
// file that was there stays.
TEST(ImageFiles, EmptyPicturesSayNoImage) {
    TempDir dir;
    std::ofstream(dir / "keep") << "kept";
    // A picture with either side zero has no pixels, so 0 by 5 and 5 by 0 must be refused just
    // like 0 by 0.
    for (std::pair<int, int> size : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
        Object img("Pixmora.Image");
        img.put("Width", {V(size.first)});
        img.put("Height", {V(size.second)});
        for (const char* member : {"SaveJpg", "SaveTiff"})
            EXPECT_EQ(pixtest::failure([&] { img.call(member, {V(dir / "keep")}); }), "No image") << member;
        EXPECT_EQ(pixtest::failure([&] { img.call("GetJpg"); }), "No image");
    }
    // The file was a target of both save members for all three sizes, so a save that opened it
    // before checking the picture would have emptied it.
    EXPECT_EQ(readFile(dir / "keep"), Bytes({'k', 'e', 'p', 't'}));
}
