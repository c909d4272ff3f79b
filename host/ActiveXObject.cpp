#include "host/CallFailure.h"
#include "host/HostClasses.h"
#include "host/HostObjects.h"
#include "host/NativeCall.h"
#include "host/RuntimeError.h"

namespace host {

namespace {

duk_ret_t activeXObjectBody(duk_context* ctx) {
    pushNewObject(ctx, 0);
    return 1;
}

bool blank(duk_context* ctx, duk_idx_t idx) {
    return duk_is_null_or_undefined(ctx, idx) || (duk_is_string(ctx, idx) && duk_get_length(ctx, idx) == 0);
}

// GetObject("", progId) makes a new object of the class. There is no table of
// running objects and no object that loads itself from a file here, so any
// other form fails as it does on Windows when nothing answers.
duk_ret_t getObjectBody(duk_context* ctx) {
    if (blank(ctx, 0) && !blank(ctx, 1)) {
        pushNewObject(ctx, 1);
        return 1;
    }
    pushRuntimeError(ctx, blank(ctx, 0) ? RuntimeError::CannotCreateObject : RuntimeError::FileNameOrClassNotFound,
                     kHostSource);
    throw JsPending{};
}

}  // namespace

void installActiveXObject(duk_context* ctx) {
    duk_push_c_function(ctx, nativeEntry<activeXObjectBody>, 1);
    duk_put_global_string(ctx, "ActiveXObject");
    duk_push_c_function(ctx, nativeEntry<getObjectBody>, 2);
    duk_put_global_string(ctx, "GetObject");
}

duk_ret_t getObjectFunction(duk_context* ctx) { return nativeEntry<getObjectBody>(ctx); }

}  // namespace host
