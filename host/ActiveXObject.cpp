#include "host/CallFailure.h"
#include "host/DispatchProxy.h"
#include "host/HostObjects.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"

namespace host {

namespace {

// The object's own description of a failed creation, when it left one.
std::string errorInfoText() {
    ole::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    ole::Bstr description;
    info->GetDescription(description.out());
    return description.utf8();
}

duk_ret_t activeXObjectBody(duk_context* ctx) {
    if (!duk_is_string(ctx, 0) || duk_is_symbol(ctx, 0))
        throw ScriptError(DUK_ERR_TYPE_ERROR, "ActiveXObject needs a ProgID");
    const std::u16string progId = getUtf16(ctx, 0);
    const std::string progIdUtf8 = ole::toUtf8(progId);
    SetErrorInfo(0, nullptr);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    ole::ComPtr<IDispatch> disp;
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, disp.putVoid());
    if (FAILED(hr) || !disp) {
        if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
        std::string reason = errorInfoText();
        if (reason.empty()) reason = describeHresult(hr, progIdUtf8, 0);
        pushCallFailure(ctx, {hr, kHostSource, "Cannot create object " + progIdUtf8 + ": " + reason});
        throw JsPending{};
    }
    pushDispatch(ctx, std::move(disp), progIdUtf8);
    return 1;
}

}  // namespace

void installActiveXObject(duk_context* ctx) {
    duk_push_c_function(ctx, nativeEntry<activeXObjectBody>, 1);
    duk_put_global_string(ctx, "ActiveXObject");
}

}  // namespace host
