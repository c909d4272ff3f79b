#include "host/DispatchProxy.h"

#include <string_view>

#include "host/CallFailure.h"
#include "host/DeclaredKind.h"
#include "host/DispatchCall.h"
#include "host/NativeCall.h"
#include "host/ScriptHost.h"

namespace host {

namespace {

// Arrays, not pointers: the *_literal calls take their length from the type
// and find the engine's string through a cache keyed by their address.
constexpr char kRefKey[] = DUK_HIDDEN_SYMBOL("pixmoraRef");              // on the proxy target
constexpr char kHandlerKey[] = DUK_HIDDEN_SYMBOL("pixmoraHandler");      // in the global stash
constexpr char kFinalizerKey[] = DUK_HIDDEN_SYMBOL("pixmoraFinalizer");  // in the global stash
constexpr char kTargetKey[] = DUK_HIDDEN_SYMBOL("target");                // on member functions
constexpr char kMemberKey[] = DUK_HIDDEN_SYMBOL("member");                // the member cache's entry

// Failure codes of a property get without arguments that mean "read this
// name by calling it".
constexpr HRESULT kCallableProbe[] = {DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL, 0};

constexpr std::uint16_t kCallFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// The object behind the wrapper target at idx (found by the target's address:
// this runs on every member access).
DispatchRef& liveRef(duk_context* ctx, duk_idx_t target) {
    DispatchRef* ref = ScriptHost::from(ctx).objects().find(duk_get_heapptr(ctx, target));
    if (!ref || !ref->disp) throw ScriptError(DUK_ERR_REFERENCE_ERROR, "The automation object has been released");
    return *ref;
}

// Pushes a function bound to the wrapper's target: the current function's
// hidden "target" says which object it belongs to.
void pushBound(duk_context* ctx, duk_c_function fn, duk_idx_t target) {
    duk_push_c_function(ctx, fn, DUK_VARARGS);
    duk_dup(ctx, target);
    duk_put_prop_literal(ctx, -2, kTargetKey);
}

// Pushes the bound target of the running function.
void pushOwnTarget(duk_context* ctx) {
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kTargetKey);
    duk_remove(ctx, -2);
}

duk_ret_t memberCallBody(duk_context* ctx) {
    const duk_idx_t nargs = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kTargetKey);
    duk_get_prop_literal(ctx, -2, kMemberKey);
    const auto* member = static_cast<const Member*>(duk_get_pointer(ctx, -1));
    CallRequest call;
    call.id = member->id;
    call.name = member->name;
    call.flags = kCallFlags;
    call.first = 0;
    call.count = nargs;
    invokeMember(ctx, liveRef(ctx, nargs + 1), call);
    return 1;
}

// The function keeps the cache entry itself: entries live as long as the host,
// which outlives the engine.
void pushMemberFunction(duk_context* ctx, duk_idx_t target, const Member& member) {
    pushBound(ctx, nativeEntry<memberCallBody>, target);
    duk_push_pointer(ctx, const_cast<Member*>(&member));
    duk_put_prop_literal(ctx, -2, kMemberKey);
}

// $get / $put / $call: the first argument names the member.
template <std::uint16_t Flags>
duk_ret_t explicitCallBody(duk_context* ctx) {
    const duk_idx_t nargs = duk_get_top(ctx);
    if (nargs < 1 || !duk_is_string(ctx, 0))
        throw ScriptError(DUK_ERR_TYPE_ERROR, "The first argument must name a member");
    if ((Flags & DISPATCH_PROPERTYPUT) && nargs < 2)
        throw ScriptError(DUK_ERR_TYPE_ERROR, "$put needs the value to write");
    pushOwnTarget(ctx);
    DispatchRef& ref = liveRef(ctx, -1);
    const Member& member = requireMember(ctx, ref, 0);
    CallRequest call;
    call.name = member.name;
    call.id = member.id;
    call.flags = Flags;
    call.first = 1;
    call.count = nargs - 1;
    invokeMember(ctx, ref, call);
    return (Flags & DISPATCH_PROPERTYPUT) ? 0 : 1;
}

// Pushes the function of $get, $put or $call when name is one of them.
bool pushExplicitCall(duk_context* ctx, std::string_view name) {
    duk_c_function fn = nullptr;
    if (name == "$get")
        fn = nativeEntry<explicitCallBody<DISPATCH_PROPERTYGET>>;
    else if (name == "$put")
        fn = nativeEntry<explicitCallBody<DISPATCH_PROPERTYPUT>>;
    else if (name == "$call")
        fn = nativeEntry<explicitCallBody<DISPATCH_METHOD>>;
    if (!fn) return false;
    pushBound(ctx, fn, 0);
    return true;
}

// toString of an object: its default value (DISPID_VALUE) as text, the way
// JScript shows a file as its path; an object without a default value reads
// as any other object.
duk_ret_t defaultTextBody(duk_context* ctx) {
    static constexpr HRESULT kNoDefault[] = {DISP_E_MEMBERNOTFOUND, DISP_E_UNKNOWNNAME, DISP_E_BADPARAMCOUNT,
                                             DISP_E_PARAMNOTOPTIONAL, DISP_E_PARAMNOTFOUND, E_NOTIMPL, 0};
    pushOwnTarget(ctx);
    CallRequest call;
    call.id = DISPID_VALUE;
    call.name = "toString";
    call.flags = DISPATCH_PROPERTYGET;
    if (FAILED(invokeMember(ctx, liveRef(ctx, -1), call, kNoDefault)) ||
        !(duk_is_string(ctx, -1) || duk_is_number(ctx, -1) || duk_is_boolean(ctx, -1))) {
        duk_push_string(ctx, "[object Object]");
        return 1;
    }
    duk_to_string(ctx, -1);
    return 1;
}

// get(target, key, receiver). The key's engine bytes equal the UTF-8 of the
// ASCII names compared here.
duk_ret_t getTrapBody(duk_context* ctx) {
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) return 0;
    duk_size_t length = 0;
    const char* bytes = duk_get_lstring(ctx, 1, &length);
    const std::string_view key(bytes, length);
    if (key.starts_with('$') && pushExplicitCall(ctx, key)) return 1;
    DispatchRef& ref = liveRef(ctx, 0);
    HRESULT hr = S_OK;
    Member* member = resolveMember(ctx, ref, 1, hr);
    if (!member) {
        // Names every object has (toString, valueOf, ...) keep their usual
        // meaning when the automation object does not define them.
        if (key == "toJSON") return 0;  // JSON.stringify asks; the object has no such form
        if (key == "toString") {
            pushBound(ctx, nativeEntry<defaultTextBody>, 0);
            return 1;
        }
        if (duk_has_prop_string(ctx, 0, duk_get_string(ctx, 1))) {
            duk_dup(ctx, 1);
            duk_get_prop(ctx, 0);
            return 1;
        }
        requireMember(ctx, ref, 1);  // throws the unknown-name error
    }
    if (member->kind == MemberKind::Unknown) member->kind = declaredKind(ref.disp.get(), member->id);
    if (member->kind == MemberKind::Callable) {
        pushMemberFunction(ctx, 0, *member);
        return 1;
    }
    CallRequest call;
    call.id = member->id;
    call.name = member->name;
    call.flags = DISPATCH_PROPERTYGET;
    call.first = 0;
    call.count = 0;
    if (member->kind == MemberKind::Property) {
        invokeMember(ctx, ref, call);
        return 1;
    }
    // An object without type information: a property read that it refuses
    // for want of arguments, or because the name is a method, tells that the
    // name is read by calling it. (Only for such objects: the standard
    // dispatch lets a property read reach a method, and would run it.)
    if (SUCCEEDED(invokeMember(ctx, ref, call, kCallableProbe))) {
        member->kind = MemberKind::Property;
        return 1;
    }
    member->kind = MemberKind::Callable;
    pushMemberFunction(ctx, 0, *member);
    return 1;
}

// set(target, key, value, receiver)
duk_ret_t setTrapBody(duk_context* ctx) {
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1))
        throw ScriptError(DUK_ERR_TYPE_ERROR, "An automation object takes no symbol properties");
    DispatchRef& ref = liveRef(ctx, 0);
    const Member& member = requireMember(ctx, ref, 1);
    CallRequest call;
    call.name = member.name;
    call.id = member.id;
    call.flags = DISPATCH_PROPERTYPUT;
    call.first = 2;
    call.count = 1;
    invokeMember(ctx, ref, call);
    duk_push_true(ctx);
    return 1;
}

// Finalizer of a proxy target: the object's reference goes with it.
duk_ret_t finalizeTarget(duk_context* ctx) {
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_literal(ctx, 0, kRefKey);
    ScriptHost::from(ctx).objects().remove(duk_get_heapptr(ctx, 0));
    return 0;
}

}  // namespace

void installDispatchProxy(duk_context* ctx) {
    WrapperParts& parts = ScriptHost::from(ctx).wrapperParts();
    duk_push_global_stash(ctx);
    duk_push_object(ctx);
    duk_push_c_function(ctx, nativeEntry<getTrapBody>, 3);
    duk_put_prop_literal(ctx, -2, "get");
    duk_push_c_function(ctx, nativeEntry<setTrapBody>, 4);
    duk_put_prop_literal(ctx, -2, "set");
    parts.handler = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kHandlerKey);
    duk_push_c_function(ctx, finalizeTarget, 2);
    parts.finalizer = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kFinalizerKey);
    duk_pop(ctx);
}

void pushDispatch(duk_context* ctx, ole::ComPtr<IDispatch> disp, std::string progId) {
    if (!disp) {
        duk_push_null(ctx);
        return;
    }
    ScriptHost& host = ScriptHost::from(ctx);
    duk_push_object(ctx);  // the target: holds the reference, finalized with the proxy
    DispatchRef& ref = host.objects().add(std::move(disp), std::move(progId), duk_get_heapptr(ctx, -1));
    duk_push_pointer(ctx, &ref);
    duk_put_prop_literal(ctx, -2, kRefKey);
    duk_push_heapptr(ctx, host.wrapperParts().finalizer);
    duk_set_finalizer(ctx, -2);
    duk_push_heapptr(ctx, host.wrapperParts().handler);
    duk_push_proxy(ctx, 0);
}

DispatchRef* refOf(duk_context* ctx, duk_idx_t idx) {
    if (!duk_is_object(ctx, idx)) return nullptr;
    // Hidden keys reach a proxy's target without running any trap.
    duk_get_prop_literal(ctx, idx, kRefKey);
    auto* ref = static_cast<DispatchRef*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return ref;
}

}  // namespace host
