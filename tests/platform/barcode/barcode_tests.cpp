/*
 * Checks barcode encoding and drawing from element lists and code values up to a rendered symbol
 * that the zbarimg program reads back. For that round trip scan() sets up a TBarcode, paints the
 * polygons from its draw callback into a gray buffer, saves this as a PGM file and returns the
 * scanner's text. The remaining tests compare numbers directly and start no other program.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "platform/barcode/TBarcode.h"
#include "platform/ole/Error.h"
#include "TestSupport.h"

using barcode::Symbology;
using barcode::TBarcode;

namespace {

// Adds bars and spaces alike, which gives the symbol's width in modules before moduleWidth scales
// it.
int modules(const std::vector<barcode::Element>& els) {
    return std::accumulate(els.begin(), els.end(), 0, [](int s, const barcode::Element& e) { return s + e.modules; });
}

// Renders a symbol at angle 0 into a gray picture with a white margin and asks zbarimg to read it.
std::string scan(Symbology sym, const std::string& text, int moduleWidth) {
    TBarcode bc;
    bc.symbology = sym;
    bc.text = text;
    bc.moduleWidth = moduleWidth;
    bc.height = 60;
    const int margin = 20;
    bc.left = margin;
    bc.top = margin;
    // The extra row is needed because the fill below includes its last row: a height of 60 from
    // row 20 reaches row 80.
    int w = bc.width() + 2 * margin, h = bc.height + 2 * margin + 1;
    std::vector<unsigned char> gray(static_cast<size_t>(w) * h, 255);
    bc.draw([&](const std::array<barcode::Corner, 4>& c, bool bar) {
        // Valid at angle 0 only, where corner 1 lies below corner 0 and corner 3 to its right.
        for (int y = c[0].y; y <= c[1].y; ++y)
            for (int x = c[0].x; x <= c[3].x; ++x) gray[static_cast<size_t>(y) * w + x] = bar ? 0 : 255;
    });
    // The process id keeps test processes running side by side from overwriting each other's
    // picture.
    std::string path = std::string(PIXMORA_BINARY_DIR) + "/tests/barcode-" + std::to_string(::getpid()) + ".pgm";
    {
        // The enclosing block closes the stream, so the data is on file before zbarimg opens it.
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(gray.data()), static_cast<std::streamsize>(gray.size()));
    }
    std::string result = pixtest::commandOutput("zbarimg --quiet --raw '" + path + "'", false);
    std::remove(path.c_str());
    return result;
}

}  // namespace

TEST(Barcode, Ean13LayoutAndMessages) {
    auto els = barcode::ean13Elements(" 4006381333931 ");
    // Guards and digits add up to 3 + 42 + 5 + 42 + 3; the blanks around the number do not count.
    EXPECT_EQ(modules(els), 95);
    EXPECT_TRUE(els.front().bar);
    EXPECT_EQ(els.front().modules, 1);  // start guard bar
    EXPECT_EQ(pixtest::errorOf([] { barcode::ean13Elements("12A"); }), "Barcode must be numeric");
    EXPECT_EQ(pixtest::errorOf([] { barcode::ean13Elements("12345678901234"); }).rfind("Invalid Text len (EAN13)", 0), 0u);
    EXPECT_EQ(pixtest::errorOf([] { barcode::ean13Elements("123"); }).rfind("Invalid Text len (EAN13)", 0), 0u);
}

TEST(Barcode, Code128ValuesAndWidth) {
    // start B, FNC1, check, stop: the empty code
    EXPECT_EQ(barcode::ean128Values(""), (std::vector<int>{104, 102, 0}));
    // Start and FNC1 both weigh 1 and the first character 2: 104 + 102 + 66 = 272, which leaves
    // 66.
    EXPECT_EQ(barcode::ean128Values("A"), (std::vector<int>{104, 102, 33, (104 + 102 + 33 * 2) % 103}));
    EXPECT_EQ(modules(barcode::ean128Elements("")), 3 * 11 + 13);
    EXPECT_EQ(modules(barcode::ean128Elements("\xC4")), 4 * 11 + 13);  // a byte set B lacks is a space
    EXPECT_EQ(barcode::ean128Values("\xC4")[2], 0);
}

TEST(Barcode, WidthFollowsModuleWidthAndRotationTurnsCounterClockwise) {
    TBarcode bc;
    bc.text = "2000000000123";
    bc.moduleWidth = 2;
    // 95 modules of 2 pixels each.
    EXPECT_EQ(bc.width(), 190);
    bc.moduleWidth = 1;
    bc.height = 10;
    bc.angle = 90;
    bc.left = 50;
    bc.top = 100;
    std::vector<std::array<barcode::Corner, 4>> polys;
    bc.draw([&](const std::array<barcode::Corner, 4>& c, bool) { polys.push_back(c); });
    // x runs up the picture, bars extend to the right
    EXPECT_EQ(polys[0][0].x, 50);
    EXPECT_EQ(polys[0][0].y, 100);
    EXPECT_EQ(polys[0][1].x, 60);  // (0, H) -> right
    EXPECT_EQ(polys[1][0].y, 99);  // next element one module up
}

TEST(Barcode, ScannerReadsWhatWeDraw) {
    struct Case {
        Symbology sym;
        std::string text;
        int moduleWidth;
        std::string expected;
    } cases[] = {
        {Symbology::EAN13, "4006381333931", 2, "4006381333931"},
        {Symbology::EAN13, "5901234123457", 3, "5901234123457"},
        {Symbology::EAN128B, "0112345678901231", 2, "0112345678901231"},
        {Symbology::EAN128B, "10ABC-123", 2, "10ABC-123"},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.sym, c.text, c.moduleWidth), c.expected) << c.text;
}
