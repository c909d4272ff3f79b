/*
 * Turns failure codes into the text and number a client displays. A failed call is first split by
 * kind: for an exception the details the object supplied are used, and for other codes the wording
 * comes from a fixed table. The table also serves as the fallback when an exception carries no
 * description. Argument positions are converted from the reversed call array to left-to-right
 * counting before they reach the text.
 */
#include "platform/ole/HresultText.h"

#include <cstdio>

#include "platform/ole/Bstr.h"

namespace ole {

namespace {

std::string withArgument(const char* text, unsigned argument) {
    std::string s = text;
    // Zero means no known position and leaves the text as it is; withArgument("Overflow", 2) gives
    // "Overflow (argument 2)".
    if (argument > 0) s += " (argument " + std::to_string(argument) + ")";
    return s;
}

}  // namespace

std::string describeHresult(HRESULT hr, const std::string& member, unsigned argument) {
    switch (hr) {
        case DISP_E_TYPEMISMATCH: return withArgument("Type mismatch", argument);
        case DISP_E_OVERFLOW: return withArgument("Overflow", argument);
        case DISP_E_BADVARTYPE: return withArgument("Bad variable type", argument);
        // Without an argument to blame, the standard dispatch means a required
        // argument that was not given.
        case DISP_E_PARAMNOTFOUND:
            return argument > 0 ? withArgument("Parameter not found", argument) : "Argument not optional";
        case DISP_E_UNKNOWNNAME: return "Unknown name: " + member;
        case DISP_E_MEMBERNOTFOUND: return "Member not found: " + member;
        case DISP_E_BADPARAMCOUNT: return "Wrong number of arguments";
        case DISP_E_PARAMNOTOPTIONAL: return "Argument not optional";
        case DISP_E_NONAMEDARGS: return "Named arguments are not supported";
        case DISP_E_EXCEPTION: return "Exception occurred";
        case E_NOTIMPL: return "Not implemented";
        case E_NOINTERFACE: return "Interface not supported";
        case E_POINTER: return "Invalid pointer";
        case E_OUTOFMEMORY: return "Out of memory";
        case E_INVALIDARG: return "Invalid argument";
        case E_FAIL: return "Unspecified error";
        case E_UNEXPECTED: return "Catastrophic failure";
        case REGDB_E_CLASSNOTREG: return "Class not registered";
        case CO_E_CLASSSTRING: return "Invalid class string";
        case CO_E_DLLNOTFOUND: return "Server library not found";
        case CO_E_ERRORINDLL: return "Server library cannot be loaded";
        case CLASS_E_CLASSNOTAVAILABLE: return "Class not available";
        case CLASS_E_NOAGGREGATION: return "Class does not support aggregation";
        default: {
            char buf[32];
            // The cast prints the bit pattern of a negative code, so 0x80070005 reads "Error
            // 0x80070005". That is 16 characters, well inside the buffer.
            std::snprintf(buf, sizeof buf, "Error 0x%08X", static_cast<unsigned>(hr));
            return buf;
        }
    }
}

InvokeFailure invokeFailureOf(HRESULT hr, const EXCEPINFO& ei, unsigned argErr, unsigned cArgs,
                              const std::string& member) {
    InvokeFailure f;
    if (hr == DISP_E_EXCEPTION) {
        // The first non-zero code wins: scode, then wCode, then DISP_E_EXCEPTION itself. With
        // scode 0 and wCode 1001 the number is 1001, and without a description the text becomes
        // "Error 0x000003E9".
        f.number = ei.scode != 0 ? ei.scode : (ei.wCode != 0 ? static_cast<HRESULT>(ei.wCode) : hr);
        // The strings are converted into copies; the BSTRs in ei are not freed here and remain the
        // caller's to release.
        f.description = toUtf8(ei.bstrDescription);
        f.source = toUtf8(ei.bstrSource);
        if (f.description.empty()) f.description = describeHresult(f.number, member, 0);
    } else {
        f.number = hr;
        // Arguments are stored last-first: with cArgs = 3, argErr 0 is argument 3 and argErr 2 is
        // argument 1. An index outside the array gives 0, so no position is named.
        f.description = describeHresult(hr, member, argErr < cArgs ? cArgs - argErr : 0);
    }
    return f;
}

}  // namespace ole
