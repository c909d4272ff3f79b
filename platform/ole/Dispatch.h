// The standard dispatch: IDispatch::GetIDsOfNames and IDispatch::Invoke of
// every object, worked out from the interface's type information.
//
// GetIDsOfNames: the first name is a member, the rest are its parameters;
// names match without regard to case. An unknown name gives
// DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in its slot (the others resolved).
//
// Invoke:
// - the member is found by DISPID and call kind; a method call also reaches a
//   property getter and a getter call a method (scripts call both ways); a put
//   and a put-by-reference each reach either kind of setter;
// - positional arguments arrive last-first in rgvarg, named ones first, with
//   DISPID_PROPERTYPUT naming a setter's value;
// - each argument is converted to its declared type by the VariantChangeType
//   rules (by-reference arguments are read through); an [in] or [out]
//   VARIANT* parameter gets the caller's own variable when it comes as
//   VT_BYREF | VT_VARIANT, otherwise a copy; an omitted optional argument (or
//   one passed as VT_ERROR / DISP_E_PARAMNOTFOUND) gets its declared default;
// - failures: DISP_E_MEMBERNOTFOUND (no such member or kind),
//   DISP_E_BADPARAMCOUNT (too many arguments), DISP_E_PARAMNOTFOUND (a
//   required argument missing, a named one unknown; *puArgErr names a bad named
//   one), DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with *puArgErr = the
//   argument's index in rgvarg; a member that fails gives DISP_E_EXCEPTION
//   with EXCEPINFO filled from the thread's error info (source, description,
//   scode = the member's HRESULT), which is then consumed;
// - pVarResult is an [out] slot: it is overwritten, not cleared first.
// The riid and lcid of the IDispatch calls play no part.
#pragma once

#include <cstdint>

#include "platform/ole/Export.h"
#include "platform/ole/TypeInfo.h"

namespace ole {

PIX_EXPORT HRESULT dispGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, std::uint32_t count,
                                     DISPID* ids) noexcept;

// self: the object's interface pointer of type desc (the dual interface).
PIX_EXPORT HRESULT dispInvoke(const InterfaceDesc& desc, IDispatch* self, DISPID id, std::uint16_t flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                              std::uint32_t* argErr) noexcept;

// The member a call with these DISPATCH_* flags reaches, or null.
PIX_EXPORT const FuncDesc* findMember(const InterfaceDesc& desc, DISPID id, std::uint16_t flags) noexcept;

}  // namespace ole
