// A small in-process server for the host's tests, its IDispatch written out by
// hand. Two classes share the members below:
// - PixmoraTest.Object keeps the classic rules (a property get does not reach
//   a method) and offers no type information, so the host has to find out by
//   itself which names are properties;
// - PixmoraTest.Typed describes its members through type information and, like
//   the standard dispatch, lets a property get reach a method (and run it), so
//   a host that guessed by trying would call methods by mistake.
// A missing required argument is DISP_E_PARAMNOTOPTIONAL, or for the typed
// class DISP_E_PARAMNOTFOUND as the standard dispatch has it.
//
// Members (DISPID):
//   1 Value            property, long
//   2 Cell(X, Y)       indexed property, long
//   3 Add(A, [B = 10], [C = 100]) -> A + B + C
//   4 Split(A, B, [out] Quotient, [out] Remainder)
//   5 Reverse(Bytes)   byte array -> the bytes reversed
//   6 Fail(Message)    fails with its ProgID as source, the message as description
//   7 Name             property, BSTR
//   8 TypeOf(V)        -> the VARTYPE the argument arrived as
//   9 Child()          -> a new object
//  10 ValueOf(Obj)     -> Obj.Value read through Obj's IDispatch
//  11 Items()          -> [1, "two", 2.5, true, [3, 4]] as VT_ARRAY | VT_VARIANT
//  12 Live             read-only property: objects alive in this library
//  13 Echo(V)          -> V itself
//  14 Length(S)        -> the string's length in UTF-16 units
//  15 Twice(InOut)     doubles the number in the caller's variable
//  16 StartTimer(Ms)   starts a timer on this thread's message queue
//  17 Ticks            read-only property: timer messages received so far
//  18 Grid()           -> a 2 x 3 array of long, bounds 1..2 and 0..2, item (i, j) = 10 * i + j
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/MessageQueue.h"
#include "platform/ole/TypeInfo.h"

namespace {

// What sets the two classes apart. The identifier is held twice, as a value for DllGetClassObject
// to compare and as text for the registry keys, so both forms must be changed together. Objects
// and factories keep references to these records, which therefore have to be static.
struct ClassInfo {
    CLSID clsid;
    const char* clsidText;
    const char* progId;
    bool typed;
};
const ClassInfo kObjectClass = {{0x5E1A3C2B, 0x7D4F, 0x4A8B, {0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D}},
                                "{5E1A3C2B-7D4F-4A8B-9C0D-1E2F3A4B5C6D}", "PixmoraTest.Object", false};
// The identifier differs from the one above only in its last byte, 6E instead of 6D; the interface
// of the typed class uses 6F.
const ClassInfo kTypedClass = {{0x5E1A3C2B, 0x7D4F, 0x4A8B, {0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6E}},
                               "{5E1A3C2B-7D4F-4A8B-9C0D-1E2F3A4B5C6E}", "PixmoraTest.Typed", true};
// Drives registration and its removal. DllGetClassObject names the classes one by one, so a new
// class has to be added there as well.
const ClassInfo* const kClasses[] = {&kObjectClass, &kTypedClass};

// Raised by the constructor of TestObject and lowered by its destructor, for both classes
// together. The Live member, DllCanUnloadNow and the message at unload read it.
std::atomic<int> liveObjects{0};
std::atomic<int> serverLocks{0};

// GetIDsOfNames searches this table for both classes. The ids must agree with the case labels in
// dispatch and with kTypedFuncs.
const struct MemberName {
    const char16_t* name;
    DISPID id;
} kNames[] = {
    {u"Value", 1}, {u"Cell", 2},   {u"Add", 3},   {u"Split", 4},    {u"Reverse", 5},
    {u"Fail", 6},  {u"Name", 7},   {u"TypeOf", 8}, {u"Child", 9},   {u"ValueOf", 10},
    {u"Items", 11}, {u"Live", 12}, {u"Echo", 13}, {u"Length", 14}, {u"Twice", 15},
    {u"StartTimer", 16}, {u"Ticks", 17}, {u"Grid", 18},
};

// The type information of PixmoraTest.Typed: what a host reads from it is the
// kind of each member and its argument count (no parameter tables).
constexpr ole::FuncDesc describe(const char16_t* name, MEMBERID id, INVOKEKIND kind, std::uint8_t args) {
    return ole::FuncDesc{name, id, kind, 0, nullptr, args, args, 0, VT_EMPTY, nullptr, 0, nullptr};
}
// A writable property has two entries under one id, for get and for put, and the put counts the
// new value as an argument: Cell has 2 and 3. Live and Ticks have no put entry, matching the
// read-only check in dispatch.
const ole::FuncDesc kTypedFuncs[] = {
    describe(u"Value", 1, INVOKE_PROPERTYGET, 0),   describe(u"Value", 1, INVOKE_PROPERTYPUT, 1),
    describe(u"Cell", 2, INVOKE_PROPERTYGET, 2),    describe(u"Cell", 2, INVOKE_PROPERTYPUT, 3),
    describe(u"Add", 3, INVOKE_FUNC, 3),            describe(u"Split", 4, INVOKE_FUNC, 4),
    describe(u"Reverse", 5, INVOKE_FUNC, 1),        describe(u"Fail", 6, INVOKE_FUNC, 1),
    describe(u"Name", 7, INVOKE_PROPERTYGET, 0),    describe(u"Name", 7, INVOKE_PROPERTYPUT, 1),
    describe(u"TypeOf", 8, INVOKE_FUNC, 1),         describe(u"Child", 9, INVOKE_FUNC, 0),
    describe(u"ValueOf", 10, INVOKE_FUNC, 1),       describe(u"Items", 11, INVOKE_FUNC, 0),
    describe(u"Live", 12, INVOKE_PROPERTYGET, 0),   describe(u"Echo", 13, INVOKE_FUNC, 1),
    describe(u"Length", 14, INVOKE_FUNC, 1),        describe(u"Twice", 15, INVOKE_FUNC, 1),
    describe(u"StartTimer", 16, INVOKE_FUNC, 1),    describe(u"Ticks", 17, INVOKE_PROPERTYGET, 0),
    describe(u"Grid", 18, INVOKE_FUNC, 0),
};
constexpr IID kTypedIid = {0x5E1A3C2B, 0x7D4F, 0x4A8B, {0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6F}};
const ole::InterfaceDesc kTypedInterface = {
    u"ITyped", &kTypedIid, nullptr, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 1, 0,
    kTypedFuncs, static_cast<std::uint16_t>(std::size(kTypedFuncs)), nullptr, 0, 0, nullptr, u"PixmoraTest.Typed"};

// Compares without regard to case, for the letters A to Z only. The loop stops at the end of the
// shorter name, and the last comparison is true only if both ended there, so a mere prefix does
// not match.
bool sameName(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b) {
        auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (fold(*a) != fold(*b)) return false;
    }
    return *a == *b;
}

// A failure of Invoke, with the argument to blame when there is one.
struct Failure {
    // Thrown by the argument and kind checks and caught in Invoke, which returns hr as its own
    // result.
    HRESULT hr;
    int positional = -1;  // left-to-right index of the argument, -1 for none
};

// Positional arguments left to right; a put's value separately.
class Args {
public:
    // Keeps only the pointer: the caller's DISPPARAMS must outlive this object, and at() gives
    // access to the caller's own VARIANTs.
    explicit Args(DISPPARAMS* p) : p_(p) {}
    unsigned count() const { return p_->cArgs - p_->cNamedArgs; }
    // Callers store arguments in reverse. For Cell(1, 2) = 7 the array is {7, 2, 1} with one named
    // argument: count() is 2, at(0) is rgvarg[2] = 1 and at(1) is rgvarg[1] = 2. The index is not
    // checked here, so expect or given has to come first.
    VARIANT& at(unsigned i) const { return p_->rgvarg[p_->cArgs - 1 - i]; }
    // An optional argument can be missing in two ways: the list is too short, or its place holds
    // an error VARIANT with DISP_E_PARAMNOTFOUND, which is how a skipped one in the middle
    // arrives.
    bool given(unsigned i) const {
        if (i >= count()) return false;
        const VARIANT& v = at(i);
        return !(v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
    }
    // Has a meaning only in a put. Invoke has by then made sure that there is exactly one named
    // argument, and named arguments come first in the array.
    VARIANT& putValue() const { return p_->rgvarg[0]; }
    // The argument count must lie within [required, max]. A missing required
    // argument is DISP_E_PARAMNOTOPTIONAL, or DISP_E_PARAMNOTFOUND as the
    // standard dispatch reports it.
    void expect(unsigned required, unsigned max) const {
        // Excess arguments are reported before missing ones. Both failures carry no position, so
        // the caller's argument index stays untouched.
        if (count() > max) throw Failure{DISP_E_BADPARAMCOUNT};
        for (unsigned i = 0; i < required; ++i)
            if (!given(i)) throw Failure{missing_};
    }
    Args& missingIs(HRESULT hr) {
        missing_ = hr;
        return *this;
    }
    std::int32_t integer(unsigned i) const { return convert(at(i), VT_I4, i).lVal; }
    std::u16string text(unsigned i) const {
        // The conversion makes a BSTR of its own, which is copied and then freed. Its length comes
        // from the BSTR, so embedded zero characters survive, and a null BSTR gives an empty
        // string.
        VARIANT v = convert(at(i), VT_BSTR, i);
        std::u16string s(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
        VariantClear(&v);
        return s;
    }
    // Leaves the source unchanged and returns a new VARIANT that the caller must clear if it holds
    // a BSTR; a VT_I4 needs no clearing. The position is only used to name the argument when the
    // conversion fails.
    static VARIANT convert(const VARIANT& from, VARTYPE vt, int position) {
        VARIANT v;
        VariantInit(&v);
        if (FAILED(VariantChangeType(&v, &from, 0, vt))) throw Failure{DISP_E_TYPEMISMATCH, position};
        return v;
    }

private:
    DISPPARAMS* p_;
    HRESULT missing_ = DISP_E_PARAMNOTOPTIONAL;
};

// Accepts a null result, which means that the caller does not want the value. It overwrites
// without freeing, so a VARIANT that may own something has to be cleared first, as split and twice
// do.
void setLong(VARIANT* result, std::int32_t value) {
    if (!result) return;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
}

// The object behind both classes; class_ selects the rules. A call comes in through Invoke, which
// checks the form of the arguments, and goes on to dispatch, which runs the member. Failures
// thrown on the way are turned back into result codes in Invoke, so none of them crosses the
// interface.
class TestObject final : public IDispatch {
public:
    explicit TestObject(const ClassInfo& cls) : class_(cls) { ++liveObjects; }
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        // The one visible sign by which a host can tell the classes apart before it calls a
        // member.
        if (count) *count = class_.typed ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (!class_.typed || index != 0) return DISP_E_BADINDEX;
        return ole::createTypeInfo(kTypedInterface, info);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID, DISPID* ids) override {
        // Only a single name is looked up. Names of parameters would come as further entries, and
        // this server has no named arguments.
        if (count != 1) return DISP_E_UNKNOWNNAME;
        for (const auto& m : kNames)
            if (sameName(m.name, names[0])) {
                ids[0] = m.id;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, std::uint32_t* argErr) override {
        // Stands in for a null params, so that the code below can read the counts without checking
        // again.
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (!params) params = &none;
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        // A put must carry exactly one named argument, the new value marked DISPID_PROPERTYPUT;
        // other calls must carry none. Args relies on this when it counts the positional
        // arguments.
        if (put ? !(params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)
                : params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        // Members may set the type and value directly because the result is empty by now; when a
        // check fails, it simply stays empty.
        if (result) VariantInit(result);
        try {
            Args args(params);
            if (class_.typed) args.missingIs(DISP_E_PARAMNOTFOUND);
            return dispatch(id, flags, args, result, excep);
        } catch (const Failure& f) {
            // Turns the left-to-right position back into an index of the reversed array. If
            // argument 2 of the four of Split is wrong, the caller gets 4 - 1 - 2 = 1.
            if (argErr && f.positional >= 0) *argErr = params->cArgs - 1 - static_cast<unsigned>(f.positional);
            return f.hr;
        }
    }

private:
    enum class Kind { Property, Method };

    // The flags a member kind answers to. Classic: a method only to a method
    // call, a getter only to a property get. Typed: either call reaches either.
    void checkKind(Kind kind, std::uint16_t flags, bool writable) const {
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        // It is enough that one of the flags matches. A caller that sets both the method and the
        // get flag therefore reaches methods and getters in the classic class too.
        const std::uint16_t reads = class_.typed ? (DISPATCH_METHOD | DISPATCH_PROPERTYGET)
                                    : kind == Kind::Method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
        // A put never reaches a method, not even in the typed class; only reading is more generous
        // there.
        if (put ? (kind == Kind::Method || !writable) : !(flags & reads)) throw Failure{DISP_E_MEMBERNOTFOUND};
    }

    // The members check the kind of call first, then the number of arguments, and only then
    // convert values. With several mistakes in one call, the earliest of these checks decides the
    // error.
    HRESULT dispatch(DISPID id, std::uint16_t flags, const Args& a, VARIANT* result, EXCEPINFO* excep) {
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        switch (id) {
            case 1:  // Value
                checkKind(Kind::Property, flags, true);
                // The count leaves out the value of a put, so 0 is right for both directions. If
                // the value cannot be converted, its position is given as count(), which Invoke
                // maps to index 0, where the value lies.
                a.expect(0, 0);
                if (put)
                    value_ = Args::convert(a.putValue(), VT_I4, static_cast<int>(a.count())).lVal;
                else
                    setLong(result, value_);
                return S_OK;
            case 2: {  // Cell(X, Y)
                checkKind(Kind::Property, flags, true);
                a.expect(2, 2);
                // Both coordinates are converted first, so a cell written with the text "1" is
                // found again with the number 1. A cell that was never written reads as 0, and
                // reading does not create it.
                const auto key = std::make_pair(a.integer(0), a.integer(1));
                if (put)
                    cells_[key] = Args::convert(a.putValue(), VT_I4, 2).lVal;
                else
                    setLong(result, cells_.count(key) ? cells_[key] : 0);
                return S_OK;
            }
            case 3:  // Add(A, [B], [C])
                checkKind(Kind::Method, flags, false);
                a.expect(1, 3);
                // An argument left out is replaced by its default: Add(5) gives 5 + 10 + 100 =
                // 115, and Add(1, , 5) gives 1 + 10 + 5 = 16.
                setLong(result, a.integer(0) + (a.given(1) ? a.integer(1) : 10) + (a.given(2) ? a.integer(2) : 100));
                return S_OK;
            case 4:  // Split(A, B, out Quotient, out Remainder)
                return split(flags, a);
            case 5:  // Reverse(Bytes)
                return reverse(flags, a, result);
            case 6:  // Fail(Message)
                checkKind(Kind::Method, flags, false);
                a.expect(1, 1);
                return fail(a.text(0), excep);
            case 7:  // Name
                checkKind(Kind::Property, flags, true);
                a.expect(0, 0);
                if (put) {
                    // The converted text is a copy owned here. It goes into name_ with its full
                    // length and is then freed.
                    VARIANT v = Args::convert(a.putValue(), VT_BSTR, static_cast<int>(a.count()));
                    name_.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
                    VariantClear(&v);
                } else if (result) {
                    result->vt = VT_BSTR;
                    result->bstrVal = SysAllocStringLen(name_.data(), static_cast<std::uint32_t>(name_.size()));
                }
                return S_OK;
            case 8:  // TypeOf(V)
                checkKind(Kind::Method, flags, false);
                a.expect(0, 1);
                // Reports the type as it came, VT_BYREF and VT_ARRAY flags included, without
                // following references. A call with no argument at all answers VT_EMPTY.
                setLong(result, a.count() ? a.at(0).vt : VARTYPE{VT_EMPTY});
                return S_OK;
            case 9:  // Child()
                checkKind(Kind::Method, flags, false);
                a.expect(0, 0);
                if (result) {
                    result->vt = VT_DISPATCH;
                    result->pdispVal = new TestObject(class_);
                    // A new object starts with a count of 0, so this is the reference that the
                    // caller receives and has to release. Without a result no child is created, as
                    // nobody could release it.
                    result->pdispVal->AddRef();
                }
                return S_OK;
            case 10:  // ValueOf(Obj)
                return valueOf(flags, a, result);
            case 11:  // Items()
                checkKind(Kind::Method, flags, false);
                a.expect(0, 0);
                return items(result);
            case 12:  // Live
                checkKind(Kind::Property, flags, false);
                a.expect(0, 0);
                // Includes the object that answers, and objects of either class.
                setLong(result, liveObjects);
                return S_OK;
            case 13:  // Echo(V)
                checkKind(Kind::Method, flags, false);
                a.expect(1, 1);
                // Follows a reference and copies what it points to, so the caller gets a value and
                // not a pointer to its own variable.
                return result ? VariantCopyInd(result, &a.at(0)) : S_OK;
            case 14:  // Length(S)
                checkKind(Kind::Method, flags, false);
                a.expect(1, 1);
                // A character outside the basic plane counts as 2, being a surrogate pair.
                setLong(result, static_cast<std::int32_t>(a.text(0).size()));
                return S_OK;
            case 15:  // Twice(InOut)
                return twice(flags, a);
            case 16:  // StartTimer(Ms)
                checkKind(Kind::Method, flags, false);
                a.expect(1, 1);
                // The window is created at the first call and only serves to receive timer
                // messages; later calls reuse it along with timer id 1. The callback holds this,
                // so the window must not outlive the object, which the destructor sees to.
                if (!window_) window_ = ole::createWindow([this](ole::HWND, ole::UINT msg, ole::WPARAM, ole::LPARAM) {
                    if (msg == ole::WM_TIMER) ++ticks_;
                    return ole::LRESULT{0};
                });
                ole::setTimer(window_, 1, static_cast<ole::UINT>(a.integer(0)));
                return S_OK;
            case 17:  // Ticks
                checkKind(Kind::Property, flags, false);
                a.expect(0, 0);
                setLong(result, ticks_);
                return S_OK;
            case 18:  // Grid()
                checkKind(Kind::Method, flags, false);
                a.expect(0, 0);
                return grid(result);
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    HRESULT split(std::uint16_t flags, const Args& a) {
        checkKind(Kind::Method, flags, false);
        a.expect(4, 4);
        // The inputs are copied out before anything is written, so the call still works if the
        // caller passes one variable as input and as output.
        const std::int32_t x = a.integer(0), y = a.integer(1);
        // Division by zero is reported as an overflow, with the second argument to blame.
        if (y == 0) throw Failure{DISP_E_OVERFLOW, 1};
        // Both outputs are checked before either is touched, so a failed call leaves the caller's
        // variables unchanged.
        for (unsigned i : {2u, 3u})
            if (a.at(i).vt != (VT_BYREF | VT_VARIANT)) throw Failure{DISP_E_TYPEMISMATCH, static_cast<int>(i)};
        VARIANT* q = a.at(2).pvarVal;
        VARIANT* r = a.at(3).pvarVal;
        VariantClear(q);
        VariantClear(r);
        // Division drops the fraction toward zero and the remainder takes the sign of A: 17 and 5
        // give 3 and 2, while -7 and 2 give -3 and -1.
        setLong(q, x / y);
        setLong(r, x % y);
        return S_OK;
    }

    HRESULT twice(std::uint16_t flags, const Args& a) {
        checkKind(Kind::Method, flags, false);
        a.expect(1, 1);
        if (a.at(0).vt != (VT_BYREF | VT_VARIANT)) throw Failure{DISP_E_TYPEMISMATCH, 0};
        VARIANT* v = a.at(0).pvarVal;
        // Read before the variable is cleared. Text such as "21" is accepted and comes back as the
        // number 42, and a value that cannot be converted stays in place.
        const std::int32_t n = Args::convert(*v, VT_I4, 0).lVal;
        VariantClear(v);
        setLong(v, 2 * n);
        return S_OK;
    }

    HRESULT reverse(std::uint16_t flags, const Args& a, VARIANT* result) {
        checkKind(Kind::Method, flags, false);
        a.expect(1, 1);
        const VARIANT& in = a.at(0);
        SAFEARRAY* psa = nullptr;
        // The bytes may come as the array itself or, as the next line allows, through a reference
        // to a variable that holds one. Any other form leaves psa null and ends in a type
        // mismatch.
        if (in.vt == (VT_ARRAY | VT_UI1)) psa = in.parray;
        else if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal->vt == (VT_ARRAY | VT_UI1)) psa = in.pvarVal->parray;
        if (!psa || psa->cDims != 1) throw Failure{DISP_E_TYPEMISMATCH, 0};
        const ULONG n = psa->rgsabound[0].cElements;
        SAFEARRAY* out = SafeArrayCreateVector(VT_UI1, 0, n);
        if (!out) return E_OUTOFMEMORY;
        const auto* src = static_cast<const std::uint8_t*>(psa->pvData);
        auto* dst = static_cast<std::uint8_t*>(out->pvData);
        // With 3 bytes, dst[0] takes src[2] and dst[2] takes src[0]. An empty array skips the loop
        // and gives an empty array back.
        for (ULONG i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
        // If the result is not wanted, the new array has no owner and must be freed here.
        // Otherwise it passes to the caller with the result.
        if (!result) return SafeArrayDestroy(out);
        result->vt = VT_ARRAY | VT_UI1;
        result->parray = out;
        return S_OK;
    }

    // Reports the failure in two ways: as the thread's error info and in the EXCEPINFO of the
    // call. A host may look at either, so both carry the same source and description.
    HRESULT fail(const std::u16string& message, EXCEPINFO* excep) {
        ole::ComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(CreateErrorInfo(create.put()))) {
            std::u16string source = ole::toUtf16(class_.progId);
            // The setters take pointers to non-const text, so they get local copies and not the
            // const message.
            std::u16string text = message;
            create->SetSource(source.data());
            create->SetDescription(text.data());
            if (auto info = create.query<IErrorInfo>(IID_IErrorInfo)) SetErrorInfo(0, info.get());
        }
        if (excep) {
            *excep = EXCEPINFO{};
            // These strings pass to the caller, who frees them after reading the record.
            excep->bstrSource = ole::allocBstr(std::string_view(class_.progId));
            excep->bstrDescription = ole::allocBstr(std::u16string_view(message));
            excep->scode = E_UNEXPECTED;
        }
        return DISP_E_EXCEPTION;
    }

    HRESULT valueOf(std::uint16_t flags, const Args& a, VARIANT* result) {
        checkKind(Kind::Method, flags, false);
        a.expect(1, 1);
        const VARIANT& in = a.at(0);
        // Only a direct, non-null object is taken; a reference to a variable holding one counts as
        // a type mismatch.
        if (in.vt != VT_DISPATCH || !in.pdispVal) throw Failure{DISP_E_TYPEMISMATCH, 0};
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // Asks for DISPID 1 without looking the name up, which is Value in this server's
        // numbering. The answer goes straight into our result, and the other object's code is
        // returned unchanged.
        return in.pdispVal->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
    }

    static HRESULT items(VARIANT* result) {
        if (!result) return S_OK;
        SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 5);
        // The nested array holds plain longs, not VARIANTs, so a host has to cope with both kinds
        // of array in one value.
        SAFEARRAY* inner = SafeArrayCreateVector(VT_I4, 0, 2);
        if (!psa || !inner) return E_OUTOFMEMORY;
        static_cast<std::int32_t*>(inner->pvData)[0] = 3;
        static_cast<std::int32_t*>(inner->pvData)[1] = 4;
        auto* v = static_cast<VARIANT*>(psa->pvData);
        setLong(&v[0], 1);
        v[1].vt = VT_BSTR;
        v[1].bstrVal = ole::allocBstr(std::string_view("two"));
        v[2].vt = VT_R8;
        v[2].dblVal = 2.5;
        v[3].vt = VT_BOOL;
        v[3].boolVal = VARIANT_TRUE;
        v[4].vt = VT_ARRAY | VT_I4;
        // From here on the element owns the inner array, and the result will own the outer one, so
        // clearing the result frees everything.
        v[4].parray = inner;
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = psa;
        return S_OK;
    }

    // The items in memory order: the first dimension runs fastest.
    static HRESULT grid(VARIANT* result) {
        if (!result) return S_OK;
        // Each bound is the element count followed by the lowest index: 2 items from 1, then 3
        // items from 0.
        SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 0}};  // declared order: first dimension first
        SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
        if (!psa) return E_OUTOFMEMORY;
        auto* items = static_cast<std::int32_t*>(psa->pvData);
        // The offset is (i - 1) + 2 * j, so item (2, 1) = 21 is at position 3. In memory the
        // values are 10, 20, 11, 21, 12, 22.
        for (int j = 0; j < 3; ++j)
            for (int i = 1; i <= 2; ++i) items[(i - 1) + 2 * j] = 10 * i + j;
        result->vt = VT_ARRAY | VT_I4;
        result->parray = psa;
        return S_OK;
    }

    // Private, so that outside code can end an object only through Release. The window goes first
    // because its callback still points to this object.
    ~TestObject() {
        if (window_) ole::destroyWindow(window_);
        --liveObjects;
    }

    const ClassInfo& class_;
    // Starts at 0, not 1: whoever creates an object must take a reference, or no Release will ever
    // bring the count to 0 in the right way.
    std::atomic<ULONG> refs_{0};
    std::int32_t value_ = 0;
    std::int32_t ticks_ = 0;
    ole::HWND window_ = 0;
    std::u16string name_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> cells_;
};

// Makes objects of the one class it was built with. Its two instances are static, so reference
// counts are constants and QueryInterface need not count; deleting one is never an option.
class Factory final : public IClassFactory {
public:
    explicit Factory(const ClassInfo& cls) : class_(cls) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }  // lives as long as the library
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Aggregation would need an inner IUnknown that defers to the outer object, which
        // TestObject does not have.
        if (outer) return CLASS_E_NOAGGREGATION;
        // The local pointer holds the object while it is asked for riid. If the interface is
        // refused, the object goes away with the pointer; if not, the reference added by
        // QueryInterface keeps it alive for the caller.
        ole::ComPtr<TestObject> object(new TestObject(class_));
        return object->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(VARIANT_BOOL lock) override {
        // Locks and unlocks must balance, as the count has to be exactly 0 before DllCanUnloadNow
        // agrees.
        serverLocks += lock ? 1 : -1;
        return S_OK;
    }

private:
    const ClassInfo& class_;
};

Factory objectFactory(kObjectClass);
Factory typedFactory(kTypedClass);

std::string libraryPath() {
    Dl_info info{};
    // Looks up which loaded file contains this very function, so the path is right wherever the
    // library was placed. An empty string tells DllRegisterServer to give up.
    if (!dladdr(reinterpret_cast<void*>(&libraryPath), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

// Tells the tests whether the host released everything before the library went.
__attribute__((destructor)) void reportUnload() {
    // Runs when the library is unloaded or the process ends. The number is 0 only if each object
    // was released by then.
    std::fprintf(stderr, "testserver: unloaded with %d live objects\n", liveObjects.load());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The factory answers for riid itself, so asking for an interface it does not have gives
    // E_NOINTERFACE, while an unknown class gives CLASS_E_CLASSNOTAVAILABLE.
    if (clsid == kObjectClass.clsid) return objectFactory.QueryInterface(riid, ppv);
    if (clsid == kTypedClass.clsid) return typedFactory.QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // Factories are not counted: a host that wants to keep the library loaded while holding only a
    // factory has to call LockServer.
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = libraryPath();
    if (path.empty()) return E_FAIL;
    // Each class gets three entries: its identifier with the ProgID as value, the library path
    // under InprocServer32, and the way back from the ProgID to the identifier. The first failure
    // ends the loop, and entries written before it stay.
    for (const ClassInfo* cls : kClasses) {
        const std::string clsidKey = std::string("CLSID\\") + cls->clsidText;
        if (FAILED(RegSetValue(clsidKey.c_str(), "", cls->progId)) ||
            FAILED(RegSetValue((clsidKey + "\\InprocServer32").c_str(), "", path.c_str())) ||
            FAILED(RegSetValue((std::string(cls->progId) + "\\Clsid").c_str(), "", cls->clsidText)))
            return E_FAIL;
    }
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    // Removes the two top keys that registration made for each class. If one cannot be deleted,
    // the loop ends and the keys after it remain.
    for (const ClassInfo* cls : kClasses)
        if (FAILED(RegDeleteKey(cls->progId)) || FAILED(RegDeleteKey((std::string("CLSID\\") + cls->clsidText).c_str())))
            return E_FAIL;
    return S_OK;
}
