// IUnknown for the runtime's and the host's small objects that serve one
// interface (and the interfaces it derives from): QueryInterface answers
// IUnknown and the listed IIDs with the one method table, and the object
// deletes itself when its last reference goes. An object is born with the
// one reference its maker hands on.
#pragma once

#include <atomic>

#include "platform/ole/Interfaces.h"
#include "platform/ole/Types.h"

namespace ole {

template <class I, const IID&... Iids>
class RefCounted : public I {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || ((riid == Iids) || ...)) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace ole
