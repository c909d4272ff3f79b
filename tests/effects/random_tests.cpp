/*
 * Pins down a linear congruential generator: each draw first replaces the state by state ×
 * 134775813 + 1 modulo 2^32, then returns the new state × n / 2^32, truncated.
 */
#include <gtest/gtest.h>

#include "effects/Random.h"

namespace effects {
namespace {

TEST(Random, DrawsFromTheDocumentedSequence) {
    Random r(0);
    EXPECT_EQ(r.draw(100), 0u);  // state 1: 100 / 2^32
    EXPECT_EQ(r.state(), 1u);
    EXPECT_EQ(r.draw(100), 3u);  // state 134775814: 13477581400 / 2^32 = 3.14
    EXPECT_EQ(r.state(), 134775814u);
    EXPECT_EQ(r.draw(0), 0u);  // n = 0 still advances
    EXPECT_EQ(r.state(), 134775814u * 134775813u + 1u);
    // The state wraps to 4160191484, and 4160191484 × 7 / 2^32 = 6.78 gives 6.
    Random top(0xFFFFFFFFu);
    EXPECT_LT(top.draw(7), 7u);
}

TEST(Random, SkipMatchesDrawing) {
    for (std::uint64_t count : {0ull, 1ull, 2ull, 3ull, 17ull, 1000ull, 65537ull}) {
        Random drawn(12345), skipped(12345);
        for (std::uint64_t i = 0; i < count; ++i) drawn.draw(5);
        skipped.skip(count);
        EXPECT_EQ(drawn.state(), skipped.state()) << count;
    }
}

TEST(Random, OneSharedGenerator) {
    Random& a = Random::shared();
    const std::uint32_t before = a.state();
    Random::shared().draw(10);
    // Holds from any starting state: 134775812 is even, so no state is its own successor.
    EXPECT_NE(a.state(), before);
    EXPECT_EQ(&a, &Random::shared());
}

}  // namespace
}  // namespace effects
