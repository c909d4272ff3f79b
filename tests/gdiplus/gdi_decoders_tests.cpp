// The GDI object's decoders against the files other programs write: TIFF
// alpha of both kinds, tiled TIFFs, 16-bit PNGs and icon files, checked
// pixel by pixel against ImageMagick and libtiff's tools. Fixtures are made
// in the test; the shared corpus is used where it is present.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GdiFixture.h"
#include "TestSupport.h"

using namespace gditest;
using pixtest::commandOutput;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The shell's "command -v" prints something only when it finds the tool, so empty output means it
// is absent and the caller skips.
bool have(const char* tool) { return !commandOutput(std::string("command -v ") + tool).empty(); }

// A file that cannot be opened gives an empty vector, not an error.
Bytes readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the whole file is on disk
// before anything reads it.
void writeFile(const std::string& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// True only for exit status 0. The redirection is appended to the text, so in a chain of commands
// it would silence just the last.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The picture as the GDI object shows it: drawn over white, 0x00BBGGRR per pixel.
struct Shown {
    int width = 0, height = 0;
    // Row by row from the top; left empty when the image has no width.
    std::vector<std::int32_t> pixels;
};

Shown shownOverWhite(Object& gdi) {
    Shown s{gdi.getInt("Width"), gdi.getInt("Height"), {}};
    // An empty image has nothing to draw. Two such results compare as equal, so callers check the
    // width before they compare pixels.
    if (s.width == 0) return s;
    Object img("Pixmora.Image");
    paint(img, s.width, s.height, 0xFFFFFF);
    gdi.call("Draw", {V(img.get())});
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) s.pixels.push_back(pixel(img, x, y));
    return s;
}

// Uses a fresh object for each file, so a failed load cannot show the picture of an earlier one.
Shown fileOverWhite(const std::string& file) {
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V(file)});
    return shownOverWhite(gdi);
}

// ImageMagick's rendering of the same file over white, 8 bits a sample.
Shown magickOverWhite(const std::string& file, int frame = 0) {
    Shown s;
    // The number in brackets picks one image of a file that holds several; the quotes keep the
    // shell from taking the brackets as a pattern.
    const std::string spec = "'" + file + "[" + std::to_string(frame) + "]'";
    std::istringstream size(commandOutput("identify -format '%w %h' " + spec, false));
    size >> s.width >> s.height;
    // od turns the raw samples into decimal text. Without -v it would replace repeated lines with
    // "*", which would end the reading loop early on any flat area, and without -An its offsets
    // would be read as samples.
    const std::string raw = commandOutput("convert " + spec + " -background white -alpha remove -alpha off -depth 8 rgb:- | od -An -v -tu1", false);
    std::istringstream in(raw);
    int r, g, b;
    while (in >> r >> g >> b) s.pixels.push_back(rgb(r, g, b));
    return s;
}

// The largest difference of one sample between two renderings; 999 when their sizes differ.
int largestDifference(const Shown& a, const Shown& b) {
    // 999 is above any real difference of two 8-bit samples, so a wrong size fails whatever
    // tolerance the caller uses.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 999;
    int worst = 0;
    // Compared sample by sample because packed colours mislead: 0x000100 and 0x0000FF are 1 apart
    // as numbers, but 255 apart in red.
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(((a.pixels[i] >> shift) & 0xFF) - ((b.pixels[i] >> shift) & 0xFF)));
    return worst;
}

fs::path corpus() { return fs::path(PIXMORA_CORPUS_DIR); }

}  // namespace

TEST(GdiTiffAlpha, TranslucentRedOverWhiteForBothKindsOfAlpha) {
    if (!have("convert")) GTEST_SKIP() << "no ImageMagick";
    TempDir dir("gdi-tiff-alpha");
    // Associated alpha stores colours already multiplied by alpha, unassociated stores them as
    // they are; read properly, both look the same over white.
    for (const char* kind : {"unassociated", "associated"}) {
        const std::string file = dir / (std::string(kind) + ".tif");
        ASSERT_TRUE(run("convert -size 3x2 'xc:rgba(255,0,0,0.5)' -define tiff:alpha=" + std::string(kind) + " '" +
                        file + "'"));
        const Shown s = fileOverWhite(file);
        // Stops here on an empty image, whose missing pixels would let the loops below pass
        // without checking anything.
        ASSERT_EQ(s.width, 3) << kind;
        for (std::int32_t p : s.pixels) EXPECT_NEAR(p & 0xFF, 0xFF, 1) << kind;
        // Half of white's 255 shows through where red has no green: 127.5, hence 0x80 give or take
        // 1. The red sample stays 255, since both colours have it full.
        for (std::int32_t p : s.pixels) EXPECT_NEAR((p >> 8) & 0xFF, 0x80, 1) << kind;
        EXPECT_LE(largestDifference(s, magickOverWhite(file)), 1) << kind;
    }
}

TEST(GdiTiffAlpha, OwnTiffKeepsTranslucentColoursOverRoundTrips) {
    if (!have("convert")) GTEST_SKIP() << "no ImageMagick";
    TempDir dir("gdi-tiff-trip");
    // Colours and alphas where a multiplied-in alpha would lose or change bits.
    ASSERT_TRUE(run("convert -size 1x1 'xc:rgba(255,0,0,0.5)' 'xc:rgba(101,203,7,0.2)' 'xc:rgba(9,250,128,0.04)' "
                    "'xc:rgba(200,100,50,1)' +append '" + (dir / "start.png") + "'"));
    Object gdi("Pixmora.GDI");
    gdi.call("CreateFromFile", {V(dir / "start.png")});
    const Shown start = shownOverWhite(gdi);
    ASSERT_EQ(start.width, 4);
    // Three trips, so that a small loss in each would add up. At alpha 0.04, about 10 of 255, a
    // red of 9 multiplied in becomes 0.35 and rounds to 0, which no later division could restore.
    for (int trip = 0; trip < 3; ++trip) {
        auto stream = ole::createMemoryStream();
        gdi.call("SaveToStream", {streamArg(stream), V("image/tiff")});
        // Saving leaves the position behind the last byte written; reading has to start at the
        // front.
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        gdi.call("CreateFromStream", {streamArg(stream)});
    }
    EXPECT_EQ(largestDifference(shownOverWhite(gdi), start), 0);
}

TEST(GdiTiffAlpha, CorpusAlphaFilesAgreeWithLibtiffAndImageMagick) {
    if (!fs::exists(corpus() / "tiff") || !have("tiff2rgba") || !have("convert")) GTEST_SKIP() << "no corpus or tools";
    TempDir dir("gdi-tiff-corpus");
    for (const char* name : {"32bpp-None.tiff", "minisblack-2c-8b-alpha.tiff"}) {
        const std::string file = (corpus() / "tiff" / name).string();
        const Shown ours = fileOverWhite(file);
        ASSERT_GT(ours.width, 0) << name;
        // libtiff's own reading of the file, written again as associated RGBA.
        ASSERT_TRUE(run("tiff2rgba '" + file + "' '" + (dir / "rgba.tif") + "'"));
        // Multiplying by alpha rounds each sample, hence the tolerance of 1. The tiffcp copy below
        // keeps the samples as stored and so must match exactly.
        EXPECT_LE(largestDifference(ours, fileOverWhite(dir / "rgba.tif")), 1) << name;
        ASSERT_TRUE(run("tiffcp -c none '" + file + "' '" + (dir / "copy.tif") + "'"));
        EXPECT_LE(largestDifference(ours, fileOverWhite(dir / "copy.tif")), 0) << name;
        // ImageMagick reads the separate planes of grey and alpha without the alpha.
        if (std::string(name) == "32bpp-None.tiff") {
            EXPECT_LE(largestDifference(ours, magickOverWhite(file)), 1) << name;
        }
    }
}

TEST(GdiTiffLayout, EveryTiledAndStrippedLayoutReads) {
    if (!have("tiffcp") || !have("convert")) GTEST_SKIP() << "no tools";
    TempDir dir("gdi-tiff-tiles");
    // A picture that is not a whole number of tiles, with detail everywhere.
    const std::string base = dir / "base.tif";
    // 53 is three tiles of 16 and 5 over, 37 is two and 5 over, so the right and bottom tiles are
    // only partly used. A tile of 64 is larger than the whole picture.
    ASSERT_TRUE(run("convert -size 53x37 gradient:red-blue -fill lime -draw 'circle 20,18 30,18' -depth 8 '" + base + "'"));
    // The reference is this decoder's own reading of the base file: the test compares layouts with
    // one another, and not colours with another program.
    const Shown want = fileOverWhite(base);
    ASSERT_EQ(want.width, 53);
    struct Layout {
        // Options of tiffcp: -t with -w and -l asks for tiles of that size, -s with -r for strips
        // of that many rows, and "-p separate" for one plane per sample.
        const char* options;
    } layouts[] = {{"-t -w 16 -l 16"}, {"-t -w 32 -l 16"}, {"-t -w 16 -l 16 -c lzw"}, {"-t -w 64 -l 64 -c zip"},
                   {"-t -w 16 -l 16 -p separate"}, {"-s -r 1"}, {"-s -r 5 -c packbits"}, {"-s -r 7 -p separate"}};
    for (const Layout& l : layouts) {
        const std::string file = dir / "layout.tif";
        // Removed first, so the file of the layout before cannot stand in for one that was not
        // written.
        fs::remove(file);
        ASSERT_TRUE(run("tiffcp " + std::string(l.options) + " '" + base + "' '" + file + "'")) << l.options;
        EXPECT_EQ(largestDifference(fileOverWhite(file), want), 0) << l.options;
        // The same bytes through a stream.
        const Bytes bytes = readFile(file);
        auto stream = ole::createMemoryStream(bytes.data(), bytes.size());
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromStream", {streamArg(stream)});
        EXPECT_EQ(largestDifference(shownOverWhite(gdi), want), 0) << l.options << " (stream)";
    }
}

TEST(GdiPng16, SixteenBitSamplesScaleWithoutGamma) {
    if (!have("convert")) GTEST_SKIP() << "no ImageMagick";
    TempDir dir("gdi-png16");
    // 16-bit samples just either side of the halves between 8-bit steps.
    writeFile(dir / "in.ppm", [] {
        // An 8-bit step is 257 of these units, and the nearest step must win: 128/257 is 0.498 and
        // gives 0, 129/257 is 0.502 and gives 1. Keeping only the high byte would turn 129 into 0
        // and 386 into 1 instead of 2.
        const std::string text = "P3 4 1 65535\n32896 16448 51400  128 129 385  65535 0 386  32767 32768 257\n";
        return Bytes(text.begin(), text.end());
    }());
    // Leaving out the extra chunks keeps any gamma note out of the file, and PNG48 forces three
    // samples of 16 bits even where fewer would do.
    ASSERT_TRUE(run("convert '" + (dir / "in.ppm") + "' -define png:exclude-chunks=all -depth 16 'PNG48:" +
                    (dir / "out.png") + "'"));
    const Shown s = fileOverWhite(dir / "out.png");
    ASSERT_EQ(s.width, 4);
    EXPECT_EQ(s.pixels[0], rgb(128, 64, 200));
    EXPECT_EQ(s.pixels[1], rgb(0, 1, 1));
    EXPECT_EQ(s.pixels[2], rgb(255, 0, 2));
    EXPECT_EQ(s.pixels[3], rgb(127, 128, 1));
}

TEST(GdiPng16, CorpusReferencesAgreeWithImageMagick) {
    if (!fs::exists(corpus() / "bmp" / "reference") || !have("convert")) GTEST_SKIP() << "no corpus or ImageMagick";
    // The three at 16 bits a sample, and one of each other kind: palette with
    // transparency, grey palette, 1 bit, RGB, RGBA.
    for (const char* name : {"rgb32-7187.png", "rgba32-61754.png", "rgba32-81284.png", "pal8rletrns.png",
                             "pal4gs.png", "pal1p1.png", "rgb24.png", "rgba32.png"}) {
        const std::string file = (corpus() / "bmp" / "reference" / name).string();
        const Shown ours = fileOverWhite(file);
        ASSERT_GT(ours.width, 0) << name;
        // Blending with white may round differently in the two programs, so 1 is allowed.
        EXPECT_LE(largestDifference(ours, magickOverWhite(file)), 1) << name;
    }
}

TEST(GdiIcon, IconFilesGiveTheirLargestEntry) {
    if (!have("convert")) GTEST_SKIP() << "no ImageMagick";
    TempDir dir("gdi-ico");
    // In the first case the largest entry, 48, stands between 16 and 32, so taking simply the
    // first or the last entry fails. In the transparent case the yellow bar covers x 0 to 7 only,
    // so the centre at 16 shows the white canvas.
    struct Case {
        const char* what;
        std::string make;  // ImageMagick arguments before the output
        int size;
        std::int32_t centre;  // over white
    } cases[] = {
        {"BMP entries", "-size 16x16 xc:red -size 48x48 xc:blue -size 32x32 xc:lime", 48, rgb(0, 0, 255)},
        {"a PNG entry", "-size 16x16 xc:red -size 256x256 xc:blue", 256, rgb(0, 0, 255)},
        {"translucent", "-size 24x24 'xc:rgba(255,0,0,0.5)'", 24, rgb(255, 128, 128)},
        {"transparent", "-size 32x32 xc:none -fill yellow -draw 'rectangle 0,0 7,31'", 32, rgb(255, 255, 255)},
        {"few colours", "-size 16x16 xc:red -size 32x32 xc:blue -colors 2 -type palette", 32, rgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const std::string file = dir / "icon.ico";
        fs::remove(file);
        ASSERT_TRUE(run("convert " + c.make + " '" + file + "'")) << c.what;
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromFile", {V(file)});
        ASSERT_EQ(gdi.getInt("Width"), c.size) << c.what;
        ASSERT_EQ(gdi.getInt("Height"), c.size) << c.what;
        Object img("Pixmora.Image");
        paint(img, c.size, c.size, 0xFFFFFF);
        gdi.call("Draw", {V(img.get())});
        const std::int32_t centre = pixel(img, c.size / 2, c.size / 2);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((centre >> shift) & 0xFF, (c.centre >> shift) & 0xFF, 1) << c.what;
        if (c.size > 64) continue;  // reading every pixel back through dispatch would take long
        const Shown s = shownOverWhite(gdi);
        // Every pixel as ImageMagick shows the same entry (its frames are the entries).
        int frame = 0, best = 0;
        // One width per line, in the order of the entries. The loop keeps the index of the widest,
        // and the first of equals, as the frame ImageMagick is to render.
        std::istringstream widths(commandOutput("identify -format '%w\\n' '" + file + "'", false));
        for (int i = 0, w; widths >> w; ++i)
            if (w > best) best = w, frame = i;
        const Shown theirs = magickOverWhite(file, frame);
        EXPECT_LE(largestDifference(s, theirs), 1) << c.what;
    }
}

TEST(GdiIcon, DamagedIconFilesGiveTheEmptyImage) {
    TempDir dir("gdi-ico-bad");
    // Header of one entry, then lies about where and how big it is.
    Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xFF, 0xFF, 0xFF, 0x7F, 22, 0, 0, 0};
    const Bytes headerOnly(ico.begin(), ico.begin() + 6);
    // Claims 65535 entries and ends before the first.
    Bytes manyEntries = {0, 0, 1, 0, 0xFF, 0xFF};
    Bytes hugeDib = ico;
    // Lowers the size in the entry to 40, which the bytes added below really supply. The entry
    // then agrees with the file, and only the bitmap header inside it lies.
    hugeDib[14] = 40, hugeDib[15] = 0, hugeDib[16] = 0, hugeDib[17] = 0;
    // A header of 40 bytes giving 0x7FFFFFFF for both width and height at 32 bits a pixel; a byte
    // count worked out from these overflows 64-bit arithmetic.
    const std::uint8_t dib[] = {40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 32, 0};
    hugeDib.reserve(hugeDib.size() + sizeof dib + 24);
    hugeDib.insert(hugeDib.end(), std::begin(dib), std::end(dib));
    // Zeros for the remaining 24 of the header's 40 bytes; no pixels follow.
    hugeDib.resize(hugeDib.size() + 24);
    for (const Bytes& b : {ico, headerOnly, manyEntries, hugeDib}) {
        writeFile(dir / "bad.ico", b);
        Object gdi("Pixmora.GDI");
        gdi.call("CreateFromFile", {V(dir / "bad.ico")});
        // Reading the width must give 0 and not fail: damaged data leaves the empty image, not an
        // object without one.
        EXPECT_EQ(gdi.getInt("Width"), 0);
    }
}
