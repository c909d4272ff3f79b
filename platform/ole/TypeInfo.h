// The type-information model: what a type library says about its interfaces
// and classes, kept as constant tables that the generator writes from the IDL
// (server/tlbgen.py), and the ITypeInfo object that hands them to clients.
//
// The standard dispatch (Dispatch.h) works from these tables: names for
// GetIDsOfNames, parameter types and defaults for Invoke, and one typed call
// adapter per member that makes the method-table call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ole/Api.h"
#include "platform/ole/Export.h"
#include "platform/ole/Interfaces.h"

enum INVOKEKIND : std::uint16_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum TYPEKIND : std::uint32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
};

enum : std::uint16_t {
    PARAMFLAG_NONE = 0,
    PARAMFLAG_FIN = 0x1,
    PARAMFLAG_FOUT = 0x2,
    PARAMFLAG_FLCID = 0x4,
    PARAMFLAG_FRETVAL = 0x8,
    PARAMFLAG_FOPT = 0x10,
    PARAMFLAG_FHASDEFAULT = 0x20,
};

enum : std::uint16_t {
    FUNCFLAG_FRESTRICTED = 0x1,
    FUNCFLAG_FHIDDEN = 0x40,
};

enum : std::uint16_t {
    TYPEFLAG_FCANCREATE = 0x2,
    TYPEFLAG_FHIDDEN = 0x10,
    TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FNONEXTENSIBLE = 0x80,
    TYPEFLAG_FOLEAUTOMATION = 0x100,
    TYPEFLAG_FDISPATCHABLE = 0x1000,
};

constexpr MEMBERID MEMBERID_NIL = -1;

namespace ole {

// The most parameters one member may declare (the dispatch keeps its
// converted arguments on the stack).
constexpr std::size_t kMaxParams = 16;

// A declared default. Numbers, booleans and currency (scaled by 10 000) are in
// integer or real; text in text. vt VT_EMPTY: no default.
struct DefaultValue {
    VARTYPE vt;
    std::int64_t integer;
    double real;
    const char16_t* text;
};

struct ParamDesc {
    const char16_t* name;
    // The declared type: VT_I4, VT_BSTR, VT_VARIANT ...; VT_BYREF | t for
    // pointers (VARIANT*, the retval slot); interfaces are VT_DISPATCH (dual
    // interfaces, IDispatch) or VT_UNKNOWN with their IID in iid.
    VARTYPE vt;
    std::uint16_t flags;  // PARAMFLAG_*
    const IID* iid;
    DefaultValue defaultValue;

    bool isRetval() const noexcept { return flags & PARAMFLAG_FRETVAL; }
    bool isOut() const noexcept { return flags & PARAMFLAG_FOUT; }
    bool isOptional() const noexcept { return flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT); }
    bool hasDefault() const noexcept { return flags & PARAMFLAG_FHASDEFAULT; }
};

// The typed call of one member through the interface's method table: args
// holds the member's arguments (retval excluded) in declared order, each
// already converted to its declared type; the result, if the member has one,
// is written to *result (which arrives VT_EMPTY).
using CallAdapter = HRESULT (*)(IDispatch* self, VARIANTARG* args, VARIANT* result);

struct FuncDesc {
    const char16_t* name;
    MEMBERID memid;
    INVOKEKIND invkind;
    std::uint16_t flags;  // FUNCFLAG_*
    const ParamDesc* params;  // declared order, the retval last
    std::uint8_t cParams;     // all of them
    std::uint8_t cArgs;       // the ones a caller passes (the retval excluded)
    std::uint8_t cArgsOpt;    // optional or defaulted among those
    VARTYPE vtResult;         // the retval's type, VT_EMPTY when there is none
    const char16_t* helpString;
    std::uint16_t vtableIndex;  // slot in the method table; 7 is the first member
    CallAdapter call;
};

// Members by DISPID: indexes into the function table, -1 where there is none.
struct MemberSlots {
    std::int16_t func, get, put, putref;
};

struct LibraryDesc;

struct InterfaceDesc {
    const char16_t* name;
    const IID* iid;
    const char16_t* helpString;
    std::uint16_t flags;  // TYPEFLAG_*
    std::uint16_t majorVersion, minorVersion;
    const FuncDesc* funcs;  // method-table order
    std::uint16_t cFuncs;
    const MemberSlots* slots;  // DISPID slotBase .. slotBase + cSlots - 1; null: search funcs
    DISPID slotBase;
    std::uint16_t cSlots;
    const LibraryDesc* library;
    const char16_t* progId;  // the source of its errors: library name, a dot, its class
};

struct CoclassDesc {
    const char16_t* name;
    const CLSID* clsid;
    const char16_t* helpString;
    std::uint16_t flags;
    std::uint16_t majorVersion, minorVersion;
    const InterfaceDesc* defaultInterface;
};

struct LibraryDesc {
    const char16_t* name;
    const GUID* libid;
    std::uint16_t majorVersion, minorVersion;
    LCID lcid;
    const char16_t* helpString;
    const InterfaceDesc* const* interfaces;
    std::uint16_t cInterfaces;
    const CoclassDesc* const* coclasses;
    std::uint16_t cCoclasses;
};

// The declared default of p as a new VARIANT (the caller clears it); VT_EMPTY
// when p has none. E_OUTOFMEMORY when a text default cannot be allocated.
PIX_EXPORT HRESULT copyDefault(const ParamDesc& p, VARIANT* out) noexcept;

// Name comparison as automation does it: without regard to case.
PIX_EXPORT bool namesEqual(const char16_t* a, const char16_t* b) noexcept;

PIX_EXPORT const CoclassDesc* findCoclass(const LibraryDesc& lib, REFCLSID clsid) noexcept;
PIX_EXPORT const InterfaceDesc* findInterface(const LibraryDesc& lib, REFIID iid) noexcept;

// Clears an [out] VARIANT before a member writes it; one that holds no valid
// type is simply reset.
inline void clearOutVariant(VARIANT* v) noexcept {
    if (FAILED(VariantClear(v))) VariantInit(v);
}

}  // namespace ole

// Type attributes of an interface, as GetTypeAttr hands them out.
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    std::uint16_t cFuncs;
    std::uint16_t cVars;
    std::uint16_t cImplTypes;
    std::uint16_t cbSizeVft;  // bytes of the method table
    std::uint16_t wTypeFlags;
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
};

// The type information of one dispatch interface: its attributes, its member
// table, names and help strings, and the standard Invoke over it. Member
// descriptions are the library's own constant tables: nothing to release.
struct ITypeInfo : IUnknown {
    // *ppTypeAttr stays valid while this object lives; ReleaseTypeAttr is a formality.
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetFuncDesc(std::uint32_t index, const ole::FuncDesc** ppFuncDesc) = 0;
    // The member's name, then the names of its parameters (the retval excluded).
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, std::uint32_t cMaxNames,
                             std::uint32_t* pcNames) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, std::uint32_t cNames, MEMBERID* pMemId) = 0;
    // pvInstance: the object's interface pointer of this type.
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, std::uint16_t wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, std::uint32_t* puArgErr) = 0;
    // MEMBERID_NIL: the interface itself. Any out pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     ULONG* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
};

namespace ole {

// A new type-information object for desc, with one reference.
PIX_EXPORT HRESULT createTypeInfo(const InterfaceDesc& desc, ITypeInfo** out) noexcept;

}  // namespace ole
