/*
 * Checks how VariantChangeType and its wrappers convert between variant types: which value
 * results, which HRESULT reports a failure and what happens to the destination. Small helpers
 * build variants of one exact type and read results back as integers, so that most tests are
 * tables run through change. The later tests cover references, in-place conversion, dates, arrays,
 * the wording of messages and objects that convert through their value property.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ole/Bstr.h"
#include "platform/ole/Variant.h"

namespace {

using ole::Variant;

// Converts v to vt; the HRESULT and, on success, the result.
HRESULT change(const Variant& v, VARTYPE vt, Variant& out) { return VariantChangeType(out.get(), v.get(), 0, vt); }

// Builds an integer variant of exactly the given type. The value is cut to the type's width, so -1
// as VT_UI8 becomes 18446744073709551615.
Variant typed(VARTYPE vt, std::int64_t value) {
    Variant v;
    v.get()->vt = vt;
    // Clears all eight bytes first, because the narrower members below write only some of them.
    v.get()->llVal = 0;
    switch (vt) {
    case VT_I1: v.get()->cVal = static_cast<char>(value); break;
    case VT_UI1: v.get()->bVal = static_cast<std::uint8_t>(value); break;
    case VT_I2: v.get()->iVal = static_cast<std::int16_t>(value); break;
    case VT_UI2: v.get()->uiVal = static_cast<std::uint16_t>(value); break;
    case VT_I4: case VT_INT: v.get()->lVal = static_cast<std::int32_t>(value); break;
    case VT_UI4: case VT_UINT: v.get()->ulVal = static_cast<std::uint32_t>(value); break;
    // The 64-bit types land here and take the value whole.
    default: v.get()->llVal = value; break;
    }
    return v;
}

Variant r4(float f) {
    Variant v;
    v.get()->vt = VT_R4;
    v.get()->fltVal = f;
    return v;
}

// Takes the stored form of a currency, an integer counting ten-thousandths: 25000 is 2.5.
Variant cy(std::int64_t scaled) {
    Variant v;
    v.get()->vt = VT_CY;
    v.get()->cyVal.int64 = scaled;
    return v;
}

// Reads the member that belongs to the variant's type and widens it. A currency comes back in
// ten-thousandths and a true boolean as -1; floating-point types are not handled and would give
// their raw bits.
std::int64_t asInt(const Variant& v) {
    switch (v.vt()) {
    // Whether plain char is signed depends on the platform, so the cast fixes it.
    case VT_I1: return static_cast<signed char>(v.get()->cVal);
    case VT_UI1: return v.get()->bVal;
    case VT_I2: return v.get()->iVal;
    case VT_UI2: return v.get()->uiVal;
    case VT_I4: case VT_INT: return v.get()->lVal;
    case VT_UI4: case VT_UINT: return v.get()->ulVal;
    case VT_BOOL: return v.get()->boolVal;
    case VT_CY: return v.get()->cyVal.int64;
    default: return v.get()->llVal;
    }
}

TEST(ChangeType, FloatToIntegerRoundsHalvesToEven) {
    // A half goes to the even neighbour, so 1.5 and 2.5 both give 2 and -3.5 gives -4. The same
    // rule keeps 254.5 and -128.5 inside their narrow targets.
    struct Case {
        double in;
        VARTYPE vt;
        std::int64_t out;
    } cases[] = {
        {0.5, VT_I4, 0},   {1.5, VT_I4, 2},   {2.5, VT_I4, 2},    {-2.5, VT_I4, -2}, {-3.5, VT_I2, -4},
        {2.4999, VT_I4, 2}, {2.5001, VT_I4, 3}, {254.5, VT_UI1, 254}, {255.4, VT_UI1, 255},
        {-128.5, VT_I1, -128}, {1e15 + 0.5, VT_I8, 1000000000000000}, {2147483646.5, VT_I4, 2147483646},
    };
    for (const auto& c : cases) {
        Variant out;
        ASSERT_EQ(change(Variant(c.in), c.vt, out), S_OK) << c.in;
        EXPECT_EQ(out.vt(), c.vt);
        EXPECT_EQ(asInt(out), c.out) << c.in << " -> " << VariantTypeName(c.vt);
    }
    // Singles and currency too.
    Variant out;
    ASSERT_EQ(change(r4(3.5f), VT_I2, out), S_OK);
    EXPECT_EQ(asInt(out), 4);
    // Halves in currency follow the same rule: 2.5 gives 2 and -3.5 gives -4.
    ASSERT_EQ(change(cy(25000), VT_I4, out), S_OK);  // 2.5
    EXPECT_EQ(asInt(out), 2);
    ASSERT_EQ(change(cy(-35000), VT_I4, out), S_OK);  // -3.5
    EXPECT_EQ(asInt(out), -4);
    // 1.23456 * 10000 is 12345.6, which rounds to 12346 ten-thousandths.
    ASSERT_EQ(change(Variant(1.23456), VT_CY, out), S_OK);
    EXPECT_EQ(asInt(out), 12346);
    ASSERT_EQ(change(Variant(0.00005), VT_CY, out), S_OK);
    EXPECT_EQ(asInt(out), 0);  // half of the last currency digit, to even
}

TEST(ChangeType, OutOfRangeIsOverflowAndLeavesDestination) {
    // The range is checked after rounding: 2147483647.5 becomes 2147483648, one too many for
    // VT_I4, 255.5 becomes 256 and -0.6 becomes -1. Values that are not a number count as overflow
    // too.
    struct Case {
        Variant in;
        VARTYPE vt;
    } cases[] = {
        {Variant(2147483647.5), VT_I4}, {Variant(-2147483648.6), VT_I4}, {Variant(255.5), VT_UI1},
        {Variant(-0.6), VT_UI1},       {Variant(1e300), VT_R4},         {Variant(std::nan("")), VT_I4},
        {Variant(std::int32_t{128}), VT_I1}, {Variant(std::int32_t{-1}), VT_UI4}, {Variant(std::int32_t{70000}), VT_I2},
        {Variant("99999999999"), VT_I4},  {Variant("1e400"), VT_R8},  {Variant(std::int64_t{1} << 40), VT_UI4},
        {Variant(1e300), VT_CY},         {Variant(1e10), VT_DATE},
    };
    for (auto& c : cases) {
        // The destination starts as the integer 7, so the checks below can see that a failed
        // conversion changed neither its type nor its value.
        Variant out(std::int32_t{7});
        EXPECT_EQ(change(c.in, c.vt, out), DISP_E_OVERFLOW) << VariantTypeName(c.in.vt()) << " -> " << VariantTypeName(c.vt);
        EXPECT_EQ(out.vt(), VT_I4);
        EXPECT_EQ(out.get()->lVal, 7);
    }
    Variant out;
    ASSERT_EQ(change(Variant(-0.4), VT_UI1, out), S_OK);  // rounds to 0 first
    EXPECT_EQ(asInt(out), 0);
    // The lowest value of the range is itself allowed.
    ASSERT_EQ(change(Variant(-2147483648.0), VT_I4, out), S_OK);
    EXPECT_EQ(asInt(out), INT32_MIN);
}

TEST(ChangeType, TextToNumbers) {
    // Covers surrounding white space, signs, exponents written with E or D, and the &H and &O
    // prefixes. Text with a fraction is rounded like a double, so "2.5" gives 2 and "3.5" gives 4
    // for VT_I4.
    struct Case {
        const char* text;
        VARTYPE vt;
        double value;  // as read back through R8
    } cases[] = {
        {"42", VT_I4, 42},          {"  -17  ", VT_I4, -17},   {"+8", VT_I2, 8},       {"2.5", VT_I4, 2},
        {"3.5", VT_I4, 4},          {"1e3", VT_I4, 1000},      {"1.5E+2", VT_R8, 150}, {"2.5e-1", VT_R8, 0.25},
        {".5", VT_R8, 0.5},         {"5.", VT_R8, 5},          {"&HFF", VT_I4, 255},   {"&hff", VT_UI1, 255},
        {"&O17", VT_I4, 15},        {"1D2", VT_R8, 100},       {"\t12\n", VT_UI2, 12}, {"0.1", VT_R4, 0.1f},
        {"18446744073709551615", VT_UI8, 18446744073709551615.0},
        {"-9223372036854775808", VT_I8, -9223372036854775808.0},
        {"1.2345", VT_CY, 1.2345},
    };
    for (const auto& c : cases) {
        Variant out;
        ASSERT_EQ(change(Variant(c.text), c.vt, out), S_OK) << c.text;
        Variant back;
        // Reading each result back as a double lets one column of expected values serve all target
        // types.
        ASSERT_EQ(change(out, VT_R8, back), S_OK) << c.text;
        EXPECT_EQ(back.get()->dblVal, c.value) << c.text;
    }
    // Hex and octal text is a bit pattern of a signed target's width.
    struct Radix {
        const char* text;
        VARTYPE vt;
        std::int64_t out;
    } radix[] = {{"&HFFFF", VT_I2, -1},        {"&HFFFF", VT_I4, 65535},  {"&HFFFFFFFF", VT_I4, -1},
                 {"&H80", VT_I1, -128},         {"&O177777", VT_I2, -1},   {"&HFFFFFFFFFFFFFFFF", VT_I8, -1},
                 {"&H7FFF", VT_I2, 32767}};
    for (const auto& c : radix) {
        Variant out;
        ASSERT_EQ(change(Variant(c.text), c.vt, out), S_OK) << c.text;
        EXPECT_EQ(asInt(out), c.out) << c.text;
    }
    Variant wide;
    // This needs 17 bits and the target has 16.
    EXPECT_EQ(change(Variant("&H10000"), VT_I2, wide), DISP_E_OVERFLOW);
    EXPECT_EQ(change(Variant("&H1FFFFFFFFFFFFFFFF"), VT_I8, wide), DISP_E_OVERFLOW);
    // A floating-point target has no bit width to fill, so the digits are read as a positive
    // number.
    ASSERT_EQ(change(Variant("&HFFFF"), VT_R8, wide), S_OK);
    EXPECT_EQ(wide.get()->dblVal, 65535.0);

    Variant big;
    ASSERT_EQ(change(Variant("18446744073709551615"), VT_UI8, big), S_OK);
    // Compared as an integer because a double cannot hold this value exactly; the table above
    // would also accept a neighbour that rounds to the same double.
    EXPECT_EQ(big.get()->ullVal, UINT64_MAX);

    // Text that is not entirely a number is a type mismatch, never an overflow, whichever target
    // is asked for. Group separators, currency signs and the 0x prefix are not understood.
    for (const char* bad : {"", "  ", "abc", "1,000", "1.2.3", "12abc", "--1", "&H", "&HXYZ", "1e", "$10", "0x10", "e5"}) {
        Variant out;
        EXPECT_EQ(change(Variant(bad), VT_I4, out), DISP_E_TYPEMISMATCH) << '"' << bad << '"';
        EXPECT_EQ(change(Variant(bad), VT_R8, out), DISP_E_TYPEMISMATCH) << '"' << bad << '"';
    }
}

TEST(ChangeType, NumbersToText) {
    // Doubles are written with up to 15 significant digits, which turns 0.1 + 0.2 into 0.3, and
    // singles with up to 7. Exponents start at 1E+15 for large values, while 0.000001 is still
    // written out and 1.5e-7 is not. The lowest currency value is included because its positive
    // counterpart does not fit in 64 bits.
    struct Case {
        Variant in;
        const char* text;
    } cases[] = {
        {Variant(std::int32_t{-42}), "-42"},
        {Variant(0.5), "0.5"},
        {Variant(-3.0), "-3"},
        {Variant(1.0 / 3.0), "0.333333333333333"},
        {Variant(123456789012345.0), "123456789012345"},
        {Variant(1e15), "1E+15"},
        {Variant(1e20), "1E+20"},
        {Variant(1.5e-7), "1.5E-07"},
        {Variant(0.000001), "0.000001"},
        {Variant(0.0), "0"},
        {Variant(0.1 + 0.2), "0.3"},
        {r4(0.1f), "0.1"},
        {r4(12345678.0f), "1.234568E+07"},
        {cy(15000), "1.5"},
        {cy(-1), "-0.0001"},
        {cy(INT64_MIN), "-922337203685477.5808"},
        {Variant(std::int64_t{-9000000000}), "-9000000000"},
        {typed(VT_UI8, -1), "18446744073709551615"},
        {typed(VT_UI1, 200), "200"},
        {typed(VT_I1, -5), "-5"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(), ""},
    };
    for (auto& c : cases) {
        Variant out;
        ASSERT_EQ(change(c.in, VT_BSTR, out), S_OK) << c.text;
        EXPECT_EQ(ole::toUtf8(out.get()->bstrVal), c.text);
        // The wrapper must give the same text as the conversion it stands beside.
        EXPECT_EQ(ole::variantToString(*c.in), c.text);
    }
}

TEST(ChangeType, Booleans) {
    // True is stored as -1, all bits set, so unsigned targets show their highest value, 255 or
    // 65535. In the other direction whatever is not zero is true, even the smallest currency step
    // of 0.0001, and numeric text is judged by its value.
    struct Case {
        Variant in;
        VARTYPE vt;
        std::int64_t out;
    } cases[] = {
        {Variant(true), VT_I4, -1},       {Variant(false), VT_I4, 0},       {Variant(true), VT_I2, -1},
        {Variant(true), VT_UI1, 255},     {Variant(true), VT_UI2, 65535},   {Variant(true), VT_R8, -1},
        {Variant(std::int32_t{2}), VT_BOOL, -1}, {Variant(0.0), VT_BOOL, 0}, {Variant(0.1), VT_BOOL, -1},
        {Variant("True"), VT_BOOL, -1},   {Variant("false"), VT_BOOL, 0},   {Variant(" TRUE "), VT_BOOL, -1},
        {Variant("0"), VT_BOOL, 0},       {Variant("-1"), VT_BOOL, -1},     {Variant("2.5"), VT_BOOL, -1},
        {Variant(), VT_BOOL, 0},          {cy(1), VT_BOOL, -1},
    };
    for (auto& c : cases) {
        Variant out;
        ASSERT_EQ(change(c.in, c.vt, out), S_OK);
        // asInt would return the raw bits of a double, so this type is read from its own member.
        if (c.vt == VT_R8) EXPECT_EQ(out.get()->dblVal, c.out);
        else EXPECT_EQ(asInt(out), c.out) << VariantTypeName(c.in.vt()) << " -> " << VariantTypeName(c.vt);
    }
    Variant out;
    EXPECT_EQ(change(Variant("yes"), VT_BOOL, out), DISP_E_TYPEMISMATCH);
}

TEST(ChangeType, EmptyNullAndErrors) {
    Variant out;
    // An empty variant converts to the zero of the target type, whereas null below converts to
    // nothing but null.
    ASSERT_EQ(change(Variant(), VT_I4, out), S_OK);
    EXPECT_EQ(asInt(out), 0);
    ASSERT_EQ(change(Variant(), VT_R8, out), S_OK);
    EXPECT_EQ(out.get()->dblVal, 0.0);
    ASSERT_EQ(change(Variant(std::int32_t{5}), VT_EMPTY, out), S_OK);
    EXPECT_EQ(out.vt(), VT_EMPTY);

    Variant null;
    null.get()->vt = VT_NULL;
    for (VARTYPE vt : {VT_I4, VT_BSTR, VT_BOOL, VT_R8, VT_DISPATCH, VT_UNKNOWN}) EXPECT_EQ(change(null, vt, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(change(null, VT_NULL, out), S_OK);
    EXPECT_EQ(change(Variant::missing(), VT_I4, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(change(Variant(std::int32_t{1}), VT_DISPATCH, out), DISP_E_TYPEMISMATCH);
    // An unknown target type is reported as a bad type, which differs from a known type that does
    // not suit the value.
    EXPECT_EQ(change(Variant(std::int32_t{1}), 15, out), DISP_E_BADVARTYPE);
    // A reference can be a source but not a target.
    EXPECT_EQ(change(Variant(std::int32_t{1}), VT_I4 | VT_BYREF, out), DISP_E_BADVARTYPE);
    Variant bad;
    bad.get()->vt = 99;
    EXPECT_EQ(change(bad, VT_I4, out), DISP_E_BADVARTYPE);
    // Puts a valid type back before the variant goes out of scope.
    bad.get()->vt = VT_EMPTY;
}

TEST(ChangeType, ReferencesAreFollowed) {
    std::int32_t value = 41;
    Variant ref;
    ref.get()->vt = VT_I4 | VT_BYREF;
    ref.get()->plVal = &value;
    Variant out;
    ASSERT_EQ(change(ref, VT_BSTR, out), S_OK);
    EXPECT_EQ(ole::toUtf8(out.get()->bstrVal), "41");

    Variant inner("7.5");
    Variant vref;
    vref.get()->vt = VT_VARIANT | VT_BYREF;
    // Here the reference leads to a whole variant, so its text is reached in two steps: "7.5" is
    // read and rounds to the even 8.
    vref.get()->pvarVal = inner.get();
    ASSERT_EQ(change(vref, VT_I4, out), S_OK);
    EXPECT_EQ(asInt(out), 8);

    // In place: the reference is replaced by its converted value.
    VARIANT inplace = *ref.get();
    // Source and destination are the same variant, so the value must be read through the reference
    // before the type is overwritten.
    ASSERT_EQ(VariantChangeType(&inplace, &inplace, 0, VT_R8), S_OK);
    EXPECT_EQ(inplace.vt, VT_R8);
    EXPECT_EQ(inplace.dblVal, 41.0);
    // Only the variant was replaced; the integer it pointed to keeps its value.
    EXPECT_EQ(value, 41);
}

TEST(ChangeType, InPlaceReplacesTheString) {
    Variant v("12");
    // The text belongs to the variant being overwritten, so it has to be parsed before the string
    // is freed.
    ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt(), VT_I4);
    EXPECT_EQ(v.get()->lVal, 12);
}

TEST(ChangeType, Dates) {
    Variant out;
    // Dates count days from 30 December 1899 and the fraction is the time of day, so .5 is noon.
    ASSERT_EQ(change(Variant(36526.5), VT_DATE, out), S_OK);  // 2000-01-01 12:00
    EXPECT_EQ(out.get()->date, 36526.5);
    Variant text;
    ASSERT_EQ(change(out, VT_BSTR, text), S_OK);
    EXPECT_EQ(ole::toUtf8(text.get()->bstrVal), "1/1/2000 12:00:00 PM");
    Variant back;
    ASSERT_EQ(change(text, VT_DATE, back), S_OK);
    EXPECT_DOUBLE_EQ(back.get()->date, 36526.5);
    ASSERT_EQ(change(Variant("2024-02-29"), VT_DATE, back), S_OK);
    EXPECT_EQ(back.get()->date, 45351.0);
    ASSERT_EQ(change(back, VT_R8, out), S_OK);
    EXPECT_EQ(out.get()->dblVal, 45351.0);
    Variant zero;
    // Day zero with no time: the text leaves out the date and shows only midnight.
    zero.get()->vt = VT_DATE;
    ASSERT_EQ(change(zero, VT_BSTR, text), S_OK);
    EXPECT_EQ(ole::toUtf8(text.get()->bstrVal), "12:00:00 AM");
    // 2023 has no 29 February, and such a date is refused instead of being moved to 1 March.
    EXPECT_EQ(change(Variant("2023-02-29"), VT_DATE, back), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(change(Variant("hello"), VT_DATE, back), DISP_E_TYPEMISMATCH);
}

TEST(ChangeType, ArraysOnlyToTheirOwnType) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 3);
    Variant arr(psa);
    Variant out;
    // Not even an array of another element type is accepted as a target.
    for (VARTYPE vt : {VARTYPE(VT_BSTR), VARTYPE(VT_I4), VARTYPE(VT_BOOL), VARTYPE(VT_ARRAY | VT_I4)}) EXPECT_EQ(change(arr, vt, out), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(change(arr, VT_ARRAY | VT_UI1, out), S_OK);
    EXPECT_NE(out.get()->parray, psa);  // a copy of its own
    try {
        ole::variantToString(*arr);
        // Reached only when no exception came, so a silent success fails the test.
        FAIL() << "an array has no text";
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Array Byte) into type (OleStr)");
    }
}

TEST(ChangeType, TypeNamesInTheMessage) {
    // The reference flag does not show in the name, while an array puts "Array" before its element
    // type. A type without a name is shown by its number as four hex digits, so VT_INT, 22,
    // becomes $0016.
    struct Case {
        VARTYPE vt;
        const char* name;
    } cases[] = {
        {VT_EMPTY, "Empty"}, {VT_NULL, "Null"}, {VT_I2, "Smallint"}, {VT_I4, "Integer"}, {VT_R4, "Single"},
        {VT_R8, "Double"}, {VT_CY, "Currency"}, {VT_DATE, "Date"}, {VT_BSTR, "OleStr"}, {VT_DISPATCH, "Dispatch"},
        {VT_ERROR, "Error"}, {VT_BOOL, "Boolean"}, {VT_VARIANT, "Variant"}, {VT_UNKNOWN, "Unknown"},
        {VT_DECIMAL, "Decimal"}, {VT_I1, "ShortInt"}, {VT_UI1, "Byte"}, {VT_UI2, "Word"}, {VT_UI4, "LongWord"},
        {VT_I8, "Int64"}, {VT_UI8, "UInt64"}, {VT_ARRAY | VT_UI1, "Array Byte"}, {VT_ARRAY | VT_VARIANT, "Array Variant"},
        {VT_BYREF | VT_I4, "Integer"}, {VT_INT, "$0016"},
    };
    for (const auto& c : cases) EXPECT_STREQ(VariantTypeName(c.vt), c.name);
    // This compares pointers, not text: asking twice for a composed name must return the same
    // storage.
    EXPECT_EQ(VariantTypeName(VT_ARRAY | VT_I2), VariantTypeName(VT_ARRAY | VT_I2));  // stable storage

    Variant null;
    null.get()->vt = VT_NULL;
    // The inner handler checks the message and throws again, so that EXPECT_THROW can check the
    // type.
    EXPECT_THROW(
        {
            try {
                ole::variantToString(*null);
            } catch (const ole::Error& e) {
                EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (OleStr)");
                throw;
            }
        },
        ole::Error);
    try {
        Variant("abc").changedTo(VT_I4);
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (OleStr) into type (Integer)");
    }
    // A value out of range gets its own wording, so the message tells it from an unsuitable type.
    try {
        Variant(1e10).changedTo(VT_I4);
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Overflow while converting variant of type (Double) into type (Integer)");
    }
}

// An object whose value property returns a fixed variant, or fails.
class Valued final : public IDispatch {
public:
    explicit Valued(Variant value, bool hasValue = true) : value_(std::move(value)), hasValue_(hasValue) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts only record: the objects live on the test's stack, so reaching zero must not
    // delete them.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(std::uint32_t* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override {
        // Without a value the object answers as if it had no default property.
        if (id != DISPID_VALUE || !hasValue_) return DISP_E_MEMBERNOTFOUND;
        // A conversion must read the property without arguments and must not call it as a method.
        EXPECT_EQ(flags, DISPATCH_PROPERTYGET);
        EXPECT_EQ(params->cArgs, 0u);
        return VariantCopy(result, value_.get());
    }
    // Starts at 1 for the test's own hold, and is public so that the test can check that
    // conversions return every reference they take.
    ULONG refs = 1;

private:
    Variant value_;
    bool hasValue_;
};

TEST(ChangeType, ObjectsConvertThroughTheirValueProperty) {
    Valued obj(Variant("12.5"));
    Variant out;
    {
        // The inner scope ends this variant, and its reference, before the count is checked.
        Variant v(static_cast<IDispatch*>(&obj));
        ASSERT_EQ(change(v, VT_I4, out), S_OK);
        // The property holds the text "12.5", which is then converted like other text and rounds
        // to the even 12.
        EXPECT_EQ(asInt(out), 12);
        ASSERT_EQ(change(v, VT_BSTR, out), S_OK);
        EXPECT_EQ(ole::toUtf8(out.get()->bstrVal), "12.5");
        // The flag forbids reading the value property, which leaves the object with nothing to
        // convert.
        EXPECT_EQ(VariantChangeType(out.get(), v.get(), VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
        // Object to object keeps the reference.
        ASSERT_EQ(change(v, VT_UNKNOWN, out), S_OK);
        EXPECT_EQ(out.get()->punkVal, static_cast<IUnknown*>(&obj));
        // The last conversion gave out a reference of its own, which must go before the count is
        // read.
        out.clear();
    }
    EXPECT_EQ(obj.refs, 1u);

    Valued none(Variant(), false);
    Variant v(static_cast<IDispatch*>(&none));
    // The object's own member-not-found error does not reach the caller, who sees an ordinary
    // mismatch.
    EXPECT_EQ(change(v, VT_I4, out), DISP_E_TYPEMISMATCH);
    try {
        ole::variantToString(*v);
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Dispatch) into type (OleStr)");
    }
    // A null object pointer has no property to ask and gives the same mismatch.
    Variant nothing(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(change(nothing, VT_I4, out), DISP_E_TYPEMISMATCH);
}

}  // namespace
