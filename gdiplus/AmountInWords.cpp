/*
 * Rounds fixed-point amounts to whole grosze and renders grosze as figures or as Polish words.
 * Rounding comes first; both renderers then take the same integer, so they cannot disagree. For
 * the words the amount is cut into millions, thousands and units, each below 1000, and one helper
 * spells all three. That helper also hands back the number that picks the grammatical form of the
 * noun after the group.
 */
#include "gdiplus/AmountInWords.h"

#include "platform/ole/Error.h"

namespace druczek {

namespace {

constexpr const char* kUnits[20] = {
    "",           " jeden",       " dwa",          " trzy",         " cztery",
    " pięć",      " sześć",       " siedem",       " osiem",        " dziewięć",
    " dziesięć",  " jedenaście",  " dwanaście",    " trzynaście",   " czternaście",
    " piętnaście", " szesnaście", " siedemnaście", " osiemnaście",  " dziewiętnaście",
};
constexpr const char* kTens[10] = {
    "", "", " dwadzieścia", " trzydzieści", " czterdzieści", " pięćdziesiąt",
    " sześćdziesiąt", " siedemdziesiąt", " osiemdziesiąt", " dziewięćdziesiąt",
};
constexpr const char* kHundreds[10] = {
    "", " sto", " dwieście", " trzysta", " czterysta", " pięćset", " sześćset", " siedemset", " osiemset",
    " dziewięćset",
};

// The group's last number below 20 (or its last digit after a tens word)
// chooses its group word: 1 alone, 2-4, or the rest.
struct Group {
    std::string words;
    int u = 0;
};

// v must lie in 0 to 999, because it indexes the tables directly. 234 gives u = 4, but 212 gives u
// = 12, which keeps the teens out of the 2-4 form.
Group wordsOf(int v) {
    Group g;
    g.words += kHundreds[v / 100];
    const int rest = v % 100;
    if (rest >= 20) {
        g.words += kTens[rest / 10];
        g.u = rest % 10;
    } else {
        g.u = rest;
    }
    g.words += kUnits[g.u];
    return g;
}

bool twoToFour(int u) { return u >= 2 && u <= 4; }

}  // namespace

std::int64_t roundToGrosze(std::int64_t tenThousandths) {
    // In unsigned arithmetic, so that the most negative amount has a magnitude too.
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(tenThousandths) : std::uint64_t(tenThousandths);
    // Adding half the divisor rounds the magnitude: 9950 becomes 100, 9949 becomes 99 and -9950
    // becomes -100.
    const std::uint64_t grosze = (magnitude + 50) / 100;
    return negative ? -std::int64_t(grosze) : std::int64_t(grosze);
}

std::string formatAmount(std::int64_t grosze) {
    const bool negative = grosze < 0;
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(grosze) : std::uint64_t(grosze);
    const unsigned cents = unsigned(magnitude % 100);
    // The sign is written separately because -5 grosze has 0 whole złoty and must still read
    // -0.05.
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + '.' + char('0' + cents / 10) + char('0' + cents % 10);
}

std::string AmountInWords(std::int64_t grosze, bool ShowGrosze) {
    // The upper limit also keeps M at 999 or less, inside the tables of wordsOf.
    if (grosze < 0 || grosze > kMaxGrosze) throw ole::Error("Amount out of range (0 to 999999999.99)");
    const std::int64_t whole = grosze / 100;
    const int g = int(grosze % 100);
    const int M = int(whole / 1'000'000), T = int(whole / 1000 % 1000), U = int(whole % 1000);
    std::string out;
    if (whole >= 1'000'000) {
        const Group m = wordsOf(M);
        out += m.words;
        out += M == 1 ? " milion" : twoToFour(m.u) ? " miliony" : " milionów";
    }
    if (T != 0) {
        const Group t = wordsOf(T);
        out += t.words;
        out += T == 1 ? " tysiąc" : twoToFour(t.u) ? " tysiące" : " tysięcy";
    }
    const Group u = wordsOf(U);
    out += u.words;
    // The singular is tested on the whole amount, not on u.u: 21 ends in 1 yet takes złotych.
    if (whole >= 1) out += whole == 1 ? " złoty" : twoToFour(u.u) ? " złote" : " złotych";
    if (g != 0 || ShowGrosze) {
        out += ' ';
        if (g < 10) out += '0';
        out += std::to_string(g) + "/100";
    }
    return out;
}

}  // namespace druczek
