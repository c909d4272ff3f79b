/*
 * Reads the arguments of a call for the members and turns run-time errors into the EXCEPINFO a
 * caller sees. The typed readers ask given() first, so converted(), which does no bounds check,
 * only meets an index that exists.
 */
#include "host/HostDispatch.h"

namespace host {

bool CallArgs::given(std::size_t i) const {
    if (i >= params_.cArgs) return false;
    // Automation passes arguments in reverse: of three, index 0 is rgvarg[2].
    const VARIANT& v = params_.rgvarg[params_.cArgs - 1 - i];
    const VARIANT& plain = (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? *v.pvarVal : v;
    // An empty value counts as omitted too, so the reader's fallback applies to it.
    return !(plain.vt == VT_ERROR && plain.scode == DISP_E_PARAMNOTFOUND) && plain.vt != VT_EMPTY;
}

ole::Variant CallArgs::converted(std::size_t i, VARTYPE vt) const {
    const VARIANT& v = params_.rgvarg[params_.cArgs - 1 - i];
    ole::Variant plain;
    // Follows a by-reference argument to its value, so the conversion works on a plain copy and
    // leaves the caller's variable alone.
    if (FAILED(VariantCopyInd(plain.get(), &v))) throw ArgumentMismatch{i};
    ole::Variant out;
    if (VariantChangeType(out.get(), plain.get(), 0, vt) != S_OK) throw ArgumentMismatch{i};
    return out;
}

std::string CallArgs::text(std::size_t i) const {
    if (!given(i)) return {};
    const ole::Variant v = converted(i, VT_BSTR);
    return ole::toUtf8(v.get()->bstrVal);
}

std::int32_t CallArgs::integer(std::size_t i, std::int32_t fallback) const {
    return given(i) ? converted(i, VT_I4).get()->lVal : fallback;
}

bool CallArgs::boolean(std::size_t i, bool fallback) const {
    return given(i) ? converted(i, VT_BOOL).get()->boolVal != VARIANT_FALSE : fallback;
}

HRESULT reportRuntimeError(RuntimeError code, EXCEPINFO* excepInfo) noexcept {
    if (excepInfo) {
        *excepInfo = EXCEPINFO{};
        excepInfo->scode = runtimeHresult(code);
        try {
            excepInfo->bstrSource = ole::allocBstr(std::string_view(kScriptingSource));
            excepInfo->bstrDescription = ole::allocBstr(std::string_view(runtimeText(code)));
        } catch (...) {  // the number alone still tells the caller what went wrong
        }
    }
    return DISP_E_EXCEPTION;
}

}  // namespace host
