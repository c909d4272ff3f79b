/*
 * Follows class activation from registry text to a living object. The fixture writes the keys of a
 * class, and the tests look it up by ProgID or CLSID, create it through the library named there
 * and check the HRESULT of each way it can fail. A loaded library stays cached until
 * CoFreeUnusedLibraries finds it idle, so tests release their objects before calling that. Classes
 * offered from inside the program are asked before the registry, and the last test covers that
 * order and the withdrawal of offers.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ClassTable.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Registry.h"

namespace {

// The test server defines the same value and kThing is its text form, so the three have to change
// together.
PIX_DEFINE_IID(CLSID_TestThing, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
// Differs from CLSID_TestThing in the last byte only, so a comparison that stops early would
// confuse the two.
PIX_DEFINE_IID(CLSID_Other, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56);
constexpr const char* kThing = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kOther = "{11111111-2222-3333-4444-555555555556}";

class Activation : public RegistryFixture {
protected:
    // Writes both directions of the name: the ProgID key under the CLSID serves ProgIDFromCLSID,
    // and the Clsid key under the ProgID serves CLSIDFromProgID. Calling it again for the same
    // CLSID replaces the library, which FailurePaths relies on.
    void registerClass(const char* clsid, const std::string& progId, const std::string& library) {
        ole::RegistryTransaction t;
        const std::string key = std::string("CLSID\\") + clsid;
        t.setValue(key, "", "Test Object");
        t.setValue(key + "\\InprocServer32", "", library);
        t.setValue(key + "\\ProgID", "", progId);
        t.setValue(progId + "\\Clsid", "", clsid);
        t.commit();
    }
};

TEST_F(Activation, ProgIdsAndClsids) {
    registerClass(kThing, "Test.Thing", OLE_TEST_SERVER);
    CLSID c{};
    ASSERT_EQ(CLSIDFromProgID(u"Test.Thing", &c), S_OK);
    EXPECT_EQ(c, CLSID_TestThing);
    // ProgIDs are found without regard to case.
    ASSERT_EQ(CLSIDFromProgID(u"test.THING", &c), S_OK);
    ASSERT_EQ(CLSIDFromString(u"Test.Thing", &c), S_OK);  // a ProgID where a CLSID text is expected
    EXPECT_EQ(c, CLSID_TestThing);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Missing", &c), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"", &c), CO_E_CLASSSTRING);
    // A backslash separates registry keys, so a ProgID containing one is refused as malformed
    // instead of being looked up as a path.
    EXPECT_EQ(CLSIDFromProgID(u"Test\\Thing", &c), CO_E_CLASSSTRING);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestThing, &progId), S_OK);
    EXPECT_EQ(ole::toUtf8(static_cast<const OLECHAR*>(progId)), "Test.Thing");
    // The text is allocated for the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(progId);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Other, &progId), REGDB_E_CLASSNOTREG);
}

TEST_F(Activation, CreatesThroughTheLibraryAndUnloadsWhenIdle) {
    registerClass(kThing, "Test.Thing", OLE_TEST_SERVER);
    ole::ComPtr<IUnknown> obj;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.putVoid()), S_OK);
    ASSERT_TRUE(obj);
    // The library is cached: a second object comes from the same load.
    ole::ComPtr<IUnknown> second;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, second.putVoid()), S_OK);
    // The first word of an object with virtual methods points to its method table, so equal words
    // mean the same class from the same load.
    EXPECT_EQ(*reinterpret_cast<void**>(obj.get()), *reinterpret_cast<void**>(second.get()));  // same method table
    second.reset();

    CoFreeUnusedLibraries();  // an object is alive: the library stays
    // The ComPtr holds the one reference, so adding another gives 2. The call also runs code
    // inside the library, which works only while it is still loaded.
    EXPECT_EQ(obj->AddRef(), 2u);
    obj->Release();
    obj.reset();
    CoFreeUnusedLibraries();  // now it may go
    // Creation has to work again after the library was let go, by loading it anew.
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.putVoid()), S_OK);
    obj.reset();
    CoFreeUnusedLibraries();
}

TEST_F(Activation, FailurePaths) {
    // A non-null start value lets the check below prove that a failed call clears the pointer.
    void* p = reinterpret_cast<void*>(1);
    // Not registered at all.
    EXPECT_EQ(CoCreateInstance(CLSID_Other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    // Registered against a library that does not serve that CLSID.
    registerClass(kOther, "Test.Other", OLE_TEST_SERVER);
    EXPECT_EQ(CoCreateInstance(CLSID_Other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
    // The class object refuses aggregation for anything but IUnknown, and unknown interfaces.
    registerClass(kThing, "Test.Thing", OLE_TEST_SERVER);
    ole::ComPtr<IUnknown> outer;
    // The outer pointer only has to be non-null: the server's CreateInstance tests it and returns
    // before using it.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, reinterpret_cast<IUnknown*>(&p), CLSCTX_INPROC_SERVER, IID_IDispatch, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &p), E_NOINTERFACE);
    // Only in-process servers exist.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, 0x4, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    // A library that cannot be loaded, and one without the export.
    registerClass(kThing, "Test.Thing", "/nonexistent/libnothing.so");
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_DLLNOTFOUND);
    IErrorInfo* info = nullptr;
    // The failed load also leaves an error object, whose reference belongs to the caller and is
    // released below, as is the description text.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);  // says which library and why
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_NE(ole::toUtf8(text).find("/nonexistent/libnothing.so"), std::string::npos);
    SysFreeString(text);
    info->Release();
    registerClass(kThing, "Test.Thing", OLE_TEST_NOEXPORT);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_ERRORINDLL);
    // Asking for the class object alone meets the same missing export, before any instance is
    // involved.
    EXPECT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p), CO_E_ERRORINDLL);
    EXPECT_EQ(p, nullptr);
}

TEST_F(Activation, CorruptRegistryIsNotAMissingClass) {
    writeText(registry, "not a registry\n");
    CLSID c;
    void* p;
    // Both calls report E_FAIL instead of the codes for an unknown ProgID or an unregistered
    // class, so a damaged registry can be told from a missing entry.
    EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", &c), E_FAIL);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), E_FAIL);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->Release();
}

// A server built into the program: its class object is a static thing that
// answers for CLSID_TestThing only.
struct BuiltInFactory final : IClassFactory {
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The comma expression clears the output first and then yields E_NOINTERFACE as the return
        // value.
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return *ppv = nullptr, E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // Fixed counts are enough because the object is static and no release may destroy it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Returns the factory itself as the new object, so the test can recognise by its address who
    // served the class.
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override { return *ppv = this, S_OK; }
    HRESULT LockServer(VARIANT_BOOL) override { return S_OK; }
} builtIn;

HRESULT builtInClasses(REFCLSID rclsid, REFIID riid, void** ppv) {
    *ppv = nullptr;
    // CLASS_E_CLASSNOTAVAILABLE means that this offer does not know the class, and the search goes
    // on.
    return rclsid == CLSID_TestThing ? builtIn.QueryInterface(riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT refusingClasses(REFCLSID rclsid, REFIID, void** ppv) {
    *ppv = nullptr;
    // Any other failure ends the search, which is why CLSID_Other gets E_ACCESSDENIED here.
    return rclsid == CLSID_Other ? E_ACCESSDENIED : CLASS_E_CLASSNOTAVAILABLE;
}

TEST_F(Activation, OfferedClassesComeBeforeTheRegistry) {
    registerClass(kThing, "Test.Thing", OLE_TEST_SERVER);
    void* p = nullptr;
    {
        ole::ClassOffer offer(&builtInClasses);
        // Offering the same function again adds no second entry; otherwise it would still answer
        // after the ClassOffer has gone.
        ole::offerClasses(&builtInClasses);  // offered twice, withdrawn once
        ole::ClassOffer refusing(&refusingClasses);
        ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), S_OK);
        EXPECT_EQ(p, &builtIn);
        // An offer's own failure is the answer; a class no offer serves goes to the registry.
        EXPECT_EQ(CoCreateInstance(CLSID_Other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), E_ACCESSDENIED);
    }
    // CLSID_Other is not registered in this test, so with the refusing offer withdrawn the
    // registry's own answer appears.
    EXPECT_EQ(CoCreateInstance(CLSID_Other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    // Withdrawn: the registered library serves the class again.
    ole::ComPtr<IUnknown> obj;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.putVoid()), S_OK);
    EXPECT_NE(static_cast<void*>(obj.get()), static_cast<void*>(&builtIn));
    obj.reset();
    CoFreeUnusedLibraries();
}

}  // namespace
