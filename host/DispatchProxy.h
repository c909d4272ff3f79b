// The script face of an automation object: a Proxy whose reads and writes of
// plain names become property gets and puts, and whose members that take
// arguments (methods, indexed properties) read as functions.
//
//   img.Width = 5;             property put
//   img.Width                  property get
//   img.Rectangle(1, 2, 3, 4)  method call
//   img.Pixel(x, y)            indexed property get
//   obj.$get(name, args...), obj.$put(name, args..., value), obj.$call(name, args...)
//                              explicit property get, put and method call
#pragma once

#include <string>

#include <duktape.h>

#include "host/ObjectTable.h"

namespace host {

// The engine objects every wrapper shares (the proxy handler and the target's
// finalizer). The global stash keeps them alive, so their addresses push them
// again without a lookup.
struct WrapperParts {
    void* handler = nullptr;
    void* finalizer = nullptr;
};

// Creates the shared proxy handler; once per engine.
void installDispatchProxy(duk_context* ctx);

// Pushes a new wrapper holding disp (null pushes null). progId names the
// object in errors when it was created by name.
void pushDispatch(duk_context* ctx, ole::ComPtr<IDispatch> disp, std::string progId);

// The object behind the wrapper at idx, or null when idx holds no wrapper.
DispatchRef* refOf(duk_context* ctx, duk_idx_t idx);

}  // namespace host
