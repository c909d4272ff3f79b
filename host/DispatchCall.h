// Calls through IDispatch with script values as arguments.
#pragma once

#include <string_view>

#include <duktape.h>

#include "host/MemberCache.h"
#include "host/ObjectTable.h"

namespace host {

// The member of ref named by the string at nameIdx: from the member cache,
// else through GetIDsOfNames (then cached, the name kept alive for the cache).
// Null when the object does not know the name; hr then holds the failure.
Member* resolveMember(duk_context* ctx, DispatchRef& ref, duk_idx_t nameIdx, HRESULT& hr);

// Like resolveMember, but an unknown name throws the script error
// "Unknown name: <name>".
Member& requireMember(duk_context* ctx, DispatchRef& ref, duk_idx_t nameIdx);

struct CallRequest {
    DISPID id = DISPID_UNKNOWN;
    std::string_view name;    // for messages; outlives the call
    std::uint16_t flags = 0;  // DISPATCH_*; a put passes its last argument as the value
    duk_idx_t first = 0;      // script arguments at [first, first + count), left to right
    duk_idx_t count = 0;
};

// Invokes the member. On success the result (undefined for none) is pushed
// and S_OK returned; out holders among the arguments have received their
// values. On failure a failure code listed in tolerated (a null-terminated
// list) is returned with nothing pushed; any other failure throws JsPending
// with the script Error on the stack top.
HRESULT invokeMember(duk_context* ctx, DispatchRef& ref, const CallRequest& call, const HRESULT* tolerated = nullptr);

}  // namespace host
