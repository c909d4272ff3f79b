// libpixmora.so as a client meets it: loaded with dlopen, reached through its
// four entry points; and the type library it is generated from.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Pixmora.h"
#include "PixmoraTypeInfo.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Registry.h"
#include "platform/ole/TypeInfo.h"
#include "platform/ole/Variant.h"

namespace fs = std::filesystem;

namespace {

// Besides being the path given to dlopen, this is the exact text that registration must store,
// since expectRegistered compares the two as strings.
const std::string kLibrary = std::string(PIXMORA_BINARY_DIR) + "/libpixmora.so";

// One row of expected facts about a creatable class. The two GUIDs are held by address, so a row
// refers to the library's own constants and not to copies.
struct Entry {
    const char* name;
    const char* progId;
    // Registration stores this text twice: under the CLSID key and under the ProgID key.
    const char* description;
    const CLSID* clsid;
    const IID* iid;
    // Compared with the name that the object's own type information reports.
    const char* interfaceName;
};

// The classes with a class object, in load order.
const Entry kClasses[] = {
    {"Image", "Pixmora.Image", "Image Object", &CLSID_Image, &IID_IImage, "IImage"},
    {"Gif", "Pixmora.Gif", "Gif Object", &CLSID_Gif, &IID_IGif, "IGif"},
    {"Chart", "Pixmora.Chart", "Chart Object", &CLSID_Chart, &IID_IChart, "IChart"},
    {"ChartX", "Pixmora.ChartX", "ChartX Object", &CLSID_ChartX, &IID_IChartX, "IChartX"},
    {"PieSerie", "Pixmora.PieSerie", "PieSerie Object", &CLSID_PieSerie, &IID_IPieSerie, "IPieSerie"},
    {"BarSerie", "Pixmora.BarSerie", "BarSerie Object", &CLSID_BarSerie, &IID_IBarSerie, "IBarSerie"},
    {"GDI", "Pixmora.GDI", "GDI Object", &CLSID_GDI, &IID_IGDI, "IGDI"},
    {"Capture", "Pixmora.Capture", "Capture Object", &CLSID_Capture, &IID_ICapture, "ICapture"},
};

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT (*)();

// Owns one dlopen reference. When loading fails the handle and all four function pointers stay
// null, so a user must test the handle before calling anything. RTLD_NOW resolves the functions at
// load time, which makes an unresolved one show up here and not in the middle of a test.
struct Library {
    explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) return;
        getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<PlainFn>(dlsym(handle, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<PlainFn>(dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<PlainFn>(dlsym(handle, "DllUnregisterServer"));
    }
    // Objects from the library have their code inside it, so they must be released before this
    // runs.
    ~Library() {
        if (handle) dlclose(handle);
    }
    // The HRESULT is dropped, so a failure shows only as an empty pointer. The returned factory is
    // itself a held object and makes canUnloadNow answer S_FALSE until it is released.
    ole::ComPtr<IClassFactory> factory(const CLSID& clsid) const {
        ole::ComPtr<IClassFactory> f;
        getClassObject(clsid, IID_IClassFactory, f.putVoid());
        return f;
    }
    void* handle;
    GetClassObjectFn getClassObject = nullptr;
    PlainFn canUnloadNow = nullptr, registerServer = nullptr, unregisterServer = nullptr;
};

// The text is 38 characters, braces included, plus a terminator, so 39 of the 40 places are used.
// Passing 38 to toUtf8 leaves the terminator out.
std::string guidText(const GUID& g) {
    OLECHAR buf[40];
    StringFromGUID2(g, buf, 40);
    return ole::toUtf8(buf, 38);
}

// Turns an absent value into ordinary text, so that one EXPECT_EQ can check presence as well as
// absence and print what it found.
std::string value(const std::string& key, const std::string& name = "") {
    return ole::readRegistryValue(key, name).value_or("<missing>");
}

// Reads to the end of the stream without asking for a size first, which also suits
// /proc/self/maps, whose reported size is zero. A file that cannot be opened gives an empty
// string.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One loaded library serves the whole suite, while each test gets its own folder and registry
// path. The library's counts of objects and locks therefore carry over between tests: a test that
// leaves something held breaks the canUnloadNow checks of a later one.
class Server : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lib = new Library(kLibrary); }
    static void TearDownTestSuite() {
        delete lib;
        lib = nullptr;
    }
    void SetUp() override {
        // A failed load is reported here and not in SetUpTestSuite. The assertion keeps the test
        // body from running with null entry points.
        ASSERT_NE(lib->handle, nullptr) << dlerror();
        // This has to be a writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/pixmora-server-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        registry = dir / "registry";
        // The environment belongs to the process, so the loaded library and the registry functions
        // called directly by the tests see the same path. Only the path is set; the file does not
        // exist yet.
        setenv("PIXMORA_REGISTRY", registry.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    static inline Library* lib = nullptr;
    fs::path dir;
    fs::path registry;
};

// Asks nm for the dynamic symbols the library defines. A helper function that becomes visible by
// accident fails this test just as a lost entry point does.
TEST_F(Server, ExportsOnlyTheFourEntryPoints) {
    FILE* nm = popen(("nm -D --defined-only '" + kLibrary + "' 2>&1").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        std::istringstream in(line);
        std::string address, type, name;
        // A line counts only when it has address, type and name. Error text from nm arrives in the
        // same stream, and three or more words of it would add a stray name, so a failing nm
        // cannot pass.
        if (in >> address >> type >> name) names.insert(name);
    }
    pclose(nm);
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"}));
}

// Takes each class through the steps of a late-bound client: factory, IDispatch, its own
// interface, type information and error support.
TEST_F(Server, EveryClassIsCreatableWithItsTypeInformation) {
    for (const Entry& e : kClasses) {
        auto f = lib->factory(*e.clsid);
        ASSERT_TRUE(f) << e.name;
        ole::ComPtr<IDispatch> d;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, d.putVoid()), S_OK) << e.name;
        ole::ComPtr<IUnknown> typed;
        EXPECT_EQ(d->QueryInterface(*e.iid, typed.putVoid()), S_OK) << e.name;

        // The pointer starts as a non-null dummy, so the null check proves that the failing call
        // cleared it. Index 0 is the only one that has type information.
        ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
        EXPECT_EQ(d->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
        EXPECT_EQ(none, nullptr);
        ole::ComPtr<ITypeInfo> info;
        ASSERT_EQ(d->GetTypeInfo(0, 0, info.put()), S_OK);
        BSTR name = nullptr;
        // MEMBERID_NIL asks about the interface itself and not one of its members. The returned
        // string belongs to the caller, hence the SysFreeString below.
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(ole::toUtf8(name), e.interfaceName);
        SysFreeString(name);

        auto sei = d.as<ISupportErrorInfo>();
        ASSERT_TRUE(sei) << e.name;
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*e.iid), S_OK);
        // IJpg stands for a foreign interface here: no row of kClasses uses it, so S_FALSE is
        // right for each of them.
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IJpg), S_FALSE);
    }
}

// Jpg is described in the type library but has no class object, so asking for it must end exactly
// like asking for an unknown CLSID.
TEST_F(Server, JpgAndUnknownClassesAreNotAvailable) {
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const CLSID* c : {&CLSID_Jpg, &unknown}) {
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(lib->getClassObject(*c, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(p, nullptr);
    }
    // With no place to store a result, the call must return E_POINTER and not write through the
    // null.
    EXPECT_EQ(lib->getClassObject(CLSID_Image, IID_IClassFactory, nullptr), E_POINTER);
    void* p = reinterpret_cast<void*>(1);
    // The class exists but its class object is no stream, so the error names the interface and not
    // the class.
    EXPECT_EQ(lib->getClassObject(CLSID_Image, IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// Counts its own references; hands every other interface to the inner object.
class Outer final : public IUnknown {
public:
    // Only IUnknown is answered here, which makes this object the identity of the whole aggregate.
    // Any other request goes to the inner object, whose interfaces then count their references on
    // this one.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the test keeps this object on the stack.
    ULONG Release() override { return --refs; }
    // Starts at 1 for the test's own hold, so 2 means exactly one interface of the inner object is
    // out.
    ULONG refs = 1;
    // The inner object's own IUnknown, which controls its lifetime and does not forward to the
    // outer object.
    ole::ComPtr<IUnknown> inner;
};

// Covers a null result pointer, aggregation and an unsupported interface, then checks that none of
// these paths left an object behind.
TEST_F(Server, ClassFactoryEdgeCases) {
    auto f = lib->factory(CLSID_Image);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);

    Outer outer;
    void* p = reinterpret_cast<void*>(1);
    // An aggregate may only be created by asking for IUnknown, since the outer object needs the
    // inner one's private IUnknown. Any other interface is refused and the result cleared.
    EXPECT_EQ(f->CreateInstance(&outer, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);

    ASSERT_EQ(f->CreateInstance(&outer, IID_IUnknown, outer.inner.putVoid()), S_OK);
    {
        ole::ComPtr<IImage> image;
        ASSERT_EQ(outer.QueryInterface(IID_IImage, image.putVoid()), S_OK);
        EXPECT_EQ(outer.refs, 2u);  // the aggregated object's interfaces count on the outer one
        ole::ComPtr<IUnknown> identity;
        // Asked for IUnknown, the inner interface must lead back to the outer object. This hold
        // brings the count to 3, and leaving the block returns both, which gives the 1 expected
        // below.
        ASSERT_EQ(image->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
        EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
    }
    EXPECT_EQ(outer.refs, 1u);
    // Releases the aggregated object. Kept until the end, it would make the canUnloadNow check
    // below answer S_FALSE.
    outer.inner.reset();

    // An interface the object does not offer: nothing is kept alive.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // The factory counts as held too, so it goes before the check. S_OK then also shows that the
    // refused IStream request left no object alive.
    f.reset();
    EXPECT_EQ(lib->canUnloadNow(), S_OK);
}

// Removes the three kinds of hold one at a time: class object, created object and server lock. It
// needs a library with nothing held at the start, which the first line verifies.
TEST_F(Server, CanUnloadOnlyWhenNothingIsHeld) {
    EXPECT_EQ(lib->canUnloadNow(), S_OK);
    auto f = lib->factory(CLSID_Gif);
    EXPECT_EQ(lib->canUnloadNow(), S_FALSE) << "a class object is held";
    ole::ComPtr<IDispatch> gif;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, gif.putVoid()), S_OK);
    // The lock belongs to the library and not to this factory, so it outlives the release on the
    // next line.
    ASSERT_EQ(f->LockServer(VARIANT_TRUE), S_OK);
    f.reset();
    EXPECT_EQ(lib->canUnloadNow(), S_FALSE) << "an object and a lock are held";
    gif.reset();
    EXPECT_EQ(lib->canUnloadNow(), S_FALSE) << "a lock is held";
    // The factory that took the lock is gone. A newly fetched one can undo it, because both work
    // on the same count.
    f = lib->factory(CLSID_Gif);
    ASSERT_EQ(f->LockServer(VARIANT_FALSE), S_OK);
    f.reset();
    EXPECT_EQ(lib->canUnloadNow(), S_OK);
}

// The ChartX and the Chart make their Image through the runtime, from this
// copy of the library, with nothing registered; a client that keeps that
// Image after releasing its chart keeps the library loaded.
TEST_F(Server, ChartsMakeTheirImageUnregisteredAndItKeepsTheLibrary) {
    for (const CLSID* clsid : {&CLSID_ChartX, &CLSID_Chart}) {
        ole::ComPtr<IDispatch> chart;
        // The factory is a temporary that is released at the end of this statement, so it cannot
        // be what keeps the library loaded further down.
        ASSERT_EQ(lib->factory(*clsid)->CreateInstance(nullptr, IID_IDispatch, chart.putVoid()), S_OK);
        DISPID id = 0;
        // GetIDsOfNames takes pointers to non-const text although names are input only, hence the
        // cast.
        LPOLESTR name = const_cast<LPOLESTR>(u"Image");
        ASSERT_EQ(chart->GetIDsOfNames(IID_IDispatch, &name, 1, 0, &id), S_OK);
        DISPPARAMS none{};
        ole::Variant image;
        ASSERT_EQ(chart->Invoke(id, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, image.get(), nullptr, nullptr), S_OK);
        ASSERT_EQ(image.get()->vt, VT_DISPATCH);
        // From here the Variant holds the only reference. Clearing it below must bring the library
        // back to S_OK, which also shows that the chart itself was destroyed.
        chart.reset();
        EXPECT_EQ(lib->canUnloadNow(), S_FALSE) << "the chart's Image is held";
        image.clear();
        EXPECT_EQ(lib->canUnloadNow(), S_OK);
    }
}

// GStreamer, cairo and libtiff, and the libraries behind them, are mapped when
// first needed, not at every start of a script: making the objects needs none.
TEST_F(Server, HeavyLibrariesAreMappedOnlyWhenNeeded) {
    // Searches the process's memory map for part of a file name, so a version suffix after the
    // name does not matter.
    auto mapped = [](const char* name) { return fileText("/proc/self/maps").find(name) != std::string::npos; };
    const char* const heavy[] = {"libgstreamer-1.0", "libcairo", "libtiff"};
    // A library mapped by an earlier case may stay mapped, and then its absence could not be
    // shown. The case is skipped in that situation and does not fail.
    for (const char* name : heavy)
        if (mapped(name)) GTEST_SKIP() << "an earlier case in this process has used " << name;
    for (const Entry& e : kClasses) {
        // Capture is left out of this round and created separately after the check, where its
        // device list is read.
        if (*e.clsid == CLSID_Capture) continue;
        ole::ComPtr<IDispatch> d;
        ASSERT_EQ(lib->factory(*e.clsid)->CreateInstance(nullptr, IID_IDispatch, d.putVoid()), S_OK) << e.name;
    }
    for (const char* name : heavy) EXPECT_FALSE(mapped(name)) << name;

    // Supplies the device that is expected in the list below, so the result does not depend on a
    // camera being attached. It must be set before the list is read, and is removed at the end
    // because the environment outlives this test.
    setenv("PIXMORA_TEST_DEVICES", "video:Test Camera", 1);
    ole::ComPtr<ICapture> capture;
    ASSERT_EQ(lib->factory(CLSID_Capture)->CreateInstance(nullptr, IID_ICapture, capture.putVoid()), S_OK);
    BSTR devices = nullptr;
    ASSERT_EQ(capture->get_VideoDevices(&devices), S_OK);
    EXPECT_NE(ole::toUtf8(devices).find("Test Camera"), std::string::npos);
    SysFreeString(devices);
    // The counterpart of the check above: listing devices is a real use, so the library must be
    // mapped by now.
    EXPECT_TRUE(mapped("libgstreamer-1.0"));
    unsetenv("PIXMORA_TEST_DEVICES");
}

// Follows a member's failure through late binding, where Invoke's own result only says that an
// exception occurred and the details travel in EXCEPINFO.
TEST_F(Server, FailingMemberReportsThroughInvoke) {
    auto f = lib->factory(CLSID_Image);
    ole::ComPtr<IDispatch> image;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, image.putVoid()), S_OK);
    LPOLESTR name = const_cast<LPOLESTR>(u"loadbitmap");
    DISPID id = 0;
    ASSERT_EQ(image->GetIDsOfNames(IID_IDispatch, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 35);
    // The folder was made for this test and is empty, so the file is certain not to exist.
    ole::Variant file((dir / "missing.bmp").string());
    // One positional argument and no named ones.
    DISPPARAMS dp{file.get(), nullptr, 1, 0};
    EXCEPINFO e{};
    // The member's own HRESULT is not returned here but placed in the scode field, which is
    // checked below.
    EXPECT_EQ(image->Invoke(id, IID_IDispatch, 0, DISPATCH_METHOD, &dp, nullptr, &e, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(ole::toUtf8(e.bstrSource), "Pixmora.Image");
    // Until the Image object is built, its members are honest gaps.
    if (e.scode == E_NOTIMPL)
        EXPECT_EQ(ole::toUtf8(e.bstrDescription), "Not implemented");
    else
        EXPECT_EQ(e.scode, E_UNEXPECTED);
    // The three strings belong to the caller after the call. SysFreeString accepts null, so a
    // field that was not filled needs no test.
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
}

// Checks the complete set of entries for a library stored at the given path. The path is a
// parameter because the library has to register wherever it was loaded from.
void expectRegistered(const std::string& path) {
    const std::string libid = "{B31910A8-8FE0-4E4F-A500-3C735707248A}";
    EXPECT_EQ(value("TypeLib\\" + libid + "\\1.0"), "Pixmora Library");
    EXPECT_EQ(value("TypeLib\\" + libid + "\\1.0\\0\\win32"), path);
    EXPECT_EQ(value("TypeLib\\" + libid + "\\1.0\\FLAGS"), "0");
    // The help folder is the library's own folder with a closing slash: /a/b/libpixmora.so gives
    // /a/b/.
    EXPECT_EQ(value("TypeLib\\" + libid + "\\1.0\\HELPDIR"), fs::path(path).parent_path().string() + "/");
    EXPECT_EQ(value("Interface\\" + guidText(IID_IGDI)), "IGDI");
    EXPECT_EQ(value("Interface\\" + guidText(IID_IGDI) + "\\TypeLib"), libid);
    // The links are checked in both directions, from CLSID to ProgID and back, because clients
    // start from either end.
    for (const Entry& e : kClasses) {
        const std::string key = "CLSID\\" + guidText(*e.clsid);
        EXPECT_EQ(value(key), e.description);
        EXPECT_EQ(value(key + "\\InprocServer32"), path);
        EXPECT_EQ(value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(value(e.progId), e.description);
        EXPECT_EQ(value(std::string(e.progId) + "\\Clsid"), guidText(*e.clsid));
        EXPECT_EQ(value(key + "\\ProgID"), e.progId);
        EXPECT_EQ(value(key + "\\Version"), "1.0");
        EXPECT_EQ(value(key + "\\TypeLib"), libid);
    }
    // The keys above are computed from the same constants the library uses, so a changed GUID
    // would pass unnoticed. This literal pins one of them.
    EXPECT_EQ(guidText(CLSID_Image), "{6C51C74C-1C6D-4E96-9B05-39A52626228F}");
    // Having no class object, Jpg must not be registered: a client would find the entry and then
    // fail to create the object.
    EXPECT_EQ(value("CLSID\\" + guidText(CLSID_Jpg)), "<missing>");
    EXPECT_EQ(value("Pixmora.Jpg"), "<missing>");
}

TEST_F(Server, RegistersAndUnregistersTwice) {
    // An entry that belongs to another component. It has to survive both rounds of unregistering.
    ASSERT_EQ(RegSetValue("CLSID\\{00000000-0000-0000-0000-0000000000AA}", "", "someone else"), S_OK);
    ASSERT_EQ(lib->registerServer(), S_OK);
    expectRegistered(kLibrary);
    const std::string once = fileText(registry);
    ASSERT_EQ(lib->registerServer(), S_OK);
    // Registering again must leave the file byte for byte the same, with nothing doubled or
    // reordered.
    EXPECT_EQ(fileText(registry), once);

    // Registered, the classes are reached the way any client reaches them.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Pixmora.Gif", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Gif);
    ole::ComPtr<IDispatch> gif;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, gif.putVoid()), S_OK);
    gif.reset();
    EXPECT_NE(CLSIDFromProgID(u"Pixmora.Jpg", &clsid), S_OK);

    // In the second round nothing is left to remove, and that must still count as success.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(lib->unregisterServer(), S_OK) << round;
        for (const Entry& e : kClasses) {
            EXPECT_EQ(value("CLSID\\" + guidText(*e.clsid)), "<missing>");
            EXPECT_EQ(value(e.progId), "<missing>");
        }
        EXPECT_EQ(value("TypeLib\\{B31910A8-8FE0-4E4F-A500-3C735707248A}\\1.0"), "<missing>");
        // Asks for the parent key itself and not for a value, so an empty key left behind after
        // its version was removed is caught.
        EXPECT_FALSE(ole::RegistryTransaction().keyExists("TypeLib\\{B31910A8-8FE0-4E4F-A500-3C735707248A}"));
        EXPECT_EQ(value("Interface\\" + guidText(IID_IImage)), "<missing>");
        EXPECT_EQ(value("CLSID\\{00000000-0000-0000-0000-0000000000AA}"), "someone else");
    }
}

TEST_F(Server, PathWithBlanksIsStoredAsItIs) {
    const fs::path folder = dir / "Program Files" / "pix mora";
    fs::create_directories(folder);
    const fs::path copy = folder / "libpixmora.so";
    fs::copy_file(kLibrary, copy);
    // The copy is a different file, so it is loaded as a second library with its own state.
    // Finding its path in the registry shows that the library stores its actual location, unquoted
    // and unescaped. It is unloaded before TearDown deletes the folder.
    Library other(copy.string());
    ASSERT_NE(other.handle, nullptr) << dlerror();
    ASSERT_EQ(other.registerServer(), S_OK);
    expectRegistered(copy.string());
}

TEST_F(Server, RegistryFailureIsEFailAndWritesNothing) {
    // A store that cannot be read: nothing is written, both calls fail.
    {
        std::ofstream bad(registry);
        bad << "\x01\x02 this is not a registry\n[[[";
    }
    const std::string before = fileText(registry);
    EXPECT_EQ(lib->registerServer(), E_FAIL);
    EXPECT_EQ(lib->unregisterServer(), E_FAIL);
    EXPECT_EQ(fileText(registry), before);
    // A store that cannot be written: its folder is a file.
    fs::remove(registry);
    // The temporary stream closes at the end of this statement, so the file is there before the
    // path below it is used.
    std::ofstream(dir / "file") << "x";
    // A path below a regular file cannot be created even by a user who may write anywhere, which
    // makes this more dependable than removing permissions. The next SetUp sets the variable
    // again.
    setenv("PIXMORA_REGISTRY", (dir / "file" / "registry").c_str(), 1);
    EXPECT_EQ(lib->registerServer(), E_FAIL);
    EXPECT_EQ(lib->unregisterServer(), E_FAIL);
}

// Reads the generated tables linked into the test program, so no library is loaded and the Server
// fixture is not needed.
TEST(TypeLibrary, IdentityInterfacesAndClasses) {
    const ole::LibraryDesc& lib = pixmora_tlb::library;
    EXPECT_EQ(std::u16string(lib.name), u"Pixmora");
    EXPECT_EQ(guidText(*lib.libid), "{B31910A8-8FE0-4E4F-A500-3C735707248A}");
    EXPECT_EQ(lib.majorVersion, 1);
    EXPECT_EQ(lib.minorVersion, 0);
    EXPECT_EQ(lib.lcid, 0u);
    EXPECT_EQ(std::u16string(lib.helpString), u"Pixmora Library");

    // The member count is of table entries, so a readable and writable property counts twice. IGif
    // has 7: three methods and two properties with getter and setter each.
    struct Itf {
        const char16_t* name;
        int members;
        const char16_t* help;
    };
    const Itf interfaces[] = {
        {u"IImage", 76, u"Dispatch interface for Image Object"},
        {u"IGif", 7, u"Objekt animacji GIF"},
        {u"IChart", 24, u"Dispatch interface for Chart Object"},
        {u"IChartX", 26, u"Dispatch interface for ChartX Object"},
        {u"IPieSerie", 16, u"Dispatch interface for PieSerie Object"},
        {u"IBarSerie", 18, u"Dispatch interface for BarSerie Object"},
        {u"IJpg", 1, u"Dispatch interface for Jpg Object"},
        {u"IGDI", 53, u"Dispatch interface for GDI Object"},
        {u"ICapture", 15, u"Dispatch interface for Capture Object"},
    };
    ASSERT_EQ(lib.cInterfaces, 9);
    for (int i = 0; i < 9; ++i) {
        const ole::InterfaceDesc& d = *lib.interfaces[i];
        EXPECT_EQ(std::u16string(d.name), interfaces[i].name);
        EXPECT_EQ(d.cFuncs, interfaces[i].members) << ole::toUtf8(d.name);
        EXPECT_EQ(std::u16string(d.helpString), interfaces[i].help);
        // Masks out these three flags before comparing, so further flags on an interface are
        // allowed.
        EXPECT_EQ(d.flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
                  TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
        // The first own member sits in slot 7, after three slots of IUnknown and four of
        // IDispatch. The last of IGif's seven, with k = 6, is in slot 13.
        for (std::uint16_t k = 0; k < d.cFuncs; ++k) EXPECT_EQ(d.funcs[k].vtableIndex, 7 + k);
    }
    const char16_t* coclasses[] = {u"Image", u"Gif", u"Chart", u"ChartX", u"PieSerie",
                                   u"BarSerie", u"Jpg", u"GDI", u"Capture"};
    ASSERT_EQ(lib.cCoclasses, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(std::u16string(lib.coclasses[i]->name), coclasses[i]);
        // Compares addresses: class i must point to the very description at position i of the
        // interface list, so both lists have to keep the same order.
        EXPECT_EQ(lib.coclasses[i]->defaultInterface, lib.interfaces[i]);
        EXPECT_EQ(std::u16string(lib.coclasses[i]->helpString), std::u16string(coclasses[i]) + u" Object");
    }
    EXPECT_EQ(std::u16string(pixmora_tlb::info_IImage.progId), u"Pixmora.Image");
}

// Getter and setter share a name and a DISPID and differ only in the invocation kind, yet each
// takes a table entry of its own.
TEST(TypeLibrary, MembersInMethodTableOrder) {
    // IGif: each property's getter directly before its setter.
    struct M {
        const char16_t* name;
        INVOKEKIND kind;
        DISPID id;
    };
    const M gif[] = {{u"AddBitmapFrame", INVOKE_FUNC, 1},         {u"GetGif", INVOKE_FUNC, 2},
                     {u"RepeatCount", INVOKE_PROPERTYGET, 3},     {u"RepeatCount", INVOKE_PROPERTYPUT, 3},
                     {u"Looping", INVOKE_PROPERTYGET, 4},         {u"Looping", INVOKE_PROPERTYPUT, 4},
                     {u"AddImageFrame", INVOKE_FUNC, 5}};
    for (int i = 0; i < 7; ++i) {
        const ole::FuncDesc& f = pixmora_tlb::info_IGif.funcs[i];
        EXPECT_EQ(std::u16string(f.name), gif[i].name);
        EXPECT_EQ(f.invkind, gif[i].kind);
        EXPECT_EQ(f.memid, gif[i].id);
    }
    // IGDI: the method table is not in DISPID order.
    const DISPID gdi[] = {1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 13, 14, 12, 15};
    // Position decides the slot, not the DISPID: entry 6 has DISPID 4 but sits in slot 7 + 6 = 13.
    // Sorting the table by DISPID would send early-bound callers to the wrong member.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(pixmora_tlb::info_IGDI.funcs[i].memid, gdi[i]) << i;
    EXPECT_EQ(pixmora_tlb::info_IGDI.funcs[47].memid, 43);  // __GPBitmap getter
    EXPECT_TRUE(pixmora_tlb::info_IGDI.funcs[47].flags & FUNCFLAG_FHIDDEN);
}

TEST(TypeLibrary, ParametersAndDefaults) {
    // Returns the first match, so for a property this is the getter where that comes before the
    // setter. An absent name throws, which fails the test without reading past the table.
    auto member = [](const ole::InterfaceDesc& d, const char16_t* name) -> const ole::FuncDesc& {
        for (std::uint16_t i = 0; i < d.cFuncs; ++i)
            if (ole::namesEqual(d.funcs[i].name, name)) return d.funcs[i];
        throw std::runtime_error("no such member");
    };
    const ole::FuncDesc& ean = member(pixmora_tlb::info_IImage, u"DrawEAN13");
    ASSERT_EQ(ean.cArgs, 6);
    EXPECT_EQ(ean.cArgsOpt, 5);
    const std::int64_t eanDefaults[] = {100, 1, 0, -1, -1};
    // The one required parameter is at index 0, so the five defaults start at index 1: 100 belongs
    // to params[1] and the last -1 to params[5].
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ean.params[i + 1].defaultValue.integer, eanDefaults[i]);

    const ole::FuncDesc& setFont = member(pixmora_tlb::info_IGDI, u"SetFont");
    EXPECT_EQ(setFont.params[2].flags, PARAMFLAG_FIN | PARAMFLAG_FHASDEFAULT);
    EXPECT_EQ(setFont.params[1].vt, VT_R4);

    const ole::FuncDesc& resize = member(pixmora_tlb::info_IGDI, u"ResizeGS");
    EXPECT_EQ(std::u16string(resize.params[2].defaultValue.text), u"");
    EXPECT_EQ(resize.params[4].vt, VT_UI4);
    EXPECT_EQ(resize.params[4].defaultValue.integer, 16777215);
    EXPECT_EQ(resize.vtResult, VT_DISPATCH);
    // VT_DISPATCH alone would accept any object; the iid records which interface is wanted.
    EXPECT_EQ(*resize.params[5].iid, IID_IGDI);

    const ole::FuncDesc& info = member(pixmora_tlb::info_IImage, u"LoadJpgInfo");
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(info.params[i].vt, VT_BYREF | VT_VARIANT);
        EXPECT_TRUE(info.params[i].isOut());
    }
    EXPECT_EQ(member(pixmora_tlb::info_IImage, u"SetBitmap").params[0].flags, PARAMFLAG_FIN);
    EXPECT_EQ(member(pixmora_tlb::info_IGDI, u"FillDruczek").params[2].vt, VT_CY);
    EXPECT_EQ(member(pixmora_tlb::info_IPieSerie, u"MarksStyle").vtResult, VT_I1);
    EXPECT_EQ(*member(pixmora_tlb::info_IGif, u"AddImageFrame").params[0].iid, IID_IImage);
    EXPECT_EQ(std::u16string(member(pixmora_tlb::info_IGif, u"GetGif").helpString),
              u"Pobiera całą animację jako dane binarne");
}

// The generator refuses what it does not understand, naming the line.
TEST(Generator, RejectsBadDefinitions) {
    const std::string head =
        "[uuid(B31910A8-8FE0-4E4F-A500-3C735707248B), version(1.0)]\nlibrary Bad\n{\n"
        "[uuid(B31910A8-8FE0-4E4F-A500-3C735707248C), dual, oleautomation]\ninterface IBad: IDispatch\n{\n";
    const std::string tail = "};\n};\n";
    struct Case {
        const char* member;
        // Only a part of the output has to match, since the generator may print more around it.
        const char* message;
    };
    const Case cases[] = {
        {"[id(1)] HRESULT A([in] int X);", "line 7: IBad.A(X): unknown type int"},
        {"HRESULT A([in] long X);", "line 7: member without id"},
        {"[id(1)] HRESULT A([in, optional] long X);", "an optional long needs a defaultvalue"},
        {"[id(1)] HRESULT A([out, retval] long* R, [in] long X);", "the retval parameter must be the last one"},
        {"[id(1)] HRESULT A();\n[id(1)] HRESULT B();", "line 7: IBad: A and B share id 1"},
        {"[id(1), source] HRESULT A();", "line 7: attribute 'source' is not supported here"},
        {"[id(1)] HRESULT A([in] long* X);", "only VARIANT may be passed by reference"},
        {"[propget, id(1)] HRESULT A();", "property getter A needs an [out, retval] parameter"},
        {"[id(1)] HRESULT A([in, defaultvalue(\"x\")] long X);", "text default for a long"},
        {"[id(1)] HRESULT A([in] long X", "line 8: expected ','"},
    };
    char pattern[] = "/tmp/pixmora-tlbgen-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const Case& c : cases) {
        const fs::path idl = dir / "Bad.idl";
        // The stream is a temporary, so the text is written and the file closed before the
        // generator is started.
        std::ofstream(idl) << head << c.member << "\n" << tail;
        // popen reads standard output only, so error messages are redirected into it.
        const std::string cmd = std::string(PIXMORA_PYTHON) + " " + PIXMORA_SOURCE_DIR + "/server/tlbgen.py " +
                                idl.string() + " " + (dir / "out").string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        // Called after reading to the end of the output, so the generator is not cut off while
        // still writing, and its exit status is its own.
        const int status = pclose(p);
        EXPECT_NE(status, 0) << c.member;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.member << "\n" << out;
        // A refused definition must not leave a header that a build could pick up. All cases share
        // this output folder, so a leftover would also fail the later ones.
        EXPECT_FALSE(fs::exists(dir / "out" / "Bad.h")) << c.member;
    }
    fs::remove_all(dir);
}

}  // namespace
