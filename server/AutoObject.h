// The base of every automation object:
//
//   class TImage final : public server::AutoObject<TImage, IImageImpl<TImage>> { ... };
//
// IImageImpl<TImage> (generated) supplies the method table of the dual
// interface and calls TImage's bodies; AutoObject supplies the rest of what a
// client sees:
// - IUnknown with an atomic reference count and optional aggregation: given a
//   controlling outer unknown, the object's interfaces delegate to it and the
//   creator holds the object's own, non-delegating unknown;
// - IDispatch: one type information (the interface's), GetIDsOfNames and
//   Invoke by the standard dispatch over the generated tables;
// - ISupportErrorInfo: S_OK for the interfaces the object offers.
// Objects are built only by server::makeObject<T> (directly, or through the
// factories of server/Objects.h): the constructor runs with one reference
// held, so nothing it does can destroy the object half-built; the object
// counts toward the server's object count from then until its destructor has
// run (unless built for the system's own use).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ole/ComPtr.h"
#include "platform/ole/Dispatch.h"
#include "platform/ole/TypeInfo.h"
#include "server/ServerState.h"

namespace server {

// How an object is built.
struct Creation {
    IUnknown* outer = nullptr;  // controlling unknown when aggregated
    bool counted = true;        // false: made by the system for its own use
};

template <class T>
ole::ComPtr<IUnknown> makeObject(const Creation& how = {});

template <class T, class Impl>
class AutoObject : public Impl, public ISupportErrorInfo {
public:
    using Interface = typename Impl::Interface;

    AutoObject(const AutoObject&) = delete;
    AutoObject& operator=(const AutoObject&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return outer_ ? outer_->QueryInterface(riid, ppv) : innerQuery_(riid, ppv);
    }
    ULONG AddRef() override { return outer_ ? outer_->AddRef() : innerAddRef_(); }
    ULONG Release() override { return outer_ ? outer_->Release() : innerRelease_(); }

    // IDispatch
    HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return ole::createTypeInfo(Impl::typeDesc(), ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID, DISPID* ids) override {
        return ole::dispGetIDsOfNames(Impl::typeDesc(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        return ole::dispInvoke(Impl::typeDesc(), static_cast<Interface*>(this), id, flags, params, result,
                               excepInfo, argErr);
    }

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return offers_(riid) ? S_OK : S_FALSE;
    }

    // The unknown that answers for the object: the outer one when aggregated.
    IUnknown* controllingUnknown() noexcept { return outer_ ? outer_ : static_cast<Interface*>(this); }

protected:
    AutoObject() noexcept = default;
    virtual ~AutoObject() {
        if (counted_) countObject(false);
    }

private:
    template <class U>
    friend ole::ComPtr<IUnknown> makeObject(const Creation& how);

    // The non-delegating unknown an aggregating outer object holds.
    class Inner final : public IUnknown {
    public:
        explicit Inner(AutoObject& owner) noexcept : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_.innerQuery_(riid, ppv); }
        ULONG AddRef() override { return owner_.innerAddRef_(); }
        ULONG Release() override { return owner_.innerRelease_(); }

    private:
        AutoObject& owner_;
    };

    static bool offers_(REFIID riid) noexcept {
        return riid == IID_IUnknown || riid == IID_IDispatch || riid == Impl::interfaceId() ||
               riid == IID_ISupportErrorInfo;
    }

    // The object's identity: its own unknown, or the inner one when aggregated.
    IUnknown* identity_() noexcept {
        return outer_ ? static_cast<IUnknown*>(&inner_) : static_cast<Interface*>(this);
    }

    HRESULT innerQuery_(REFIID riid, void** ppv) noexcept {
        if (!ppv) return E_POINTER;
        IUnknown* found = nullptr;
        if (riid == IID_IUnknown)
            found = identity_();
        else if (riid == IID_IDispatch || riid == Impl::interfaceId())
            found = static_cast<Interface*>(this);
        else if (riid == IID_ISupportErrorInfo)
            found = static_cast<ISupportErrorInfo*>(this);
        *ppv = found;
        if (!found) return E_NOINTERFACE;
        found->AddRef();
        return S_OK;
    }
    ULONG innerAddRef_() noexcept { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG innerRelease_() noexcept {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<T*>(this);
        return left;
    }

    std::atomic<ULONG> refs_{1};  // the builder's reference
    IUnknown* outer_ = nullptr;   // not held: the outer object owns this one
    bool counted_ = false;
    Inner inner_{*this};
};

// Builds a T and returns its identity unknown (the non-delegating one when
// aggregated) holding the one reference. Throws whatever T's constructor
// throws; nothing is counted then.
template <class T>
ole::ComPtr<IUnknown> makeObject(const Creation& how) {
    T* object = new T();
    object->outer_ = how.outer;
    if (how.counted) {
        object->counted_ = true;
        countObject(true);
    }
    return ole::ComPtr<IUnknown>::adopt(object->identity_());
}

}  // namespace server
