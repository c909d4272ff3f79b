#include "host/DispatchCall.h"

#include <memory>
#include <string>
#include <vector>

#include "host/CallFailure.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "host/ScriptHost.h"
#include "host/VariantBridge.h"
#include "platform/ole/Bstr.h"

namespace host {

namespace {

// Whether a VARIANT of type vt holds nothing to free: most arguments and
// results are plain numbers, and clearing them is a library call for nothing.
constexpr bool ownsNothing(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
        case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
        case VT_INT: case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The arguments of one call in the order IDispatch wants them (last first),
// with a slot for each out holder. Clears everything it made. A few arguments
// live in the object itself: most calls allocate nothing.
class Arguments {
public:
    explicit Arguments(duk_context* ctx) : ctx_(ctx) {}
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() {
        for (std::uint32_t i = 0; i < size_; ++i) {
            VARIANT& v = data_[i];
            if (!(v.vt & VT_BYREF) && !ownsNothing(v.vt)) VariantClear(&v);
        }
        for (auto& out : outs_) VariantClear(out.slot.get());
    }

    // Converts the call's script arguments (after construction, so that a
    // failure half-way still clears what was made).
    // The value of a put (the last script argument) is never an out holder:
    // a plain object there has no value of the member's type.
    void collect(const CallRequest& call, bool put) {
        if (call.count > static_cast<duk_idx_t>(kInline)) {
            spill_.resize(static_cast<std::size_t>(call.count));
            data_ = spill_.data();
        }
        for (duk_idx_t i = call.first + call.count - 1; i >= call.first; --i) {
            if (put && i == call.first + call.count - 1 && isOutHolder(ctx_, i)) {
                valueMismatch_ = true;
                data_[size_++] = VARIANT{};
                continue;
            }
            add(i);
        }
    }
    // Whether a put's value is a plain object (see collect).
    bool valueMismatch() const { return valueMismatch_; }

    DISPPARAMS params(bool put) {
        DISPPARAMS p{};
        p.rgvarg = size_ == 0 ? nullptr : data_;
        p.cArgs = size_;
        if (put && size_ > 0) {
            p.rgdispidNamedArgs = &putId_;
            p.cNamedArgs = 1;
        }
        return p;
    }
    std::uint32_t count() const { return size_; }

    // Writes every out slot into its holder's "value".
    void copyBack() {
        for (auto& out : outs_) {
            duk_dup(ctx_, out.holder);
            pushVariant(ctx_, *out.slot);
            safeCall(ctx_, 2, [](duk_context* c) -> duk_ret_t {
                duk_put_prop_string(c, -2, "value");
                return 0;
            });
            duk_pop(ctx_);
        }
    }

private:
    static constexpr std::size_t kInline = 8;

    void add(duk_idx_t idx) {
        VARIANT v{};
        if (isOutHolder(ctx_, idx)) {
            outs_.push_back({idx, std::make_unique<VARIANT>()});
            VARIANT* slot = outs_.back().slot.get();
            VariantInit(slot);
            initialValue(idx, *slot);
            v.vt = VT_BYREF | VT_VARIANT;
            v.pvarVal = slot;
        } else {
            toArgument(ctx_, idx, v);
        }
        data_[size_++] = v;
    }

    // An in/out argument starts with the holder's current value, if any.
    void initialValue(duk_idx_t holder, VARIANT& slot) {
        duk_dup(ctx_, holder);
        safeCall(ctx_, 1, [](duk_context* c) -> duk_ret_t {
            duk_get_prop_string(c, -1, "value");
            return 1;
        });
        if (!duk_is_undefined(ctx_, -1)) toVariant(ctx_, -1).detach(&slot);
        duk_pop(ctx_);
    }

    struct Out {
        duk_idx_t holder;
        std::unique_ptr<VARIANT> slot;
    };
    duk_context* ctx_;
    VARIANT inline_[kInline];  // written before they are read: data_[0, size_)
    std::vector<VARIANT> spill_;
    VARIANT* data_ = inline_;
    std::uint32_t size_ = 0;
    std::vector<Out> outs_;
    DISPID putId_ = DISPID_PROPERTYPUT;
    bool valueMismatch_ = false;
};

// The tests for null spare the library calls on the way of every call that
// succeeds.
struct ExcepInfo {
    EXCEPINFO info{};
    ~ExcepInfo() {
        if (info.bstrSource) SysFreeString(info.bstrSource);
        if (info.bstrDescription) SysFreeString(info.bstrDescription);
        if (info.bstrHelpFile) SysFreeString(info.bstrHelpFile);
    }
};

// The result of a call.
struct Result {
    VARIANT value{};  // all zero: VT_EMPTY
    Result() = default;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() {
        if (!ownsNothing(value.vt)) VariantClear(&value);
    }
};

constexpr const char* kPinnedNames = DUK_HIDDEN_SYMBOL("pixmoraMemberNames");  // in the global stash

// Keeps the string at idx alive as long as the engine: the member cache knows
// it by its address.
void pinName(duk_context* ctx, duk_idx_t idx) {
    idx = duk_normalize_index(ctx, idx);
    duk_push_global_stash(ctx);
    if (!duk_get_prop_string(ctx, -1, kPinnedNames)) {
        duk_pop(ctx);
        duk_push_array(ctx);
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, kPinnedNames);
    }
    duk_dup(ctx, idx);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(duk_get_length(ctx, -2)));
    duk_pop_2(ctx);
}

bool isTolerated(HRESULT hr, const HRESULT* tolerated) {
    for (; tolerated && *tolerated; ++tolerated)
        if (*tolerated == hr) return true;
    return false;
}

}  // namespace

Member* resolveMember(duk_context* ctx, DispatchRef& ref, duk_idx_t nameIdx, HRESULT& hr) {
    MemberCache& cache = ScriptHost::from(ctx).members();
    const void* key = duk_get_heapptr(ctx, nameIdx);
    if (Member* m = cache.find(ref.typeKey, key)) return m;
    if (!ref.disp) {
        hr = E_POINTER;
        return nullptr;
    }
    std::string name = getUtf8(ctx, nameIdx);
    std::u16string wide = ole::toUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    hr = ref.disp->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return nullptr;
    pinName(ctx, nameIdx);
    return &cache.insert(ref.typeKey, key, id, std::move(name));
}

Member& requireMember(duk_context* ctx, DispatchRef& ref, duk_idx_t nameIdx) {
    HRESULT hr = S_OK;
    if (Member* m = resolveMember(ctx, ref, nameIdx, hr)) return *m;
    if (hr != E_POINTER) hr = DISP_E_UNKNOWNNAME;
    pushCallFailure(ctx, {hr, ref.progId.empty() ? kHostSource : ref.progId,
                          describeHresult(hr, getUtf8(ctx, nameIdx), 0)});
    throw JsPending{};
}

HRESULT invokeMember(duk_context* ctx, DispatchRef& ref, const CallRequest& call, const HRESULT* tolerated) {
    const bool put = (call.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    Arguments args(ctx);
    args.collect(call, put);
    DISPPARAMS params = args.params(put);
    Result result;
    ExcepInfo excep;
    std::uint32_t argErr = ~0u;
    HRESULT hr = E_POINTER;
    if (args.valueMismatch()) {
        // As the standard dispatch reports a value it cannot convert.
        hr = DISP_E_TYPEMISMATCH;
        argErr = 0;
    } else if (ref.disp) {
        SetErrorInfo(0, nullptr);  // nothing stale may pass for this call's error
        hr = ref.disp->Invoke(call.id, GUID_NULL, LOCALE_USER_DEFAULT, call.flags, &params,
                              put ? nullptr : &result.value, &excep.info, &argErr);
    }
    if (FAILED(hr)) {
        if (isTolerated(hr, tolerated)) return hr;
        if (hr == DISP_E_EXCEPTION && excep.info.pfnDeferredFillIn) excep.info.pfnDeferredFillIn(&excep.info);
        pushCallFailure(ctx, invokeFailure(hr, excep.info, argErr, args.count(), std::string(call.name), ref.progId));
        throw JsPending{};
    }
    args.copyBack();
    pushVariant(ctx, result.value);
    return S_OK;
}

}  // namespace host
