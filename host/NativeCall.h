// The bridge between C++ failures and script errors.
//
// The engine raises a script error by a long jump, which must never pass
// through a C++ frame that still owns objects. So every native function runs
// its C++ body through nativeEntry(): failures inside the body are C++
// exceptions, and the script error is raised only after the body's objects
// are gone. Engine operations that may run script code (getters, setters,
// proxy traps, conversions) go through safeCall(), which turns a script error
// back into a C++ exception (JsPending) with the error left on the stack.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <duktape.h>

namespace host {

// A script error is waiting on the engine's stack top.
struct JsPending {};

// A failure of a host function, raised in the script as an error of the
// given kind (DUK_ERR_TYPE_ERROR, ...).
class ScriptError : public std::exception {
public:
    ScriptError(duk_errcode_t kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    duk_errcode_t kind() const { return kind_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    duk_errcode_t kind_;
    std::string message_;
};

template <duk_ret_t (*Body)(duk_context*)>
duk_ret_t nativeEntry(duk_context* ctx) {
    try {
        return Body(ctx);
    } catch (const JsPending&) {
    } catch (const ScriptError& e) {
        duk_push_error_object_raw(ctx, e.kind(), nullptr, 0, "%s", e.what());
    } catch (const std::bad_alloc&) {
        duk_push_error_object_raw(ctx, DUK_ERR_RANGE_ERROR, nullptr, 0, "%s", "Out of memory");
    } catch (const std::exception& e) {
        duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", e.what());
    }
    return duk_throw(ctx);
}

// Runs f (a function of duk_context* returning 0 or 1 pushed value) with the
// top nargs values as its arguments, under the engine's protection. f runs in
// the caller's stack frame: it finds its arguments at negative indices. Leaves
// exactly one value on the stack: f's result, or undefined. A script error in
// f becomes JsPending with the error on the stack top. f must not own C++
// objects across engine calls.
template <class F>
void safeCall(duk_context* ctx, duk_idx_t nargs, F&& f) {
    using Fn = std::remove_reference_t<F>;
    auto trampoline = [](duk_context* c, void* udata) -> duk_ret_t { return (*static_cast<Fn*>(udata))(c); };
    if (duk_safe_call(ctx, trampoline, &f, nargs, 1) != DUK_EXEC_SUCCESS) throw JsPending{};
}

}  // namespace host
