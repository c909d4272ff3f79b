// The GDI object's files and streams: every encoder by MIME type checked by
// ImageMagick, JPEG quality, stream results, decoding of real files, EPS
// previews and file icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GdiFixture.h"
#include "TestSupport.h"

using namespace gditest;
using pixtest::commandOutput;
using pixtest::failure;
using pixtest::TempDir;
namespace fs = std::filesystem;

using pixtest::readFile;
using pixtest::writeFile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The answer is empty when the shell finds no ImageMagick on the path. Tests ask this first and
// then leave out or skip only the checks that need it, so the rest still runs on a machine without
// it.
bool haveIdentify() { return !commandOutput("command -v identify").empty(); }

// A 16 x 12 picture: red left half, blue right half, a green pixel at (3, 2).
void makePicture(Object& gdi) {
    // The picture is built in a local Image and handed over by CreateFromImage. The callers go on
    // using the GDI object after this Image has gone out of scope.
    Object img("Pixmora.Image");
    paint(img, 16, 12, rgb(255, 0, 0));
    img.put("BrushColor", {V(rgb(0, 0, 255))});
    // The outline takes the pen colour, so the pen must match the brush or the blue half would get
    // an edge of another colour.
    img.put("PenColor", {V(rgb(0, 0, 255))});
    img.call("Rectangle", {V(8), V(0), V(16), V(12)});
    // Set after the rectangle, in the red half. With only three colours the picture also fits a
    // GIF palette without loss.
    img.put("Pixel", {V(3), V(2), V(rgb(0, 255, 0))});
    gdi.call("CreateFromImage", {V(img.get())});
}

// The colours read back from a saved file at a few places.
std::vector<std::int32_t> probe(Object& gdi) {
    Object img("Pixmora.Image");
    // Black is none of the three expected colours, so a Draw that did nothing cannot pass for a
    // picture read back.
    paint(img, gdi.getInt("Width"), gdi.getInt("Height"), 0);
    gdi.call("Draw", {V(img.get())});
    // The order is red, blue, green, and callers index into it. The picture must be at least 15 x
    // 11 for all three places to lie inside it.
    return {pixel(img, 1, 1), pixel(img, 14, 10), pixel(img, 3, 2)};
}

// Compares channel by channel, so a large error in one is not hidden by the others. With tolerance
// 40, 0x0000FF and 0x0A05F5 are near (differences 10, 5 and 10), while 0x0000FF and 0x320000 are
// not.
bool near(std::int32_t a, std::int32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

TEST(GdiSave, EveryEncoderWritesAFileItsPeerReadsAndWeReadBack) {
    struct Case {
        const char* mime;
        const char* magick;
        int tolerance;  // lossless forms give the colours back exactly
    };
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    makePicture(gdi);
    // The second string serves twice: as the file's extension and as the format name that identify
    // must print.
    for (const Case& c : {Case{"image/bmp", "BMP3", 0}, Case{"image/png", "PNG", 0}, Case{"image/tiff", "TIFF", 0},
                          Case{"image/gif", "GIF", 0}, Case{"image/jpeg", "JPEG", 40}}) {
        const std::string file = dir / (std::string("out.") + c.magick);
        gdi.call("SaveToFile", {V(file), V(c.mime)});
        ASSERT_TRUE(fs::exists(file)) << c.mime;
        if (haveIdentify()) {
            EXPECT_EQ(commandOutput("identify -format '%m %w %h' '" + file + "'"), std::string(c.magick) + " 16 12");
        }
        // A fresh object, so the size and colours can only come from the file.
        Object back("Pixmora.GDI");
        back.call("CreateFromFile", {V(file)});
        ASSERT_EQ(back.getInt("Width"), 16) << c.mime;
        ASSERT_EQ(back.getInt("Height"), 12) << c.mime;
        const auto seen = probe(back);
        const std::int32_t want[] = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(0, 255, 0)};
        // Only the two flat halves are compared here. The lone green pixel is left to the lossless
        // forms below, because JPEG smears a single pixel into its neighbours.
        for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(near(seen[i], want[i], c.tolerance)) << c.mime << " " << i;
        if (c.tolerance == 0) {
            EXPECT_EQ(seen[2], want[2]) << c.mime;
        }
    }
}

TEST(GdiSave, UnknownOrMiscasedMimeTypesWriteNothingAndSucceed) {
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    gdi.call("Create", {V(4), V(4)});
    // The type must match exactly: another case, a trailing space, an unsupported type and an
    // empty one are all passed over without an error. The passes share one file name, so a file
    // left by any of them would show.
    for (const char* mime : {"IMAGE/PNG", "image/png ", "image/x-icon", ""}) {
        gdi.call("SaveToFile", {V(dir / "x"), V(mime)});
        EXPECT_FALSE(fs::exists(dir / "x")) << mime;
    }
    gdi.call("SaveToFile", {V(dir / "default")});  // JPEG unless told otherwise
    // A JPEG file begins with the byte 0xFF. An empty file would make at() throw and fail the
    // test.
    EXPECT_EQ(readFile(dir / "default").at(0), 0xFF);
}

TEST(GdiSave, RefusedSavesKeepTheFileBeforeAndReportNothing) {
    TempDir dir("gdi");
    writeFile(dir / "old.png", {1, 2, 3});
    Object gdi("Pixmora.GDI");
    // The failed load leaves an object with no picture, so the save that follows has nothing to
    // write and must not truncate the old file first.
    gdi.call("CreateFromFile", {V(dir / "missing.png")});  // the empty image
    gdi.call("SaveToFile", {V(dir / "old.png"), V("image/png")});
    EXPECT_EQ(readFile(dir / "old.png"), (Bytes{1, 2, 3}));
    // From here there is a real image, so what stops the next two saves is the folder or the
    // quality and not the lack of a picture.
    gdi.call("Create", {V(2), V(2)});
    gdi.call("SaveToFile", {V(dir / "no-such-folder/x.png"), V("image/png")});
    gdi.call("SaveJpgToFile", {V(dir / "q.jpg"), V(101)});  // a quality the encoder refuses
    EXPECT_FALSE(fs::exists(dir / "q.jpg"));
}

TEST(GdiSave, JpegQualityDefaultsForNegativeValues) {
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    makePicture(gdi);
    gdi.call("SaveJpgToFile", {V(dir / "plain.jpg")});
    gdi.call("SaveJpgToFile", {V(dir / "minus.jpg"), V(-5)});
    gdi.call("SaveJpgToFile", {V(dir / "q90.jpg"), V(90)});
    gdi.call("SaveJpgToFile", {V(dir / "q0.jpg"), V(0)});
    // Equal byte for byte: a negative quality and a missing one must both end in the same default.
    // The comparison with quality 90 shows that the argument does reach the encoder.
    EXPECT_EQ(readFile(dir / "plain.jpg"), readFile(dir / "minus.jpg"));
    EXPECT_NE(readFile(dir / "plain.jpg"), readFile(dir / "q90.jpg"));
    // Skipped only after the byte comparisons, which need no outside program.
    if (!haveIdentify()) GTEST_SKIP() << "no ImageMagick";
    EXPECT_EQ(commandOutput("identify -format %Q " + (dir / "plain.jpg")), "75");
    EXPECT_EQ(commandOutput("identify -format %Q " + (dir / "q90.jpg")), "90");
    // 0 is a quality in its own right, not a request for the default; the test asks only that the
    // result is still a JPEG.
    EXPECT_EQ(commandOutput("identify -format %m " + (dir / "q0.jpg")), "JPEG");
}

TEST(GdiStream, JpegToStreamCountsTheBytesItAdds) {
    Object gdi("Pixmora.GDI");
    makePicture(gdi);
    auto stream = ole::createMemoryStream();
    const std::int32_t first = gdi.getInt("SaveJpgToStream", {streamArg(stream)});
    EXPECT_GT(first, 100);
    EXPECT_EQ(streamSize(stream.get()), std::uint64_t(first));
    // The stream now stands at its end; the next save appends.
    const std::int32_t second = gdi.getInt("SaveJpgToStream", {streamArg(stream), V(30)});
    EXPECT_GT(second, 100);
    // Each call returns what it added, not the total: saves of 700 and 500 bytes must leave a
    // stream of 1200.
    EXPECT_EQ(streamSize(stream.get()), std::uint64_t(first) + std::uint64_t(second));

    // What was written is a picture a new object reads back from the stream.
    std::uint64_t ignored;
    // Both saves left the position at the end, so the stream is rewound before it is read as a
    // picture.
    stream->Seek(0, STREAM_SEEK_SET, &ignored);
    Object back("Pixmora.GDI");
    back.call("CreateFromStream", {streamArg(stream)});
    EXPECT_EQ(back.getInt("Width"), 16);
}

TEST(GdiStream, SaveToStreamWritesTheFormatAndReturnsZero) {
    Object gdi("Pixmora.GDI");
    makePicture(gdi);
    auto stream = ole::createMemoryStream();
    // Unlike SaveJpgToStream, this call does not return the number of bytes written.
    EXPECT_EQ(gdi.getInt("SaveToStream", {streamArg(stream), V("image/png")}), 0);
    const Bytes png = ole::readAllBytes(stream.get());
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    std::uint64_t ignored;
    stream->Seek(0, STREAM_SEEK_SET, &ignored);
    Object back("Pixmora.GDI");
    back.call("CreateFromStream", {streamArg(stream)});
    // PNG is lossless, so the three colours are compared exactly.
    EXPECT_EQ(probe(back), (std::vector<std::int32_t>{rgb(255, 0, 0), rgb(0, 0, 255), rgb(0, 255, 0)}));
}

TEST(GdiStream, ArgumentsWithoutAStreamFailOrGiveNothing) {
    Object gdi("Pixmora.GDI");
    gdi.call("Create", {V(4), V(4)});
    // An object that is alive but does not offer the stream interface, as opposed to the null
    // pointer further down.
    Object notAStream("Pixmora.Image");
    IUnknown* unknown = notAStream.get();
    EXPECT_EQ(failure([&] { gdi.call("CreateFromStream", {V(unknown)}); }), "Interface not supported");
    EXPECT_EQ(failure([&] { gdi.call("SaveToStream", {V(unknown), V("image/png")}); }), "Interface not supported");
    // A refused argument leaves the 4 x 4 image alone, while a null stream is accepted and
    // replaces it with the empty image.
    EXPECT_EQ(gdi.getInt("Width"), 4);
    gdi.call("CreateFromStream", {V(static_cast<IUnknown*>(nullptr))});
    EXPECT_EQ(gdi.getInt("Width"), 0);
    // Bytes that are no picture give the empty image too.
    const Bytes junk(100, 0x42);
    auto stream = ole::createMemoryStream(junk.data(), junk.size());
    gdi.call("CreateFromStream", {streamArg(stream)});
    EXPECT_EQ(gdi.getInt("Width"), 0);
}

TEST(GdiFile, MissingDamagedAndRealFiles) {
    Object gdi("Pixmora.GDI");
    // Whatever cannot be read as a picture file gives the empty image and no error.
    TempDir dir("gdi-unreadable");
    fs::create_directory(dir / "folder.png");
    // It begins like a PNG but may not be opened. Where the tests run with rights that override
    // the permissions, four bytes still make no picture.
    writeFile(dir / "locked.png", {0x89, 'P', 'N', 'G'});
    fs::permissions(dir / "locked.png", fs::perms::none);
    for (const std::string& name : {std::string("/no/such/file.jpg"), dir.path().string(), dir / "folder.png",
                                   std::string("/dev/null"), dir / "locked.png", std::string(""),
                                   std::string("a\0b", 3)}) {
        // Loaded afresh on each pass, so a width of 0 shows that this very call emptied the
        // object.
        makePicture(gdi);
        EXPECT_EQ(failure([&] { gdi.call("CreateFromFile", {V(name)}); }), "(no error)") << name;
        EXPECT_EQ(gdi.getInt("Width"), 0) << name;
        EXPECT_EQ(gdi.getInt("Height"), 0) << name;
    }
    PIXTEST_NEED_CORPUS("jpeg-exif");
    if (!haveIdentify()) GTEST_SKIP() << "no ImageMagick";
    const fs::path corpus = pixtest::corpusDir();
    for (const auto& entry : fs::directory_iterator(corpus / "jpeg-exif")) {
        if (entry.path().extension() != ".jpg") continue;
        const std::string file = entry.path().string();
        gdi.call("CreateFromFile", {V(file)});  // never fails, damaged or not
        // Files named as damaged only have to load without an error; their size is not compared,
        // since two decoders may differ on them.
        if (entry.path().filename().string().rfind("invalid", 0) == 0 || file.find("corrupted") != std::string::npos)
            continue;
        EXPECT_EQ(std::to_string(gdi.getInt("Width")) + " " + std::to_string(gdi.getInt("Height")),
                  commandOutput("identify -format '%w %h' '" + file + "'", false))
            << file;
    }
}

TEST(GdiFile, CutAndDamagedFilesOfEveryFormGiveAPictureOrTheEmptyImage) {
    Object gdi("Pixmora.GDI");
    makePicture(gdi);
    for (const char* mime : {"image/bmp", "image/png", "image/tiff", "image/gif", "image/jpeg"}) {
        auto stream = ole::createMemoryStream();
        gdi.call("SaveToStream", {streamArg(stream), V(mime)});
        const Bytes whole = ole::readAllBytes(stream.get());
        // The cuts fall inside the signature, inside the headers, in the middle of the data and
        // one byte before the end.
        for (std::size_t keep : {std::size_t(4), std::size_t(20), whole.size() / 3, whole.size() - 1}) {
            for (bool damage : {false, true}) {
                Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
                if (damage)  // sizes, offsets and counts made huge
                    for (std::size_t i = 8; i < bytes.size(); i += 7) bytes[i] = 0xFF;
                auto cut = ole::createMemoryStream(bytes.data(), bytes.size());
                Object back("Pixmora.GDI");
                back.call("CreateFromStream", {streamArg(cut)});
                const std::int32_t w = back.getInt("Width");
                // A cut file may lose its picture but not report a wrong width. Once damaged, the
                // width field itself may have been overwritten, so any value is accepted.
                EXPECT_TRUE(w == 0 || w == 16 || damage) << mime << " " << keep;
                // Whatever was loaded, the empty image included, must also go through an encoder
                // without an error.
                back.call("SaveToStream", {streamArg(ole::createMemoryStream()), V("image/png")});
            }
        }
    }
}

// An EPS file with the binary header: the preview at `offset`, `length` bytes long.
Bytes epsFile(const Bytes& preview, std::uint32_t offset, std::uint32_t length) {
    Bytes file(28, 0);
    const std::uint8_t signature[] = {0xC5, 0xD0, 0xD3, 0xC6};
    std::copy(std::begin(signature), std::end(signature), file.begin());
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: an offset of 64 is stored as 40 00 00 00 in hexadecimal.
        file[20 + i] = std::uint8_t(offset >> (8 * i));
        file[24 + i] = std::uint8_t(length >> (8 * i));
    }
    const std::string postscript = "%!PS-Adobe-3.0 EPSF-3.0\n";
    file.insert(file.end(), postscript.begin(), postscript.end());
    // Header and PostScript take 28 + 24 = 52 bytes, so an offset of 64 adds 12 zeros and the
    // preview starts exactly there. The max keeps an offset below 52 from cutting off what is
    // already written.
    if (offset < 4096) file.resize(std::max<std::size_t>(file.size(), offset));  // a lying header stays small
    file.insert(file.end(), preview.begin(), preview.end());
    return file;
}

TEST(GdiEps, ThePreviewBecomesTheImage) {
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    makePicture(gdi);
    auto stream = ole::createMemoryStream();
    gdi.call("SaveToStream", {streamArg(stream), V("image/tiff")});
    const Bytes tiff = ole::readAllBytes(stream.get());
    writeFile(dir / "good.eps", epsFile(tiff, 64, std::uint32_t(tiff.size())));
    Object eps("Pixmora.GDI");
    // The result is the preview's length in bytes as the header gives it.
    EXPECT_EQ(eps.getInt("CreateFromEPSFile", {V(dir / "good.eps")}), std::int32_t(tiff.size()));
    EXPECT_EQ(eps.getInt("Width"), 16);
    EXPECT_EQ(probe(eps)[2], rgb(0, 255, 0));

    // Without a preview nothing changes.
    eps.call("Create", {V(3), V(3)});
    // Three ways to have no preview: an offset of 0 despite a length, a length of 0, and a file
    // that ends before the header does. Each returns 0 and raises no error.
    writeFile(dir / "none.eps", epsFile(tiff, 0, std::uint32_t(tiff.size())));
    EXPECT_EQ(eps.getInt("CreateFromEPSFile", {V(dir / "none.eps")}), 0);
    writeFile(dir / "empty.eps", epsFile({}, 64, 0));
    EXPECT_EQ(eps.getInt("CreateFromEPSFile", {V(dir / "empty.eps")}), 0);
    writeFile(dir / "short.eps", {0xC5, 0xD0});
    EXPECT_EQ(eps.getInt("CreateFromEPSFile", {V(dir / "short.eps")}), 0);
    EXPECT_EQ(eps.getInt("Width"), 3);
}

TEST(GdiEps, BadFilesFailWithTheirMessages) {
    TempDir dir("gdi");
    Object gdi("Pixmora.GDI");
    EXPECT_EQ(failure([&] { gdi.call("CreateFromEPSFile", {V(dir / "missing.eps")}); }),
              "Cannot open file " + (dir / "missing.eps"));
    // A header claiming more than the file holds, even far more than memory.
    writeFile(dir / "cut.eps", epsFile(Bytes(10, 1), 64, 100));
    EXPECT_EQ(failure([&] { gdi.call("CreateFromEPSFile", {V(dir / "cut.eps")}); }), "Stream read error");
    // The sum of these two does not fit in 32 bits. The file itself has only 62 bytes, as such an
    // offset gets no padding.
    writeFile(dir / "huge.eps", epsFile(Bytes(10, 1), 0xFFFFFF00u, 0xFFFFFFF0u));
    EXPECT_EQ(failure([&] { gdi.call("CreateFromEPSFile", {V(dir / "huge.eps")}); }), "Stream read error");
    // A preview that is no picture gives the empty image and its length.
    writeFile(dir / "junk.eps", epsFile(Bytes(10, 1), 64, 10));
    // The length is returned even though decoding failed, so a result above 0 does not mean there
    // is a picture.
    EXPECT_EQ(gdi.getInt("CreateFromEPSFile", {V(dir / "junk.eps")}), 10);
    EXPECT_EQ(gdi.getInt("Width"), 0);
}

TEST(GdiIcon, TheShellIconOfAFileAtTwoSizes) {
    TempDir dir("gdi");
    writeFile(dir / "notes.txt", {'h', 'i'});
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFileIcon", {V(dir / "missing.txt")});
    EXPECT_EQ(gdi.getInt("Width"), 0);
    gdi.call("CreateFromFileIcon", {V(dir / "notes.txt")});
    // Kept before the next call replaces the image. A width of 0 for a file that exists is taken
    // to mean the machine has no icons to offer, and the test is skipped.
    const std::int32_t small = gdi.getInt("Width");
    if (small == 0) GTEST_SKIP() << "no icon theme";
    // The second argument asks for the large icon; without it the small one is given.
    gdi.call("CreateFromFileIcon", {V(dir / "notes.txt"), V(true)});
    EXPECT_EQ(small, 16);
    EXPECT_EQ(gdi.getInt("Width"), 32);
}

}  // namespace
