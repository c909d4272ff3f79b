// PIXMORA_TRACE=1: one line on standard error for every call through the
// standard dispatch, with the arguments as the caller wrote them and the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Invoke.h"
#include "TTest.h"
#include "TestSupport.h"

namespace {

// The switch is read once, at the first call: set before any.
const bool switchedOn = ::setenv("PIXMORA_TRACE", "1", 1) == 0;

// What the calls made by `calls` wrote to standard error.
template <class F>
std::string stderrOf(F&& calls) {
    // Works on descriptor 2 and not on a C++ stream, so it catches whatever the process writes to
    // standard error during the calls.
    pixtest::TempDir dir("trace");
    const std::string path = dir / "stderr";
    // Text still buffered from before must go to the real standard error and not into the capture.
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* sink = std::fopen(path.c_str(), "wb");
    ::dup2(::fileno(sink), 2);
    calls();
    // The same in reverse: without this flush, trace lines still in the buffer would go to the
    // real standard error once the descriptor is put back.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(sink);
    const std::vector<std::uint8_t> bytes = pixtest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

ole::Variant num(std::int32_t v) { return ole::Variant(v); }

TEST(CallTrace, OneLinePerCallWithArgumentsAndResult) {
    ASSERT_TRUE(switchedOn);
    ole::ComPtr<ITest> t = server::makeObject<TTest>().as<ITest>();
    // Passed by reference to TakeRef. It starts at 7 but the expected line shows 42, so the trace
    // prints arguments as they are after the call.
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_I4;
    target.lVal = 7;
    const std::string text = stderrOf([&] {
        Call c1, c2, c3, c4, c5, c6, c7, c8;
        invoke(c1, t.get(), 1, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, num(5)}});
        invoke(c2, t.get(), 1, DISPATCH_PROPERTYGET, {});
        invoke(c3, t.get(), 7, DISPATCH_METHOD, {num(2)});
        invoke(c4, t.get(), 7, DISPATCH_METHOD, {}, {{1, num(3)}, {0, num(4)}});
        invoke(c5, t.get(), 15, DISPATCH_METHOD, {ole::Variant("line\n\"two\"")});
        invoke(c6, t.get(), 7, DISPATCH_METHOD, {ole::Variant("x")});
        invoke(c7, t.get(), 10, DISPATCH_METHOD, {raw(byRef(&target))});
        invoke(c8, t.get(), 4, DISPATCH_PROPERTYPUT, {num(1), num(2)}, {{DISPID_PROPERTYPUT, num(9)}});
    });
    // Compared as a whole, so order and line count matter too. Named arguments keep the caller's
    // order, and an assigned value follows an equals sign: Cell(1, 2) = 9. Line breaks and quotes
    // are escaped, which keeps each call on one line.
    EXPECT_EQ(text,
              "pixmora trace: PixTest.Test.Number = 5 -> S_OK\n"
              "pixmora trace: PixTest.Test.Number -> 5\n"
              "pixmora trace: PixTest.Test.Add(2) -> 1\n"
              "pixmora trace: PixTest.Test.Add(B:=3, A:=4) -> 7\n"
              "pixmora trace: PixTest.Test.Fail(\"line\\n\\\"two\\\"\") -> E_UNEXPECTED (8000FFFF) "
              "\"line\\n\\\"two\\\"\"\n"
              "pixmora trace: PixTest.Test.Add(\"x\") -> DISP_E_TYPEMISMATCH (80020005)\n"
              "pixmora trace: PixTest.Test.TakeRef(42) -> 7\n"
              "pixmora trace: PixTest.Test.Cell(1, 2) = 9 -> S_OK\n");
}

// Printing a failure's description needs the error information that Invoke also hands to the
// caller. Tracing must not use it up.
TEST(CallTrace, TheCallersErrorInfoStays) {
    ole::ComPtr<ITest> t = server::makeObject<TTest>().as<ITest>();
    stderrOf([&] {
        Call c;
        invoke(c, t.get(), 15, DISPATCH_METHOD, {ole::Variant("boom")});
        EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(ole::toUtf8(c.excep.bstrDescription), "boom");
    });
}

TEST(CallTrace, LongTextIsCutWholeCharacters) {
    ole::ComPtr<ITest> t = server::makeObject<TTest>().as<ITest>();
    std::string longText;
    // At two bytes each this is 600 bytes, so a limit counted in bytes would show a different
    // number of characters than one counted in characters.
    for (int i = 0; i < 300; ++i) longText += "\xC5\x82";  // 300 two-byte characters
    const std::string text = stderrOf([&] {
        Call c;
        invoke(c, t.get(), 2, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, ole::Variant(longText)}});
    });
    std::string shown;
    // The limit is 200 characters, here 400 bytes. The three dots come inside the closing quote.
    for (int i = 0; i < 200; ++i) shown += "\xC5\x82";
    EXPECT_EQ(text, "pixmora trace: PixTest.Test.Text = \"" + shown + "...\" -> S_OK\n");
}

}  // namespace
