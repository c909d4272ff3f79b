// The objects the host serves itself (the file system object, its files,
// folders, collections and text streams): IDispatch over a table of members,
// without type information. They keep the classic rules: a property read never
// runs a method, so a caller can ask which names are properties.
//
// A member that fails throws RuntimeFailure; the call then returns
// DISP_E_EXCEPTION with the run-time error's number and text, the source being
// the object's ProgID.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "host/RuntimeError.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/RefCounted.h"
#include "platform/ole/TypeInfo.h"
#include "platform/ole/Variant.h"

namespace host {

constexpr DISPID kDispidNewEnum = -4;  // the collection's enumerator
inline constexpr const char* kScriptingSource = "Scripting.FileSystemObject";

// The arguments of one call, left to right; a put's value is the last.
class CallArgs {
public:
    explicit CallArgs(const DISPPARAMS& params) : params_(params) {}
    std::size_t count() const { return params_.cArgs; }
    // Given: present and not the "omitted" marker.
    bool given(std::size_t i) const;
    // The argument converted (VariantChangeType); an argument that does not
    // convert throws ArgumentMismatch. The fallbacks serve omitted ones.
    std::string text(std::size_t i) const;
    std::int32_t integer(std::size_t i, std::int32_t fallback) const;
    bool boolean(std::size_t i, bool fallback) const;

private:
    ole::Variant converted(std::size_t i, VARTYPE vt) const;
    const DISPPARAMS& params_;
};

// An argument of the wrong type, by its position (0 = leftmost).
struct ArgumentMismatch {
    std::size_t index;
};

template <class T>
struct HostMember {
    const char16_t* name;
    DISPID id;
    std::uint16_t kind;     // DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or DISPATCH_METHOD
    std::uint8_t required;  // arguments that must be given (a put counts its value)
    std::uint8_t most;      // arguments taken at most
    ole::Variant (T::*body)(const CallArgs&);
};

// Fills excepInfo for a run-time error; returns DISP_E_EXCEPTION.
HRESULT reportRuntimeError(RuntimeError code, EXCEPINFO* excepInfo) noexcept;

// T lists its members in `static std::span<const HostMember<T>> members()`.
// Every class gets its own method table, so callers that remember members per
// method table keep the classes apart.
template <class T>
class HostDispatch : public ole::RefCounted<IDispatch, IID_IDispatch> {
public:
    HostDispatch() = default;
    HostDispatch(const HostDispatch&) = delete;
    HostDispatch& operator=(const HostDispatch&) = delete;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (!names[0]) return DISP_E_UNKNOWNNAME;
        for (const auto& m : T::members())
            if (ole::namesEqual(m.name, names[0])) {
                ids[0] = m.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // no named parameters
            }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        if (!params || (params->cArgs > 0 && !params->rgvarg)) return E_INVALIDARG;
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        const HostMember<T>* member = find(id, flags, put);
        if (!member) return DISP_E_MEMBERNOTFOUND;
        if (put ? params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                      params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT
                : params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        if (params->cArgs > member->most) return DISP_E_BADPARAMCOUNT;
        const CallArgs args(*params);
        for (std::size_t i = 0; i < member->required; ++i)
            if (!args.given(i)) return DISP_E_PARAMNOTOPTIONAL;
        try {
            ole::Variant value = (static_cast<T*>(this)->*(member->body))(args);
            if (result && !put) value.detach(result);
            return S_OK;
        } catch (const ArgumentMismatch& e) {
            if (argErr) *argErr = static_cast<std::uint32_t>(params->cArgs - 1 - e.index);
            return DISP_E_TYPEMISMATCH;
        } catch (const RuntimeFailure& e) {
            return reportRuntimeError(e.code(), excepInfo);
        } catch (const std::bad_alloc&) {
            return reportRuntimeError(RuntimeError::OutOfMemory, excepInfo);
        } catch (...) {
            return reportRuntimeError(RuntimeError::DeviceIO, excepInfo);
        }
    }

protected:
    virtual ~HostDispatch() = default;

private:
    // A call (method or get) reaches a method or a getter; a plain get only a
    // getter; a put only a setter.
    static const HostMember<T>* find(DISPID id, std::uint16_t flags, bool put) {
        for (const auto& m : T::members()) {
            if (m.id != id) continue;
            if (put ? m.kind == DISPATCH_PROPERTYPUT
                    : (m.kind == DISPATCH_PROPERTYGET && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) ||
                          (m.kind == DISPATCH_METHOD && (flags & DISPATCH_METHOD)))
                return &m;
        }
        return nullptr;
    }
};

// A new object of class T with the one reference the caller owns.
template <class T, class... A>
ole::ComPtr<IDispatch> makeHostObject(A&&... a) {
    return ole::ComPtr<IDispatch>::adopt(new T(std::forward<A>(a)...));
}

}  // namespace host
