/*
 * Turns a failed Invoke into a failure record, and that record into a script Error that
 * isCallFailure can later tell from other errors by a hidden mark.
 */
#include "host/CallFailure.h"

#include <cstdio>

#include "host/JsString.h"
#include "platform/ole/Bstr.h"

namespace host {

namespace {

constexpr const char* kFailureMark = DUK_HIDDEN_SYMBOL("pixmoraCallFailure");


}  // namespace


CallFailure invokeFailure(HRESULT hr, const EXCEPINFO& ei, unsigned argErr, unsigned cArgs,
                          const std::string& member, const std::string& fallbackSource) {
    CallFailure f = ole::invokeFailureOf(hr, ei, argErr, cArgs, member);
    // The object's own source wins, then the caller's fallback, then kHostSource, so the source is
    // not left empty.
    if (f.source.empty()) f.source = fallbackSource.empty() ? kHostSource : fallbackSource;
    return f;
}

void pushCallFailure(duk_context* ctx, const CallFailure& failure) {
    const std::string message = utf8ToEngine(failure.description);
    // The text goes through "%s" so that a percent sign in a description is not read as a format.
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", message.c_str());
    duk_push_int(ctx, failure.number);
    duk_put_prop_string(ctx, -2, "number");
    pushUtf8(ctx, failure.description);
    duk_put_prop_string(ctx, -2, "description");
    pushUtf8(ctx, failure.source);
    duk_put_prop_string(ctx, -2, "source");
    duk_push_true(ctx);
    duk_put_prop_string(ctx, -2, kFailureMark);
}

bool isCallFailure(duk_context* ctx, duk_idx_t idx) {
    if (!duk_is_object(ctx, idx)) return false;
    duk_get_prop_string(ctx, idx, kFailureMark);
    // An object without the mark yields undefined here, which reads as false.
    const bool marked = duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return marked;
}

}  // namespace host
