/*
 * Checks that a handle table finds registered objects by number, answers unused numbers with its
 * message, and picks free numbers once counting has wrapped.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/ole/HandleTable.h"

namespace {

// Turns the outcome of find into text, the exception's message or "found", so that one comparison
// covers both.
std::string failureOf(const ole::HandleTable<int>& table, std::int32_t handle) {
    try {
        table.find(handle);
    } catch (const ole::Error& e) {
        return e.what();
    }
    return "found";
}

TEST(HandleTable, NamesOnlyWhatIsRegisteredAndStillThere) {
    ole::HandleTable<int> table("Invalid test handle");
    int a = 1, b = 2;
    const std::int32_t ha = table.add(a), hb = table.add(b);
    EXPECT_GT(ha, 0x100);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(&table.find(ha), &a);
    EXPECT_EQ(&table.find(hb), &b);
    table.remove(ha);
    table.remove(ha);  // twice is harmless
    // ha was valid until its removal; the rest were not handed out by this table.
    for (std::int32_t made_up : {ha, 0, -1, 1, 0x100, INT32_MAX, INT32_MIN})
        EXPECT_EQ(failureOf(table, made_up), "Invalid test handle") << made_up;
    EXPECT_EQ(&table.find(hb), &b);
}

TEST(HandleTable, CountingStartsOverAboveTheHandlesInUse) {
    ole::HandleTable<int> table("Invalid test handle");
    int a = 1, b = 2, c = 3;
    const std::int32_t first = table.add(a);
    // The next handle is one above the given number, so b gets INT32_MAX and c forces the wrap.
    table.restartAfter(INT32_MAX - 1);
    EXPECT_EQ(table.add(b), INT32_MAX);
    // Past the last positive number: the first handle is still in use, so the next free one.
    EXPECT_EQ(table.add(c), first + 1);
    EXPECT_EQ(&table.find(first), &a);
    EXPECT_EQ(&table.find(INT32_MAX), &b);
}

}  // namespace
