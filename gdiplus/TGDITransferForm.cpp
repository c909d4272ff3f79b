// FillDruczek: a Polish bank transfer and cash-payment form filled in on the
// held image: recipient, account number, currency and amount, the amount in
// words, payer and title, once in the main part (from x 236) and once,
// smaller, in the receipt strip at the left (from x 7). The image is expected
// to be a blank form at the scale of the positions below; no template is
// part of the system.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdiplus/AmountInWords.h"
#include "gdiplus/TGDI.h"
#include "platform/gdi/FontEngine.h"
#include "platform/imaging/GpGraphics.h"

namespace {

using imaging::GpFont;
using imaging::GpGraphics;

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kCellStep = 19;
// ShrinkFontToFit stops here: smaller text could not be read on the form,
// and what still does not fit is cut by the lines it is drawn in.
constexpr float kSmallestSize = 6.0f;

std::u32string textOf(const std::string& utf8) {
    return gdi::decodeUtf8(std::string_view(utf8.data(), strnlen(utf8.data(), utf8.size())));
}

bool blank(char32_t c) { return c <= U' '; }

std::u32string trimmed(std::u32string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::u32string(s.substr(b, e - b));
}

std::u32string withoutSpaces(std::u32string s) {
    std::erase(s, U' ');
    return s;
}

// The account number as the receipt shows it: 2 + 6 x 4 characters.
std::u32string grouped(const std::u32string& account) {
    std::u32string out;
    static constexpr std::size_t kStarts[] = {0, 2, 6, 10, 14, 18, 22};
    for (std::size_t i = 0; i < std::size(kStarts); ++i) {
        const std::size_t from = kStarts[i], length = i == 0 ? 2 : 4;
        if (i > 0) out += U' ';
        if (from < account.size()) out += account.substr(from, length);
    }
    return out;
}

class TransferForm {
public:
    explicit TransferForm(GpGraphics& context) : g_(context) {}

    void useFont(float size, std::int32_t style) {
        font_.reset();
        size_ = size;
        style_ = style;
        imaging::GpFontFamily family;
        if (imaging::createFontFamilyFromName("Tahoma", family) != imaging::Ok) family = imaging::genericSansSerif();
        family_ = family;
        if (GpFont::create(family_, size, style, font_) != imaging::Ok)
            GpFont::create(imaging::genericSansSerif(), size, style, font_);
    }

    double width(std::u32string_view text) const {
        double w = 0, h = 0;
        g_.measureString(text, font_.get(), w, h);
        return w;
    }

    void draw(std::u32string_view text, double x, double y) {
        g_.drawString(text, font_.get(), float(x), float(y), kOpaqueBlack);
    }

    // How many characters of the text start its first line: as many as are
    // narrower than maxWidth, then, with wordBreak, back to the last space or
    // comma among them. A text never narrows as it grows, so the longest
    // prefix that fits is found by halving rather than one character at a time.
    std::size_t FitLength(std::u32string_view text, double maxWidth, bool wordBreak) const {
        std::size_t fits = 0, tooWide = text.size();  // an empty prefix always fits
        if (maxWidth > width(text)) fits = tooWide;
        while (tooWide - fits > 1) {
            const std::size_t mid = fits + (tooWide - fits) / 2;
            (maxWidth > width(text.substr(0, mid)) ? fits : tooWide) = mid;
        }
        std::size_t n = fits;
        if (wordBreak && n < text.size())
            while (n > 1 && text[n - 1] != U' ' && text[n - 1] != U',') --n;
        return n;
    }

    void ShrinkFontToFit(std::u32string_view text, double maxWidth) {
        while (!(maxWidth > width(text)) && size_ - 0.5f >= kSmallestSize) useFontKeepingFamily(size_ - 0.5f);
    }

    long CentreOffset(std::u32string_view text, double maxWidth) const {
        const double w = width(text);
        return maxWidth > w ? long(std::nearbyint((maxWidth - w) / 2)) : 0;
    }

    // One character per cell; cells past the image's right edge are not drawn.
    void DrawCells(std::u32string_view text, double x, double y, int imageWidth) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const double at = x + double(kCellStep) * double(i);
            if (at > imageWidth) break;
            draw(text.substr(i, 1), at, y);
        }
    }

    // The text in lines of maxWidth at x, one at each of the rows; what is
    // left after the last is not drawn.
    void DrawLines(std::u32string_view text, double x, double maxWidth, std::initializer_list<int> rows) {
        std::u32string rest(text);
        for (int y : rows) {
            const std::size_t n = FitLength(rest, maxWidth, true);
            draw(trimmed(std::u32string_view(rest).substr(0, n)), x, y);
            rest = trimmed(std::u32string_view(rest).substr(n));
        }
    }

    // The first line that fits at (x, y1) and the second at (x, y2): the
    // next that fits, or, with wholeRest, all the rest whatever its length.
    void DrawTwoLines(std::u32string_view text, double x, double maxWidth, int y1, int y2, bool wholeRest) {
        if (!wholeRest) return DrawLines(text, x, maxWidth, {y1, y2});
        const std::size_t n = FitLength(text, maxWidth, true);
        draw(text.substr(0, n), x, y1);
        draw(text.substr(n), x, y2);
    }

private:
    void useFontKeepingFamily(float size) {
        font_.reset();
        size_ = size;
        if (GpFont::create(family_, size, style_, font_) != imaging::Ok)
            GpFont::create(imaging::genericSansSerif(), size, style_, font_);
    }

    GpGraphics& g_;
    imaging::GpFontFamily family_;
    std::unique_ptr<GpFont> font_;
    float size_ = 0;
    std::int32_t style_ = 0;
};

}  // namespace

void TGDI::fillDruczek(const std::string& Odbiorca, const std::string& NrKonta, CY Kwota,
                       const std::string& Zleceniodawca, const std::string& Tytulem) {
    imaging::GpBitmap& image = held();
    // An amount the words cannot say is refused before anything is drawn.
    const bool withAmount = Kwota.int64 > 0;
    const std::int64_t grosze = withAmount ? druczek::roundToGrosze(Kwota.int64) : 0;
    const std::string words = withAmount ? druczek::AmountInWords(grosze, true) : std::string();
    std::unique_ptr<GpGraphics> context;
    if (GpGraphics::fromImage(image, context) != imaging::Ok) return;

    const std::u32string recipient = textOf(Odbiorca), payer = textOf(Zleceniodawca), title = textOf(Tytulem);
    const std::u32string account = withoutSpaces(textOf(NrKonta));
    const std::u32string figures = gdi::decodeUtf8(druczek::formatAmount(grosze)), inWords = gdi::decodeUtf8(words);
    TransferForm form(*context);
    const int right = image.width();

    // The main part.
    form.useFont(18, imaging::FontStyleRegular);
    form.DrawTwoLines(recipient, 236, 500, 11, 43, true);
    form.DrawCells(account, 236, 78, right);
    form.DrawCells(U"PLN", 446, 108, right);
    if (withAmount) form.DrawCells(figures, 525, 108, right);
    form.ShrinkFontToFit(payer, 900);
    form.DrawTwoLines(payer, 236, 500, 169, 201, false);
    form.useFont(18, imaging::FontStyleRegular);
    form.DrawTwoLines(title, 236, 500, 232, 264, false);
    if (withAmount) {
        form.useFont(16, imaging::FontStyleRegular);
        form.draw(inWords, 236, 139);
    }

    // The receipt strip.
    form.useFont(12, imaging::FontStyleRegular);
    form.DrawTwoLines(grouped(account), 17, 140, 16, 48, false);
    form.DrawLines(recipient, 7, 178, {80, 93, 106, 119});
    if (withAmount) {
        form.useFont(18, imaging::FontStyleBold);
        form.draw(figures, 7 + form.CentreOffset(figures, 178), 139);
        form.useFont(10, imaging::FontStyleRegular);
        form.DrawLines(inWords, 7, 178, {168, 178, 188});
    }
    form.useFont(12, imaging::FontStyleRegular);
    form.ShrinkFontToFit(payer, 680);
    form.DrawLines(payer, 7, 178, {205, 218, 231, 244});
    form.useFont(12, imaging::FontStyleBold);
    form.DrawTwoLines(title, 7, 178, 260, 273, false);
}
