/*
 * Checks conversion between GUIDs and their braced text in both directions, including buffer size
 * and malformed input, and the edge cases of the task allocator.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ole/Bstr.h"

namespace {

PIX_DEFINE_IID(kImage, 0x6C51C74C, 0x1C6D, 0x4E96, 0x9B, 0x05, 0x39, 0xA5, 0x26, 0x26, 0x22, 0x8F);

TEST(Guid, UpperCaseBracedText) {
    // Two braces, 32 hex digits and four hyphens make 38 characters, and the terminator makes 39.
    // With room for 38 the call returns 0.
    OLECHAR buf[39];
    EXPECT_EQ(StringFromGUID2(kImage, buf, 39), 39);
    EXPECT_EQ(ole::toUtf8(static_cast<const OLECHAR*>(buf)), "{6C51C74C-1C6D-4E96-9B05-39A52626228F}");
    EXPECT_EQ(StringFromGUID2(kImage, buf, 38), 0);
}

TEST(Guid, ParsedInAnyCase) {
    CLSID g{};
    ASSERT_EQ(CLSIDFromString(u"{6c51c74c-1c6d-4e96-9b05-39a52626228f}", &g), S_OK);
    EXPECT_EQ(g, kImage);
    IID i{};
    ASSERT_EQ(IIDFromString(u"{6C51C74C-1C6D-4E96-9B05-39A52626228F}", &i), S_OK);
    EXPECT_EQ(i, kImage);
    for (const char16_t* bad : {u"{6C51C74C-1C6D-4E96-9B05-39A52626228}", u"{6C51C74C-1C6D-4E96-9B05-39A52626228F",
                                u"{6C51C74C-1C6D-4E96-9B0539A52626228FF}", u"{6C51C74C-1C6D-4E96-9B05-39A52626228G}",
                                u"{6C51C74C-1C6D-4E96-9B05-39A52626228F}x", u""}) {
        // One digit short, no closing brace, a missing hyphen, a non-hex digit, trailing text and
        // no text at all must each be refused.
        EXPECT_EQ(IIDFromString(bad, &i), E_INVALIDARG) << ole::toUtf8(bad);
    }
    // The two parsers report bad text with different codes.
    EXPECT_EQ(CLSIDFromString(u"{nonsense}", &g), CO_E_CLASSSTRING);
}

TEST(TaskMemory, AllocAndFree) {
    // A request for zero bytes still yields a real pointer, which must be freed.
    void* p = CoTaskMemAlloc(0);
    EXPECT_NE(p, nullptr);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

}  // namespace
