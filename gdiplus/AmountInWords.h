// Amounts of the transfer form: rounding to grosze, the amount as figures and
// the amount in Polish words with the currency word and the grosze fraction.
// Amounts arrive as automation currency: whole units of 1/10 000 złoty.
#pragma once

#include <cstdint>
#include <string>

namespace druczek {

// The largest amount the words can say: 999 999 999 złoty 99 grosze.
constexpr std::int64_t kMaxGrosze = 99'999'999'999;

// Whole grosze, halves rounded away from zero (0.995 złoty is 100 grosze),
// so the figures and the words always agree and no fraction reads 100/100.
std::int64_t roundToGrosze(std::int64_t tenThousandths);

// The amount with two decimals, "." between, no thousands separator
// ("%.2f" of the rounded amount); a minus sign before a negative one.
std::string formatAmount(std::int64_t grosze);

// The amount in words, each word with its leading space, then the fraction
// " NN/100" when it is not 0 or ShowGrosze is true. Amounts below 0 or above
// kMaxGrosze fail with "Amount out of range (0 to 999999999.99)": there are
// no words for a milliard in the tables, and wrong words are worse than none.
std::string AmountInWords(std::int64_t grosze, bool ShowGrosze);

}  // namespace druczek
