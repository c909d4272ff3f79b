/*
 * Checks the Variant wrapper and the plain variant functions, then the helpers that pack bytes
 * into a variant and read them out. Ownership is the common thread: a copy gets its own string,
 * array or reference, while a move or detach hands the value over and leaves VT_EMPTY behind.
 * By-reference variants only point at locals of the test. A Variant clears its content when it
 * goes out of scope, so a borrowed or mislabeled value is given a fitting tag before that happens.
 */
#include <gtest/gtest.h>

#include "platform/ole/Bstr.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/Variant.h"

namespace {

using ole::Variant;

// Counts its references so tests can see copies add and clears release.
struct Counted final : IUnknown {
    // The comma operator clears the out pointer first and then yields the error code as the return
    // value.
    HRESULT QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(Variant, ConstructorsSetTheTag) {
    EXPECT_EQ(Variant().vt(), VT_EMPTY);
    EXPECT_EQ(Variant(std::int32_t{1}).vt(), VT_I4);
    EXPECT_EQ(Variant(std::int64_t{1}).vt(), VT_I8);
    EXPECT_EQ(Variant(1.0).vt(), VT_R8);
    // VARIANT_TRUE is -1, not 1, so a C++ bool has to be converted rather than stored as it is.
    EXPECT_EQ(Variant(true).get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(Variant(false).get()->boolVal, VARIANT_FALSE);
    // Letters outside ASCII show that the text goes from UTF-8 to UTF-16 and back unharmed.
    Variant s("żółw");
    EXPECT_EQ(s.vt(), VT_BSTR);
    EXPECT_EQ(ole::toUtf8(s.get()->bstrVal), "żółw");
    EXPECT_EQ(Variant(std::string("x")).vt(), VT_BSTR);
    // An error variant with this code is how Automation marks an optional argument that was left
    // out.
    EXPECT_EQ(Variant::missing().get()->scode, DISP_E_PARAMNOTFOUND);
    // The Variant takes the array over, so nothing here destroys it. The tag joins VT_ARRAY with
    // the element type.
    Variant arr(SafeArrayCreateVector(VT_BSTR, 0, 2));
    EXPECT_EQ(arr.vt(), VT_ARRAY | VT_BSTR);
}

TEST(Variant, CopiesAreDeepAndReferencesCounted) {
    Counted obj;
    {
        Variant a(static_cast<IUnknown*>(&obj));
        EXPECT_EQ(obj.refs, 2u);
        Variant b = a;
        EXPECT_EQ(obj.refs, 3u);
        // A move passes the reference on, so the count stays at 3 and the source is left empty.
        Variant c = std::move(b);
        EXPECT_EQ(obj.refs, 3u);
        EXPECT_EQ(b.vt(), VT_EMPTY);
        // Assigning over an object releases it, which takes the count from 3 to 2: the test's own
        // hold and a.
        c = Variant(std::int32_t{4});
        EXPECT_EQ(obj.refs, 2u);
    }
    EXPECT_EQ(obj.refs, 1u);

    Variant s("text");
    Variant t = s;
    EXPECT_NE(t.get()->bstrVal, s.get()->bstrVal);
    EXPECT_EQ(ole::toUtf8(t.get()->bstrVal), "text");
}

TEST(Variant, CopyOfAVariantArrayCopiesEveryElement) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    Variant first("one");
    std::int32_t i = 0;
    // The array stores a copy, so first still owns and frees its own string.
    ASSERT_EQ(SafeArrayPutElement(psa, &i, first.get()), S_OK);
    // From here arr owns the array, and psa is only a way to look at it while arr lives.
    Variant arr(psa);
    Variant copy = arr;
    ASSERT_NE(copy.get()->parray, psa);
    auto* a = static_cast<VARIANT*>(psa->pvData);
    auto* b = static_cast<VARIANT*>(copy.get()->parray->pvData);
    EXPECT_NE(a[0].bstrVal, b[0].bstrVal);
    EXPECT_EQ(ole::toUtf8(b[0].bstrVal), "one");
    EXPECT_EQ(b[1].vt, VT_EMPTY);
}

TEST(Variant, CopyIndFollowsReferences) {
    BSTR text = SysAllocString(u"by ref");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &text;
    Variant out;
    // The reference is followed and the string duplicated, so the result drops VT_BYREF and
    // outlives text.
    ASSERT_EQ(VariantCopyInd(out.get(), &ref), S_OK);
    EXPECT_EQ(out.vt(), VT_BSTR);
    EXPECT_NE(out.get()->bstrVal, text);
    EXPECT_EQ(ole::toUtf8(out.get()->bstrVal), "by ref");
    // A plain copy keeps the reference as it is.
    Variant shallow;
    ASSERT_EQ(VariantCopy(shallow.get(), &ref), S_OK);
    EXPECT_EQ(shallow.get()->pbstrVal, &text);
    SysFreeString(text);
    // The string is gone, so the tag is reset to leave nothing that refers to it. No string leaks,
    // because a by-reference variant owns none.
    shallow.get()->vt = VT_EMPTY;

    // A variant reference to a variant reference is refused.
    VARIANT inner, outer;
    VariantInit(&inner);
    inner.vt = VT_VARIANT | VT_BYREF;
    inner.pvarVal = &ref;
    VariantInit(&outer);
    outer.vt = VT_VARIANT | VT_BYREF;
    outer.pvarVal = &inner;
    EXPECT_EQ(VariantCopyInd(out.get(), &outer), E_INVALIDARG);
}

TEST(Variant, ClearRefusesUnknownTypesAndLockedArrays) {
    VARIANT v;
    VariantInit(&v);
    v.vt = 0x7F;
    // With an unknown tag there is no telling what the value owns, so the clear fails and leaves
    // the tag alone.
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 0x7F);
    Variant empty;
    EXPECT_EQ(VariantCopy(empty.get(), &v), DISP_E_BADVARTYPE);

    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 1);
    Variant arr(psa);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    // The failed clear leaves the array with arr. It must be unlocked before arr goes out of
    // scope, or that clear would be refused too.
    EXPECT_EQ(VariantClear(arr.get()), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
}

TEST(Variant, DetachHandsOverWithoutClearingTheSlot) {
    VARIANT slot;
    slot.vt = 0xFFFF;  // an [out] slot holds garbage
    Variant v("abc");
    // The slot has to be overwritten unread: clearing it first would act on the garbage tag.
    v.detach(&slot);
    EXPECT_EQ(v.vt(), VT_EMPTY);
    EXPECT_EQ(slot.vt, VT_BSTR);
    // Adopting empties the slot, so the string has one owner and is freed once.
    Variant owner = Variant::adopt(slot);
    EXPECT_EQ(slot.vt, VT_EMPTY);
    EXPECT_EQ(ole::toUtf8(owner.get()->bstrVal), "abc");
}

TEST(ByteArray, MadeWithLowerBoundZero) {
    const std::uint8_t bytes[] = {1, 2, 3};
    Variant v = ole::makeByteArray(bytes, 3);
    EXPECT_EQ(v.vt(), VT_ARRAY | VT_UI1);
    std::int32_t lo = -9, hi = -9;
    SafeArrayGetLBound(v.get()->parray, 1, &lo);
    SafeArrayGetUBound(v.get()->parray, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(ole::readByteArray(*v), std::vector<std::uint8_t>({1, 2, 3}));

    Variant empty = ole::makeByteArray(nullptr, 0);
    SafeArrayGetLBound(empty.get()->parray, 1, &lo);
    SafeArrayGetUBound(empty.get()->parray, 1, &hi);
    EXPECT_EQ(lo, 0);
    // No elements from lower bound 0 put the upper bound at 0 + 0 - 1 = -1. An empty byte array is
    // still a real array, not a null pointer.
    EXPECT_EQ(hi, -1);
    EXPECT_TRUE(ole::readByteArray(*empty).empty());
}

TEST(ByteArray, ReadThroughReferences) {
    Variant v = ole::makeByteArray(std::vector<std::uint8_t>{9, 8});
    VARIANT vref;
    VariantInit(&vref);
    vref.vt = VT_VARIANT | VT_BYREF;
    vref.pvarVal = v.get();
    EXPECT_EQ(ole::readByteArray(vref), std::vector<std::uint8_t>({9, 8}));
    SAFEARRAY* psa = v.get()->parray;
    VARIANT aref;
    VariantInit(&aref);
    aref.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
    // This form points at the array pointer, not at the array, so the reader has one more step to
    // follow.
    aref.pparray = &psa;
    EXPECT_EQ(ole::readByteArray(aref), std::vector<std::uint8_t>({9, 8}));
    // Two steps in a row: a variant reference leading to an array reference.
    vref.pvarVal = &aref;
    EXPECT_EQ(ole::readByteArray(vref), std::vector<std::uint8_t>({9, 8}));
}

TEST(ByteArray, RefusesWhatIsNoByteArray) {
    // Two by two bytes: the element type is right, but the number of dimensions is not.
    SAFEARRAYBOUND two[] = {{2, 0}, {2, 0}};
    Variant mislabeled(SafeArrayCreateVector(VT_I4, 0, 4));
    // The array keeps its own element type, and the reader must check it: four VT_I4 elements take
    // 16 bytes, not the 4 the tag promises.
    mislabeled.get()->vt = VT_ARRAY | VT_UI1;  // the tag says bytes, the elements are not
    Variant nullArray;
    nullArray.get()->vt = VT_ARRAY | VT_UI1;
    Variant cases[] = {
        Variant(),
        Variant("bytes"),
        Variant(std::int32_t{3}),
        Variant(SafeArrayCreateVector(VT_I2, 0, 2)),
        Variant(SafeArrayCreateVector(VT_VARIANT, 0, 2)),
        Variant(SafeArrayCreate(VT_UI1, 2, two)),
    };
    for (const auto& v : cases) {
        try {
            ole::readByteArray(*v);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << VariantTypeName(v.vt());
        } catch (const ole::Error& e) {
            EXPECT_STREQ(e.what(), "Variant does not hold a byte array");
        }
    }
    EXPECT_THROW(ole::readByteArray(*mislabeled), ole::Error);
    EXPECT_THROW(ole::readByteArray(*nullArray), ole::Error);
    // The tag matches the elements again before the Variant clears the array.
    mislabeled.get()->vt = VT_ARRAY | VT_I4;
}

}  // namespace
