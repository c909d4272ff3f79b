/*
 * Checks the BSTR functions and their owner class at the level of memory layout, ownership and
 * text conversion. Raw strings are freed by hand, while ole::Bstr takes them over through adopt
 * and gives them up through release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ole/Bstr.h"

namespace {

TEST(Bstr, LengthsPrefixAndTerminator) {
    BSTR b = SysAllocString(u"abc");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    std::uint32_t prefix;
    // The length sits in the four bytes before the text and counts bytes without the terminator: 3
    // characters * 2 = 6.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
}

TEST(Bstr, EmbeddedZerosKeepTheirLength) {
    const OLECHAR text[] = {'a', 0, 'b', 0, 'c'};
    ole::Bstr b = ole::Bstr::adopt(SysAllocStringLen(text, 5));
    EXPECT_EQ(b.length(), 5u);
    EXPECT_EQ(b.utf8(), std::string("a\0b\0c", 5));
    ole::Bstr copy = b;
    EXPECT_EQ(copy.length(), 5u);
    // A copy has storage of its own, so both owners can free theirs.
    EXPECT_NE(copy.get(), b.get());
}

TEST(Bstr, ByteLengthMayBeOdd) {
    BSTR b = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    // Three bytes hold one whole character, 3 / 2 = 1; the terminator still takes two zero bytes
    // after the odd one.
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_EQ(std::memcmp(b, "abc\0\0", 5), 0);
    SysFreeString(b);
    // Null source: zero-filled storage of the asked size.
    BSTR z = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(z), 4u);
    EXPECT_EQ(z[0], 0);
    SysFreeString(z);
}

TEST(Bstr, ReAllocFromItsOwnText) {
    BSTR b = SysAllocString(u"hello world");
    // The source lies inside the string being replaced, so it must be copied before the old
    // storage is freed.
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 6, 5));
    EXPECT_EQ(ole::toUtf8(b), "world");
    ASSERT_TRUE(SysReAllocString(&b, u"x"));
    EXPECT_EQ(SysStringLen(b), 1u);
    SysFreeString(b);
}

TEST(Bstr, Utf8RoundTrip) {
    const std::string text = "Zażółć gęślą jaźń € 𝄞";
    ole::Bstr b(text);
    EXPECT_EQ(b.utf8(), text);
    // A character above U+FFFF becomes a surrogate pair.
    EXPECT_EQ(ole::toUtf16("𝄞"), std::u16string(u"\xD834\xDD1E"));
    EXPECT_EQ(ole::toUtf8(u"\xD834\xDD1E"), "𝄞");
}

TEST(Bstr, MalformedInputBecomesReplacementCharacter) {
    // A sequence cut short gives one replacement character, but in an impossible sequence each
    // byte gives its own. The literals are split before "b" because it would otherwise be read as
    // another hex digit.
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"a\xFF" "b", u"a\uFFFD" "b"},
        {"\xC3", u"\uFFFD"},                        // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(ole::toUtf16(c.utf8), c.expected) << c.utf8;
    // Lone surrogates on the UTF-16 side.
    EXPECT_EQ(ole::toUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(ole::toUtf8(u"x\xDC00"), "x\xEF\xBF\xBD");
}

TEST(Bstr, OwnerHandsOutAndTakesBack) {
    ole::Bstr b("abc");
    // After release the string belongs to the caller, until adopt takes it over.
    BSTR raw = b.release();
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_TRUE(b.empty());
    ole::Bstr again = ole::Bstr::adopt(raw);
    EXPECT_EQ(again.utf8(), "abc");
    *again.out() = SysAllocString(u"new");
    EXPECT_EQ(again.utf8(), "new");
    ole::Bstr moved = std::move(again);
    EXPECT_EQ(moved.utf8(), "new");
    EXPECT_EQ(again.get(), nullptr);
}

}  // namespace
