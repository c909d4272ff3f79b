/*
 * Turns one finished dispatch call into a single readable line on standard error. traceCall has
 * traceLine build the text, which renders arguments and result through valueText, and then writes
 * it out. For a failed call it first fetches the description from the thread's error info, which
 * reading empties, so the object is put back for the caller. callTracing only reports the
 * environment switch; traceCall writes without consulting it, so the test belongs before the call.
 */
#include "platform/ole/CallTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"

namespace ole {
namespace {

constexpr std::size_t kLongestText = 200;

struct Named {
    HRESULT hr;
    const char* name;
};

constexpr Named kNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL"},
};

// Escapes quotes, backslashes and control characters, so a value with line breaks still stays on
// one trace line. A text of exactly 200 characters is shown whole; a 201st becomes "...".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (unsigned char c : text) {
        // Characters, not bytes, are counted: a cut never splits one.
        if ((c & 0xC0) != 0x80 && ++shown > kLongestText) {
            out += "...";
            break;
        }
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string valueText(const VARIANT& given) {
    const VARIANT* v = &given;
    if (v->vt == (VT_BYREF | VT_VARIANT)) {
        if (!v->pvarVal) return "Nothing";
        v = v->pvarVal;
    }
    const VARTYPE type = v->vt & ~VT_BYREF;
    // Arrays are dealt with before the switch because type still carries VT_ARRAY and would match
    // no case there. A 3 by 4 array shows as <array of 12>.
    if (v->vt & VT_ARRAY) {
        SAFEARRAY* a = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
        if (!a) return "<array>";
        std::uint64_t count = 1;
        for (std::uint32_t d = 0; d < a->cDims; ++d) count *= a->rgsabound[d].cElements;
        return "<array of " + std::to_string(count) + ">";
    }
    switch (type) {
        case VT_EMPTY: return "Empty";
        case VT_NULL: return "Null";
        case VT_ERROR:
            // An error value of DISP_E_PARAMNOTFOUND is how automation passes an optional argument
            // that was left out.
            return ((v->vt & VT_BYREF) ? *v->pscode : v->scode) == DISP_E_PARAMNOTFOUND ? "<missing>" : "<error>";
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            const void* p = (v->vt & VT_BYREF) ? (v->ppunkVal ? *v->ppunkVal : nullptr) : v->punkVal;
            return p ? "<object>" : "Nothing";
        }
        // Strings skip the conversion below so that they get quotes: the text "5" and the number 5
        // look different in the trace.
        case VT_BSTR: return quoted(toUtf8((v->vt & VT_BYREF) ? (v->pbstrVal ? *v->pbstrVal : nullptr) : v->bstrVal));
        default: break;
    }
    VARIANT text;
    VariantInit(&text);
    // The type's name stands in when the value cannot be converted to text.
    std::string out = "<" + std::string(VariantTypeName(type)) + ">";
    if (SUCCEEDED(VariantChangeType(&text, v, 0, VT_BSTR))) out = toUtf8(text.bstrVal);
    VariantClear(&text);
    return out;
}

// The parameter name of a named argument's DISPID (its position).
std::string parameterName(const FuncDesc& member, DISPID id) {
    if (id >= 0 && id < member.cParams && member.params[id].name) return toUtf8(member.params[id].name);
    return "#" + std::to_string(id);
}

std::string descriptionOfThreadError() {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo hands the object over and clears the thread's slot, hence the SetErrorInfo
    // below.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return "";
    Bstr text;
    info->GetDescription(text.out());
    SetErrorInfo(0, info.get());  // left for the caller
    return text.utf8();
}

}  // namespace

bool callTracing() noexcept {
    static const bool on = [] {
        const char* v = std::getenv("PIXMORA_TRACE");
        // Unset, empty and "0" mean off; any other value, even "false", means on.
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

const char* hresultName(HRESULT hr) noexcept {
    for (const Named& n : kNames)
        if (n.hr == hr) return n.name;
    return "";
}

std::string traceLine(const InterfaceDesc& desc, const FuncDesc& member, const DISPPARAMS& params,
                      const VARIANT* result, HRESULT hr, const std::string& description) {
    std::string line = toUtf8(desc.progId ? desc.progId : desc.name) + "." + toUtf8(member.name);
    const bool put = member.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
    // Arguments in the order the caller wrote them: rgvarg holds them last first.
    const std::uint32_t named = params.cNamedArgs, positional = params.cArgs - named;
    std::string args, value;
    for (std::uint32_t k = 0; k < params.cArgs; ++k) {
        const bool isNamed = k >= positional;
        // Positional arguments are read backwards, named ones forwards from index 0. With cArgs =
        // 3 and one named, k = 0, 1, 2 visits rgvarg[2], rgvarg[1] and then the named rgvarg[0].
        const std::uint32_t at = isNamed ? k - positional : params.cArgs - 1 - k;
        const DISPID id = isNamed ? params.rgdispidNamedArgs[at] : 0;
        const std::string text = valueText(params.rgvarg[at]);
        // A property put carries its new value as a named argument; it is taken out of the list to
        // appear after " = ", leaving only index arguments in the parentheses.
        if (put && isNamed && id == DISPID_PROPERTYPUT) {
            value = text;
            continue;
        }
        if (!args.empty()) args += ", ";
        args += isNamed ? parameterName(member, id) + ":=" + text : text;
    }
    // A method keeps its empty "()", while a property without arguments shows none.
    if (!args.empty() || member.invkind == INVOKE_FUNC) line += "(" + args + ")";
    if (put) line += " = " + value;
    line += " -> ";
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        const char* name = hresultName(hr);
        // A failure code missing from kNames appears as its eight hex digits alone.
        line += *name ? std::string(name) + " (" + code + ")" : std::string(code);
        if (!description.empty()) line += " " + quoted(description);
    } else if (result && result->vt != VT_EMPTY) {
        line += valueText(*result);
    } else {
        line += hresultName(hr);
    }
    return line;
}

void traceCall(const InterfaceDesc& desc, const FuncDesc& member, const DISPPARAMS& params, const VARIANT* result,
               HRESULT hr) noexcept {
    try {
        // The error info is read only after a failure, since after a success it could still
        // describe an earlier call.
        const std::string line =
            "pixmora trace: " + traceLine(desc, member, params, result, hr, FAILED(hr) ? descriptionOfThreadError() : "") +
            "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);  // one write: lines of threads never mix
    } catch (...) {
        // A line that cannot be made is left out; the call's result stands.
    }
}

}  // namespace ole
