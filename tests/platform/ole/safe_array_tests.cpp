/*
 * Exercises the safe array functions directly, from creation and bounds through element copies to
 * locking and a two-dimensional layout. The functions return plain pointers, so each test destroys
 * the arrays it makes. Ownership is checked from outside: string copies must have different
 * addresses, and a counting object shows how many references the arrays hold.
 */
#include <gtest/gtest.h>

#include "platform/ole/Bstr.h"
#include "platform/ole/Variant.h"

namespace {

// Release never deletes, so the object can live on the stack and refs can still be read after the
// arrays have let go. The count starts at 1 for the test's own hold.
struct Counted final : IUnknown {
    HRESULT QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(SafeArray, VectorBoundsAndElementSizes) {
    struct Case {
        VARTYPE vt;
        ULONG size;
    } cases[] = {{VT_UI1, 1}, {VT_I2, 2}, {VT_BOOL, 2}, {VT_I4, 4}, {VT_R4, 4}, {VT_R8, 8}, {VT_CY, 8},
                 {VT_BSTR, sizeof(void*)}, {VT_UNKNOWN, sizeof(void*)}, {VT_VARIANT, sizeof(VARIANT)}};
    for (const auto& c : cases) {
        // The last argument is a count, not an upper bound: 5 elements from -2 give the bounds -2
        // to 2.
        SAFEARRAY* psa = SafeArrayCreateVector(c.vt, -2, 5);
        ASSERT_NE(psa, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
        EXPECT_EQ(SafeArrayGetDim(psa), 1u);
        VARTYPE vt = 0;
        ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        std::int32_t lo, hi;
        ASSERT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
        EXPECT_EQ(lo, -2);
        EXPECT_EQ(hi, 2);
        // Dimensions are numbered from 1 in these calls, so a vector has no dimension 2.
        EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
}

TEST(SafeArray, ElementsInAndOutWithBounds) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 1, 3);
    std::int32_t value = 77, index = 3;
    ASSERT_EQ(SafeArrayPutElement(psa, &index, &value), S_OK);
    std::int32_t got = 0;
    ASSERT_EQ(SafeArrayGetElement(psa, &index, &got), S_OK);
    EXPECT_EQ(got, 77);
    // With bounds 1 to 3, 0 and 4 are the nearest misses. INT32_MIN minus the lower bound does not
    // fit in 32 bits, so a check built on that subtraction could wrap.
    for (std::int32_t bad : {0, 4, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(SafeArrayGetElement(psa, &bad, &got), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(psa, &bad, &value), DISP_E_BADINDEX);
    }
    SafeArrayDestroy(psa);
}

TEST(SafeArray, StringsAreCopiedInAndOutAndFreed) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ole::Bstr text("hello");
    std::int32_t i = 1;
    // A string element is passed as the BSTR itself, whereas an integer is passed by address.
    // Reading takes the address of a variable for both.
    ASSERT_EQ(SafeArrayPutElement(psa, &i, text.get()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(psa, &i, text.get()), S_OK);  // replacing frees the old copy
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
    EXPECT_NE(out, text.get());
    EXPECT_EQ(ole::toUtf8(out), "hello");
    SysFreeString(out);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    // If the two arrays shared one string, destroying both would free it twice.
    EXPECT_NE(static_cast<BSTR*>(copy->pvData)[1], static_cast<BSTR*>(psa->pvData)[1]);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);  // the sanitizer build sees any leak
}

TEST(SafeArray, ObjectsAreReferenced) {
    Counted obj;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    std::int32_t i = 0;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, static_cast<IUnknown*>(&obj)), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
    EXPECT_EQ(obj.refs, 3u);
    // Gives back the reference that reading the element added, so the count is 2 before the copy
    // raises it to 3.
    out->Release();
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    EXPECT_EQ(obj.refs, 3u);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(psa);
    EXPECT_EQ(obj.refs, 1u);
}

TEST(SafeArray, LocksGuardDestruction) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 4);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    // The refused destroy leaves the array whole, so the later unlock and destroy still work on
    // it.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // The lock count is already zero here, and one more unlock is an error.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TwoDimensionsIndexRightmostFirst) {
    SAFEARRAYBOUND b[] = {{2, 0}, {3, 10}};  // [0..1][10..12]
    SAFEARRAY* psa = SafeArrayCreate(VT_I2, 2, b);
    ASSERT_NE(psa, nullptr);
    std::int32_t lo, hi;
    SafeArrayGetLBound(psa, 2, &lo);
    SafeArrayGetUBound(psa, 2, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 12);
    std::int32_t idx[] = {12, 1};  // rightmost dimension first
    std::int16_t v = 5;
    ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
    // Both indices are at their upper bounds, so the element is number 5 of 2 * 3 = 6, counted
    // from zero, whichever dimension varies fastest.
    EXPECT_EQ(static_cast<std::int16_t*>(psa->pvData)[5], 5);  // the last element
    std::int32_t bad[] = {13, 0};
    EXPECT_EQ(SafeArrayPutElement(psa, bad, &v), DISP_E_BADINDEX);
    SafeArrayDestroy(psa);
}

}  // namespace
