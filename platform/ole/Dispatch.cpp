/*
 * Resolves member names to numbers and carries out late-bound calls by walking an interface's
 * descriptor tables. A call first picks its member, then maps the caller's reversed argument array
 * onto parameter positions, and only then converts the arguments, one by one in parameter order,
 * through a single Arguments object. The descriptor's call function receives the converted array,
 * which is cleaned up before the result is traced and handed over. When the member itself fails,
 * the thread's error record is moved into the caller's EXCEPINFO. The only state shared between
 * calls is that per-thread record.
 */
#include "platform/ole/Dispatch.h"

#include <algorithm>

#include "platform/ole/CallTrace.h"

namespace ole {
namespace {

// Finds the indexes into desc.funcs for one DISPID, one per call kind, with -1 for a kind the
// member lacks. A prepared slot table is indexed directly; without one the functions are scanned.
bool slotsFor(const InterfaceDesc& desc, DISPID id, MemberSlots& out) noexcept {
    if (desc.slots) {
        // The subtraction is done in 64 bits so that an extreme DISPID cannot wrap into range.
        // With slotBase 1 and cSlots 5, id 3 gives k = 2, while id 0 gives -1 and is refused.
        const std::int64_t k = std::int64_t(id) - desc.slotBase;
        if (k < 0 || k >= desc.cSlots) return false;
        out = desc.slots[k];
        return true;
    }
    out = {-1, -1, -1, -1};
    bool any = false;
    for (std::uint16_t i = 0; i < desc.cFuncs; ++i) {
        const FuncDesc& f = desc.funcs[i];
        if (f.memid != id) continue;
        std::int16_t* slot = f.invkind == INVOKE_FUNC           ? &out.func
                             : f.invkind == INVOKE_PROPERTYGET ? &out.get
                             : f.invkind == INVOKE_PROPERTYPUT ? &out.put
                                                               : &out.putref;
        // The first function of a kind wins, so a later duplicate with the same DISPID and kind is
        // ignored.
        if (*slot < 0) *slot = static_cast<std::int16_t>(i);
        any = true;
    }
    return any;
}

std::int16_t prefer(std::int16_t first, std::int16_t second) noexcept { return first >= 0 ? first : second; }

bool isMissing(const VARIANT* v) noexcept {
    // A VT_ERROR holding any other code is a real value and is passed on as an argument.
    return !v || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// The converted arguments of one call, cleaned up when the call is over.
// Borrowed values (the caller's own BSTRs, objects and variables) are passed
// as they are; conversions and copies are owned and cleared here.
class Arguments {
public:
    explicit Arguments(const FuncDesc& f) noexcept : f_(f) {}
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() {
        // Only the slots add() has reached are looked at, because the arrays beyond count_ are
        // uninitialised. Borrowed values have both flags false and are left to the caller.
        for (std::uint32_t j = 0; j < count_; ++j) {
            if (ownValue_[j]) VariantClear(&value_[j]);
            if (ownCopy_[j]) VariantClear(&copy_[j]);
        }
    }

    VARIANTARG* values() noexcept { return value_; }

    // Converts the argument for parameter j (next in order); src null = omitted.
    HRESULT add(const VARIANT* src) noexcept {
        // The slot is counted and its flags reset before anything can fail, so the destructor can
        // handle a slot whose conversion was given up halfway.
        const std::uint32_t j = count_++;
        ownValue_[j] = ownCopy_[j] = false;
        VariantInit(&value_[j]);
        const ParamDesc& p = f_.params[j];
        // An [out] parameter that was passed the "missing" marker still goes down the by-reference
        // paths; only a truly absent argument (null) is replaced for it.
        if (isMissing(src) && !(p.isOut() && src)) return supplyMissing(j, p);
        if (p.vt == (VT_BYREF | VT_VARIANT)) return byRefVariant(j, p, src);
        if (p.vt & VT_BYREF) return byRefValue(j, p, src);
        return byValue(j, p, src);
    }

private:
    HRESULT supplyMissing(std::uint32_t j, const ParamDesc& p) noexcept {
        if (p.hasDefault()) {
            // Ownership is taken before the copy; value_[j] is already initialised, so clearing it
            // is harmless even if copyDefault fails early.
            ownValue_[j] = true;
            return copyDefault(p, &value_[j]);
        }
        // Only a VARIANT parameter can carry the "missing" marker to the member. An optional
        // parameter of another type needs a declared default, or the call fails.
        if (p.isOptional() && p.vt == VT_VARIANT) {
            value_[j].vt = VT_ERROR;
            value_[j].scode = DISP_E_PARAMNOTFOUND;
            return S_OK;
        }
        return DISP_E_PARAMNOTFOUND;
    }

    // [in] / [out] VARIANT*: the caller's own variable when it is passed by
    // reference; otherwise a copy of what was passed (empty for [out]), whose
    // result is dropped.
    HRESULT byRefVariant(std::uint32_t j, const ParamDesc& p, const VARIANT* src) noexcept {
        value_[j].vt = VT_BYREF | VT_VARIANT;
        if (src && src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal) {
            // The pointer itself is borrowed, so what the member writes lands in the caller's
            // variable.
            value_[j].pvarVal = src->pvarVal;
            return S_OK;
        }
        VariantInit(&copy_[j]);
        // Owned from the start, even while empty: whatever the member stores in the copy is
        // released with the other arguments.
        ownCopy_[j] = true;
        value_[j].pvarVal = &copy_[j];
        if (!src || (p.flags & PARAMFLAG_FIN) == 0) return S_OK;
        return FAILED(VariantCopyInd(&copy_[j], src)) ? DISP_E_TYPEMISMATCH : S_OK;
    }

    // Other by-reference parameters: the caller's pointer when the type is
    // exact, else a pointer to a converted copy.
    HRESULT byRefValue(std::uint32_t j, const ParamDesc& p, const VARIANT* src) noexcept {
        // The VARIANT is copied bit for bit, pointer included, so the member reads and writes the
        // caller's storage directly.
        if (src->vt == p.vt) {
            value_[j] = *src;
            return S_OK;
        }
        VariantInit(&copy_[j]);
        const HRESULT hr = convert(&copy_[j], src, p.vt & ~VT_BYREF);
        if (FAILED(hr)) return hr;
        ownCopy_[j] = true;
        value_[j].vt = p.vt;
        // The members of the VARIANT's value union share one address, so the address of llVal
        // serves for whichever type the copy now holds.
        value_[j].byref = &copy_[j].llVal;
        return S_OK;
    }

    HRESULT byValue(std::uint32_t j, const ParamDesc& p, const VARIANT* src) noexcept {
        // References to VARIANTs are followed until something else is found; a reference to a
        // plain type, such as VT_BYREF | VT_I4, may still remain and is handled below.
        while (src->vt == (VT_BYREF | VT_VARIANT)) {
            if (!src->pvarVal) return DISP_E_TYPEMISMATCH;
            src = src->pvarVal;
        }
        if (p.vt == VT_VARIANT) {
            if ((src->vt & VT_BYREF) == 0) {
                // A shallow copy with no ownership: a BSTR or object in it still belongs to the
                // caller and must not be cleared here.
                value_[j] = *src;
                return S_OK;
            }
            ownValue_[j] = true;
            return FAILED(VariantCopyInd(&value_[j], src)) ? DISP_E_TYPEMISMATCH : S_OK;
        }
        if (src->vt == p.vt) {
            value_[j] = *src;
        } else {
            const HRESULT hr = convert(&value_[j], src, p.vt);
            if (FAILED(hr)) return hr;
            ownValue_[j] = true;
        }
        // Runs for borrowed and converted values alike, since an exact VARTYPE match says nothing
        // about which interface the object pointer has.
        return narrowInterface(j, p);
    }

    // A parameter typed as one of the library's interfaces gets that interface
    // of the object passed.
    HRESULT narrowInterface(std::uint32_t j, const ParamDesc& p) noexcept {
        if (!p.iid || *p.iid == IID_IDispatch || *p.iid == IID_IUnknown) return S_OK;
        VARIANT& v = value_[j];
        if ((v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) || !v.punkVal) return S_OK;
        void* narrowed = nullptr;
        // Query first, clear afterwards: an owned v may hold the last reference to the object, and
        // clearing it first could destroy the object being asked.
        const HRESULT hr = v.punkVal->QueryInterface(*p.iid, &narrowed);
        if (ownValue_[j]) VariantClear(&v);
        ownValue_[j] = false;
        if (FAILED(hr) || !narrowed) return DISP_E_TYPEMISMATCH;
        v.vt = p.vt;
        // The pointer is stored as it came from QueryInterface, so the requested interface must
        // itself derive from IDispatch. The new reference is owned and released by the destructor.
        v.pdispVal = static_cast<IDispatch*>(narrowed);
        ownValue_[j] = true;
        return S_OK;
    }

    static HRESULT convert(VARIANT* dst, const VARIANT* src, VARTYPE vt) noexcept {
        HRESULT hr;
        if (src->vt & VT_BYREF) {
            // The referenced value is copied out first and then converted; the temporary is
            // cleared whether or not the conversion works.
            VARIANT plain;
            VariantInit(&plain);
            hr = VariantCopyInd(&plain, src);
            if (SUCCEEDED(hr)) hr = VariantChangeType(dst, &plain, 0, vt);
            VariantClear(&plain);
        } else {
            hr = VariantChangeType(dst, src, 0, vt);
        }
        if (SUCCEEDED(hr)) return S_OK;
        // Failures are reduced to two codes. Converting 70000 to VT_I2 reports DISP_E_OVERFLOW;
        // converting the text "abc" to VT_I4 reports DISP_E_TYPEMISMATCH.
        return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }

    const FuncDesc& f_;
    std::uint32_t count_ = 0;
    VARIANTARG value_[kMaxParams];
    VARIANT copy_[kMaxParams];
    bool ownValue_[kMaxParams];
    bool ownCopy_[kMaxParams];
};

void fillException(EXCEPINFO* e, HRESULT hr) noexcept {
    if (!e) return;  // the error info stays for the caller to read
    *e = EXCEPINFO{};
    e->scode = hr;
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's reference, hence the Release below. With no record set,
    // only scode is filled in. The strings become the property of whoever owns the EXCEPINFO.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&e->bstrSource);
        info->GetDescription(&e->bstrDescription);
        info->GetHelpFile(&e->bstrHelpFile);
        info->GetHelpContext(&e->dwHelpContext);
        info->Release();
    }
}

}  // namespace

// Chooses by flag priority: method or getter first, then put, then put-by-reference. A
// DISPATCH_METHOD call on a member with func = -1 and get = 4 reaches desc.funcs[4]. With none of
// these flags, or no slot filled, the result is null.
const FuncDesc* findMember(const InterfaceDesc& desc, DISPID id, std::uint16_t flags) noexcept {
    MemberSlots s;
    if (!slotsFor(desc, id, s)) return nullptr;
    std::int16_t pick = -1;
    if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))
        pick = (flags & DISPATCH_METHOD) ? prefer(s.func, s.get) : prefer(s.get, s.func);
    else if (flags & DISPATCH_PROPERTYPUT)
        pick = prefer(s.put, s.putref);
    else if (flags & DISPATCH_PROPERTYPUTREF)
        pick = prefer(s.putref, s.put);
    return pick >= 0 ? &desc.funcs[pick] : nullptr;
}

HRESULT dispGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, std::uint32_t count, DISPID* ids) noexcept {
    if (!names || !ids) return E_INVALIDARG;
    if (count == 0) return S_OK;
    // Every slot is marked unknown up front, so an early return for an unknown member leaves no
    // stale numbers behind.
    std::fill(ids, ids + count, DISPID_UNKNOWN);
    const FuncDesc* member = nullptr;
    for (std::uint16_t i = 0; i < desc.cFuncs && !member; ++i)
        if (namesEqual(desc.funcs[i].name, names[0])) member = &desc.funcs[i];
    if (!member) return DISP_E_UNKNOWNNAME;
    ids[0] = member->memid;

    HRESULT hr = S_OK;
    for (std::uint32_t n = 1; n < count; ++n) {
        // Getter and setter share the DISPID: a name of either counts.
        for (std::uint16_t i = 0; i < desc.cFuncs && ids[n] == DISPID_UNKNOWN; ++i) {
            const FuncDesc& f = desc.funcs[i];
            if (f.memid != member->memid) continue;
            for (std::uint8_t k = 0; k < f.cArgs; ++k)
                if (namesEqual(f.params[k].name, names[n])) {
                    // A parameter's number is its zero-based position, which is how dispInvoke
                    // reads a named argument. Finding it also ends the outer loop, through its
                    // condition.
                    ids[n] = k;
                    break;
                }
        }
        if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT dispInvoke(const InterfaceDesc& desc, IDispatch* self, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) noexcept {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        flags |= DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    const FuncDesc* f = findMember(desc, id, flags);
    if (!f) return DISP_E_MEMBERNOTFOUND;

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    // The first test keeps the count of positional arguments from going below zero.
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    // Checked before source is filled, so the positional loop stays inside the member's
    // parameters.
    if (params->cArgs > f->cArgs) return DISP_E_BADPARAMCOUNT;

    // Where each parameter's argument sits in rgvarg (-1: omitted).
    std::int32_t source[kMaxParams];
    std::fill(source, source + f->cArgs, -1);
    const std::uint32_t positional = params->cArgs - params->cNamedArgs;
    // With cArgs = 3 and one named argument, positional is 2: source[0] = 2 and source[1] = 1,
    // while rgvarg[0] holds the named one.
    for (std::uint32_t k = 0; k < positional; ++k) source[k] = static_cast<std::int32_t>(params->cArgs - 1 - k);
    const bool setter = f->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
    for (std::uint32_t n = 0; n < params->cNamedArgs; ++n) {
        const DISPID named = params->rgdispidNamedArgs[n];
        // A setter's value is its last parameter. For an indexed put with two parameters, the
        // index comes from rgvarg[1] and the value from rgvarg[0]. On a non-setter
        // DISPID_PROPERTYPUT stays negative and is refused.
        const std::int64_t j = (named == DISPID_PROPERTYPUT && setter) ? f->cArgs - 1 : named;
        // The last test refuses a parameter given twice, by two names or by a name and a position.
        if (j < 0 || j >= f->cArgs || source[j] >= 0) {
            if (argErr) *argErr = n;
            return DISP_E_PARAMNOTFOUND;
        }
        source[j] = static_cast<std::int32_t>(n);
    }

    VARIANT r;
    VariantInit(&r);
    HRESULT hr;
    {
        // The inner scope ends the life of the converted arguments before the result is traced and
        // passed on.
        Arguments args(*f);
        for (std::uint32_t j = 0; j < f->cArgs; ++j) {
            hr = args.add(source[j] >= 0 ? &params->rgvarg[source[j]] : nullptr);
            if (FAILED(hr)) {
                // An omitted parameter has no place in rgvarg, so argErr is left alone for it.
                if (argErr && source[j] >= 0) *argErr = static_cast<std::uint32_t>(source[j]);
                if (callTracing()) traceCall(desc, *f, *params, nullptr, hr);
                return hr;
            }
        }
        hr = f->call(self, args.values(), &r);
    }
    if (callTracing()) traceCall(desc, *f, *params, &r, hr);
    if (FAILED(hr)) {
        // A failing member may already have stored a result; it is dropped and the caller's result
        // slot stays untouched.
        VariantClear(&r);
        fillException(excepInfo, hr);
        return DISP_E_EXCEPTION;
    }
    if (result)
        *result = r;
    else
        VariantClear(&r);
    return S_OK;
}

}  // namespace ole
