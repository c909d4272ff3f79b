// The transfer form's amounts: rounding to grosze, the figures and the words.
#include <gtest/gtest.h>

#include "gdiplus/AmountInWords.h"
#include "platform/ole/Error.h"

namespace {

using druczek::AmountInWords;
using druczek::formatAmount;
using druczek::roundToGrosze;

// One row of the words table. The flag matters only when there are no odd grosze: 700 without it
// drops " 00/100", yet 1 without it still says " 01/100".
struct Words {
    std::int64_t grosze;
    bool showGrosze;
    // Begins with a space whenever it is not empty; the sole empty text is for 0 with the flag
    // off.
    const char* text;
};

TEST(AmountInWords, SaysTheAmountWithItsGroupAndCurrencyWords) {
    // The currency word follows Polish number forms. The singular is for exactly 1, so 21 and 1001
    // take "złotych"; 22 takes "złote" through its last digit, while 12 in the same position takes
    // "złotych" because it is a teen. Millions and thousands decline by the same rule, each group
    // on its own.
    const Words cases[] = {
        // The worked examples.
        {123456, true, " jeden tysiąc dwieście trzydzieści cztery złote 56/100"},
        {100, true, " jeden złoty 00/100"},
        {200, true, " dwa złote 00/100"},
        {500, true, " pięć złotych 00/100"},
        {2100, true, " dwadzieścia jeden złotych 00/100"},
        {2205, true, " dwadzieścia dwa złote 05/100"},
        {1500, true, " piętnaście złotych 00/100"},
        {11200000, true, " sto dwanaście tysięcy złotych 00/100"},
        {200000, true, " dwa tysiące złotych 00/100"},
        {100000000, true, " jeden milion złotych 00/100"},
        {100100000, true, " jeden milion jeden tysiąc złotych 00/100"},
        {350000000, true, " trzy miliony pięćset tysięcy złotych 00/100"},
        {50, true, " 50/100"},
        {700, false, " siedem złotych"},
        // Teens, tens and hundreds at the edges of their tables.
        {1100, true, " jedenaście złotych 00/100"},
        {1900, true, " dziewiętnaście złotych 00/100"},
        {2000, true, " dwadzieścia złotych 00/100"},
        {10000, true, " sto złotych 00/100"},
        {10100, true, " sto jeden złotych 00/100"},
        {11000, true, " sto dziesięć złotych 00/100"},
        {34500, false, " trzysta czterdzieści pięć złotych"},
        {100100, true, " jeden tysiąc jeden złotych 00/100"},
        {200200200, true, " dwa miliony dwa tysiące dwa złote 00/100"},
        {1200000000, true, " dwanaście milionów złotych 00/100"},
        {2200000000, true, " dwadzieścia dwa miliony złotych 00/100"},
        {10100000000, true, " sto jeden milionów złotych 00/100"},
        {99999999999, true,
         " dziewięćset dziewięćdziesiąt dziewięć milionów dziewięćset dziewięćdziesiąt dziewięć tysięcy"
         " dziewięćset dziewięćdziesiąt dziewięć złotych 99/100"},
        {1, true, " 01/100"},
        {1, false, " 01/100"},
        {0, true, " 00/100"},
        {0, false, ""},
        {1200, false, " dwanaście złotych"},
    };
    for (const Words& c : cases) EXPECT_EQ(AmountInWords(c.grosze, c.showGrosze), c.text) << c.grosze;
}

TEST(AmountInWords, RefusesWhatItHasNoWordsFor) {
    // The first value is one grosz above the largest row of the words table, 99999999999, so the
    // two tests together fix the upper bound.
    for (std::int64_t grosze : {std::int64_t(100000000000), std::int64_t(-1), INT64_MAX, INT64_MIN}) {
        try {
            // The call must throw, so reaching the line after it is the failure.
            AmountInWords(grosze, true);
            ADD_FAILURE() << grosze;
        } catch (const ole::Error& e) {
            EXPECT_STREQ(e.what(), "Amount out of range (0 to 999999999.99)");
        }
    }
}

TEST(AmountInWords, RoundsHalvesAwayFromZeroSoFiguresAndWordsAgree) {
    struct Case {
        // A hundred of these make one grosz: 9950 is 99.5 grosze and rounds to 100, while 9949 is
        // 99.49 and rounds to 99.
        std::int64_t tenThousandths;
        std::int64_t grosze;
        const char* figures;
    };
    // The extreme rows catch overflow: adding 50 to INT64_MAX before dividing by 100 would not fit
    // in 64 bits. The row of 100000000000 grosze shows that figures go on where words are refused.
    const Case cases[] = {
        {9950, 100, "1.00"},     {9949, 99, "0.99"},     {50, 1, "0.01"},          {49, 0, "0.00"},
        {12345678, 123457, "1234.57"}, {12345649, 123456, "1234.56"}, {-9950, -100, "-1.00"},
        {9999999999950, 100000000000, "1000000000.00"}, {INT64_MAX, 92233720368547758, "922337203685477.58"},
        {INT64_MIN, -92233720368547758, "-922337203685477.58"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundToGrosze(c.tenThousandths), c.grosze) << c.tenThousandths;
        EXPECT_EQ(formatAmount(roundToGrosze(c.tenThousandths)), c.figures) << c.tenThousandths;
    }
    // 0.995 złoty is one złoty, never a fraction of 100/100.
    EXPECT_EQ(AmountInWords(roundToGrosze(9950), true), " jeden złoty 00/100");
}

}  // namespace
