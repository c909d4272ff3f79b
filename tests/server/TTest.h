// Objects of the test library: bodies that record what they were given, so a
// test can see what the dispatch delivered.
#pragma once

#include <cstdio>
#include <string>

#include "PixTestImpl.h"
#include "platform/ole/Api.h"
#include "server/AutoObject.h"

// The class passes itself to its bases as a template argument, so they can call its methods
// without virtual functions of its own. TTest hands out this object where an interface pointer is
// needed.
class TOther final : public server::AutoObject<TOther, IOtherImpl<TOther>> {
public:
    std::string getName() { return name; }
    std::string name = "other";
};

// The fields are public so that a test can call through the interface and then look at what
// arrived.
class TTest final : public server::AutoObject<TTest, ITestImpl<TTest>> {
public:
    TTest() {
        // Must come before anything that needs cleaning up: when a constructor throws, the
        // destructor does not run, so lastExtra is not cleared before it was initialized.
        if (throwOnCreate) throw ole::Error("cannot build");
        VariantInit(&lastExtra);
    }
    ~TTest() { VariantClear(&lastExtra); }

    std::int32_t getNumber() { return number; }
    void setNumber(std::int32_t v) { number = v; }
    std::string getText() { return text; }
    void setText(const std::string& v) { text = v; }
    bool getFlag() { return flag; }
    void setFlag(bool v) { flag = v; }
    // Indices from 4 upward wrap around, so 5 and 1 name the same cell.
    std::int32_t getCell(std::int32_t x, std::int32_t y) { return cells[x % 4][y % 4]; }
    void setCell(std::int32_t x, std::int32_t y, std::int32_t v) { cells[x % 4][y % 4] = v; }
    ole::ComPtr<IOther> getPeer() { return peer; }
    void setRefPeer(IOther* v) { peer = ole::ComPtr<IOther>(v); }
    std::int32_t getInternalHandle() { return 77; }
    std::int32_t add(std::int32_t a, std::int32_t b) { return a + b; }

    // Prints the arguments in their declared order, so a swapped or badly converted one shows in
    // the text. Currency appears as its raw integer, scaled by 10,000: 1.5 prints as 15000.
    std::string scalars(std::int16_t s, float f, double d, signed char c, std::uint8_t u, std::uint32_t l, CY m) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "%d %g %g %d %u %u %lld", s, f, d, c, u, l,
                      static_cast<long long>(m.int64));
        return buf;
    }

    std::string defaults(const std::string& mime, bool on, double scale, const VARIANT& extra) {
        VariantClear(&lastExtra);
        // Keeps a copy of its own, because the argument belongs to the caller and may be gone
        // after the call.
        VariantCopy(&lastExtra, &extra);
        char buf[200];
        std::snprintf(buf, sizeof buf, "%s %d %g", mime.c_str(), on ? 1 : 0, scale);
        return buf;
    }

    // Reads the variable it was given and writes 42 into it.
    std::int32_t takeRef(VARIANT& data) {
        // Kept for comparing addresses: it tells whether the caller's own variable arrived or a
        // copy of it.
        seenRef = &data;
        const std::int32_t was = data.vt == VT_I4 ? data.lVal : -1;
        // Releases what the variable held, such as a string, before the new tag hides it.
        VariantClear(&data);
        data.vt = VT_I4;
        data.lVal = 42;
        return was;
    }

    void info(const std::string& name, VARIANT& width, VARIANT& height) {
        // Has to be read before the lines below fill both variants. They are overwritten without a
        // clear, which fits only if they arrive empty.
        sawEmptyOuts = width.vt == VT_EMPTY && height.vt == VT_EMPTY;
        width.vt = VT_I4;
        width.lVal = static_cast<std::int32_t>(name.size());
        height.vt = VT_BSTR;
        height.bstrVal = ole::allocBstr(name);
    }

    std::int32_t objects(IDispatch* d, IUnknown* u, IOther* o) {
        BSTR name = nullptr;
        // Packs the answer into one number: 1 for the first pointer, 2 for the second, and 4 for
        // each character of the third one's name. All three with the name "other" give 1 + 2 + 4 *
        // 5 = 23.
        std::int32_t r = (d ? 1 : 0) + (u ? 2 : 0);
        if (o && o->get_Name(&name) == S_OK) r += 4 * static_cast<std::int32_t>(SysStringLen(name));
        // Freeing a null string is allowed, so this also covers a missing object.
        SysFreeString(name);
        return r;
    }

    void delete_(std::int32_t index) { deleted = index; }
    void xLabels(const std::string& s, bool angle) { labels = s + (angle ? "/" : "-"); }
    void fail(const std::string& message) { throw ole::Error(message); }
    ole::Variant echo(const VARIANT& v) { return ole::Variant(v); }
    ole::ComPtr<IOther> makeOther() { return server::makeObject<TOther>().as<IOther>(); }
    void style(const std::string& family, float size, std::int32_t s) { styled = s; }
    CY getMoney() { return CY{.int64 = 12345}; }
    signed char getLetter() { return -5; }

    // Shared by all instances: a test that sets it has to reset it, or later objects fail to build
    // too.
    static inline bool throwOnCreate = false;
    std::int32_t number = 0;
    std::string text;
    bool flag = false;
    std::int32_t cells[4][4] = {};
    ole::ComPtr<IOther> peer;
    VARIANT lastExtra;
    VARIANT* seenRef = nullptr;
    bool sawEmptyOuts = false;
    // -1 means not called yet, which index 0 could not express.
    std::int32_t deleted = -1;
    std::string labels;
    std::int32_t styled = -1;
};
