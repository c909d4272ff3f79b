// Every member of every class, called through dispatch with hostile
// arguments: wrong types, extreme and negative numbers, empty, long and odd
// texts, folders, devices, missing files, damaged byte arrays, objects of the
// wrong class. A member may fail, but only in the system's own words: no text
// of the C++ library (its class and function names) may reach a client.
//
// Left out, because they would legitimately run long: nothing is skipped by
// name; sizes are kept to the extremes a member refuses at once (the largest
// and smallest 32-bit numbers), never the merely large ones a member would
// honour by allocating and painting gigabytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ImageClient.h"
#include "TestSupport.h"
#include "platform/ole/ByteArray.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/TypeInfo.h"

namespace {

using ole::Variant;
using pixtest::Object;

const char* const kProgIds[] = {"Pixmora.Image",    "Pixmora.Gif",      "Pixmora.Chart", "Pixmora.ChartX",
                                "Pixmora.PieSerie", "Pixmora.BarSerie", "Pixmora.GDI",   "Pixmora.Capture"};

// What gives away the C++ library: its namespace, its class names, its
// functions' names in the texts it puts into exceptions.
const char* const kLibraryWords[] = {"std::",   "basic_",  "bad_alloc", "stoi",      "stol",   "stod",
                                     "vector",  "_M_",     "filebuf",   "bad_array", "length_error",
                                     "out_of_range", "invalid_argument", "logic_error", "ios_base", "filesystem"};

std::string libraryWordIn(const std::string& text) {
    for (const char* w : kLibraryWords)
        if (text.find(w) != std::string::npos) return w;
    return "";
}

// A 2-D array where a byte array is expected.
Variant twoDimensions() {
    SAFEARRAYBOUND b[2] = {{2, 0}, {2, 0}};
    return Variant(SafeArrayCreate(VT_UI1, 2, b));
}

struct Sweep {
    pixtest::TempDir dir{"sweep"};
    std::vector<Variant> texts, numbers, any;
    std::vector<std::string> findings;
    int calls = 0;

    Sweep() {
        const std::string folder = dir.path().string();
        const std::string missing = dir / "missing.png";
        {
            std::ofstream(dir / "junk.png") << "\x89PNG\r\n\x1a\nnot really";
            std::ofstream(dir / "tiny.bmp") << "BM\x10";
        }
        std::filesystem::create_directory(dir / "folder.jpg");
        texts = {Variant(""), Variant(folder), Variant(dir / "folder.jpg"), Variant("/dev/null"),
                 Variant(missing), Variant(dir / "junk.png"), Variant(dir / "tiny.bmp"),
                 Variant(std::string(5000, 'x')), Variant("%s%d%n%x"), Variant("-1e999"), Variant("nan"),
                 Variant("1;2;;x;-"), Variant("\xC5\xBC\xC3\xB3\xC5\x82w \xF0\x9F\x98\x80"),
                 Variant("image/\xFF"), Variant("0x7FFFFFFF,-2147483648,9e9")};
        numbers = {Variant(std::numeric_limits<std::int32_t>::min()), Variant(std::int32_t(-1)), Variant(std::int32_t(0)),
                   Variant(std::numeric_limits<std::int32_t>::max()), Variant(-1e300), Variant(1e300),
                   Variant(std::nan("")), Variant(std::numeric_limits<double>::infinity()), Variant(-0.5)};
        any = {Variant(), Variant("abc"), Variant(true), twoDimensions(), ole::makeByteArray({}),
               ole::makeByteArray({0x42, 0x4D, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}), ole::makeByteArray({0xFF, 0xD8, 0xFF}),
               ole::makeByteArray({'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
               ole::makeByteArray({'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF})};
        Variant null;
        null.get()->vt = VT_NULL;
        any.push_back(null);
    }

    // The objects handed in where an interface is declared: none, one of
    // each class that may be asked for, and one of the wrong class.
    std::vector<Variant> objects() {
        std::vector<Variant> list;
        list.emplace_back(static_cast<IDispatch*>(nullptr));
        for (const char* progId : {"Pixmora.Image", "Pixmora.GDI", "Pixmora.ChartX"}) {
            Object o(progId);
            list.emplace_back(o.get());
        }
        return list;
    }

    // Argument sets for a member: every argument of the same hostile value
    // (wrong types included), then typed sets that walk the lists of texts
    // and numbers side by side.
    std::vector<std::vector<Variant>> argumentSets(const ole::FuncDesc& f, const std::vector<Variant>& objs) {
        std::vector<std::vector<Variant>> sets;
        const int n = f.cArgs;
        if (n == 0) return {{}};
        auto uniform = [&](const Variant& v) { sets.emplace_back(std::size_t(n), v); };
        for (const Variant& v : any) uniform(v);
        for (const Variant& v : numbers) uniform(v);
        for (const Variant& v : texts) uniform(v);
        for (const Variant& v : objs) uniform(v);
        const std::size_t rounds = std::max({texts.size(), numbers.size(), objs.size(), any.size()});
        for (std::size_t r = 0; r < rounds; ++r) {
            std::vector<Variant> set;
            for (int i = 0; i < n; ++i) {
                const VARTYPE vt = f.params[i].vt & VT_TYPEMASK;
                const std::size_t k = r + std::size_t(i);
                if (vt == VT_BSTR) set.push_back(texts[k % texts.size()]);
                else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) set.push_back(objs[k % objs.size()]);
                else if (vt == VT_VARIANT) set.push_back(r % 2 ? any[k % any.size()] : texts[k % texts.size()]);
                else set.push_back(numbers[k % numbers.size()]);
            }
            sets.push_back(std::move(set));
        }
        return sets;
    }

    static std::string shown(const std::vector<Variant>& args) {
        std::string text;
        for (const Variant& a : args) {
            Variant t;
            try {
                t = a.changedTo(VT_BSTR);
            } catch (const ole::Error&) {
                t = Variant("?");
            }
            text += (text.empty() ? "" : ", ") + (a.vt() == VT_BSTR ? "\"" + ole::toUtf8(a.get()->bstrVal).substr(0, 40) + "\""
                                                                  : ole::toUtf8(t.get()->bstrVal));
        }
        return "(" + text + ")";
    }

    void call(IDispatch* target, const char* progId, const ole::FuncDesc& f, std::vector<Variant> args) {
        const std::string argText = shown(args);
        std::vector<VARIANT> rev;
        std::vector<Variant> outs(args.size());
        for (std::size_t i = args.size(); i-- > 0;) {
            if (f.params[i].vt & VT_BYREF) {  // an [out] or by-reference argument: the caller's own variable
                outs[i] = args[i];
                VARIANT ref;
                VariantInit(&ref);
                ref.vt = VT_BYREF | VT_VARIANT;
                ref.pvarVal = outs[i].get();
                rev.push_back(ref);
            } else {
                rev.push_back(*args[i].get());
            }
        }
        const bool put = f.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS dp{rev.data(), put ? &named : nullptr, std::uint32_t(rev.size()), put ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO ei{};
        std::uint32_t argErr = 0;
        const auto started = std::chrono::steady_clock::now();
        const HRESULT hr =
            target->Invoke(f.memid, GUID_NULL, 0, std::uint16_t(f.invkind), &dp, put ? nullptr : &result, &ei, &argErr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ++calls;
        const std::string name = std::string(progId) + "." + ole::toUtf8(f.name) + argText;
        if (seconds > 2) findings.push_back(name + " took " + std::to_string(seconds) + " s");
        if (hr == DISP_E_EXCEPTION) {
            const std::string description = ei.bstrDescription ? ole::toUtf8(ei.bstrDescription) : "";
            if (!libraryWordIn(description).empty()) findings.push_back(name + ": \"" + description + "\"");
            if (description.empty()) findings.push_back(name + ": a failure without a description");
        }
        if (hr == S_OK && result.vt == VT_BSTR && !libraryWordIn(ole::toUtf8(result.bstrVal)).empty())
            findings.push_back(name + " returned \"" + ole::toUtf8(result.bstrVal) + "\"");
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrHelpFile);
        VariantClear(&result);
    }
};

// Objects in two states: as created, and holding something to work on.
void prepare(const std::string& progId, Object& o) {
    try {
        if (progId == "Pixmora.Image") {
            o.put("Width", {Variant(std::int32_t(16))});
            o.put("Height", {Variant(std::int32_t(12))});
        } else if (progId == "Pixmora.GDI") {
            o.call("Create", {Variant(std::int32_t(16)), Variant(std::int32_t(12))});
        } else if (progId == "Pixmora.ChartX") {
            Variant pie = o.call("AddPieSerie");
            Object p(pie.get()->pdispVal);
            pie.get()->pdispVal->AddRef();
            p.call("AddPie", {Variant(3.0), Variant("a"), Variant(std::int32_t(255))});
        }
    } catch (const pixtest::CallError&) {
    }
}

TEST(HostileSweep, NoMemberSpeaksTheLibraryLanguage) {
    Sweep sweep;
    const std::filesystem::path before = std::filesystem::current_path();
    // Relative names land in the scratch folder.
    std::filesystem::current_path(sweep.dir.path());
    const std::vector<Variant> objs = sweep.objects();
    for (const char* progId : kProgIds) {
        for (const bool prepared : {false, true}) {
            ole::ComPtr<ITypeInfo> info;
            {
                Object probe(progId);
                ASSERT_EQ(probe.get()->GetTypeInfo(0, 0, info.put()), S_OK) << progId;
            }
            TYPEATTR* attr = nullptr;
            ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
            for (std::uint32_t i = 0; i < attr->cFuncs; ++i) {
                const ole::FuncDesc* f = nullptr;
                ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
                for (std::vector<Variant>& args : sweep.argumentSets(*f, objs)) {
                    // A fresh object for each call: one call's damage does not hide the next one's.
                    Object target(progId);
                    if (prepared) prepare(progId, target);
                    sweep.call(target.get(), progId, *f, std::move(args));
                }
            }
            info->ReleaseTypeAttr(attr);
        }
    }
    std::filesystem::current_path(before);
    EXPECT_GT(sweep.calls, 1000);
    for (const std::string& finding : sweep.findings) ADD_FAILURE() << finding;
}

}  // namespace
