// JScript's Enumerator: walks an object's collection through the enumerator
// the collection hands out (DISPID -4, IEnumVARIANT), an array, or a
// collection of the host (WScript.Arguments). It starts on the first item;
// item() is undefined once atEnd() is true.
#include "host/CallFailure.h"
#include "host/DispatchCall.h"
#include "host/DispatchProxy.h"
#include "host/FolderItems.h"
#include "host/HostDispatch.h"
#include "host/HostObjects.h"
#include "host/NativeCall.h"
#include "host/RuntimeError.h"
#include "host/ScriptHost.h"
#include "host/VariantBridge.h"

namespace host {

namespace {

// Hidden symbols keep this state out of a script's ordinary property listing. kWalker is set in
// both forms, true or false, and self() relies on its presence; kItems and kIndex belong to the
// array form, kCurrent and kAtEnd to the walker form.
constexpr char kItems[] = DUK_HIDDEN_SYMBOL("enumItems");      // an array being walked
constexpr char kIndex[] = DUK_HIDDEN_SYMBOL("enumIndex");      // its position
constexpr char kWalker[] = DUK_HIDDEN_SYMBOL("enumWalker");    // true: an object's enumerator
constexpr char kCurrent[] = DUK_HIDDEN_SYMBOL("enumCurrent");  // the object's current item
constexpr char kAtEnd[] = DUK_HIDDEN_SYMBOL("enumAtEnd");

// The error goes on the stack before the throw, because JsPending means the script Error already
// lies on the stack top.
[[noreturn]] void raise(duk_context* ctx, RuntimeError code) {
    pushRuntimeError(ctx, code, kHostSource);
    throw JsPending{};
}

// The walker an object handed out, or null.
ole::ComPtr<IEnumVARIANT> objectWalker(DispatchRef& ref) {
    if (!ref.disp) return {};
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    // Both flags are passed because one object may offer its enumerator as a method and another as
    // a property.
    const HRESULT hr = ref.disp->Invoke(kDispidNewEnum, GUID_NULL, LOCALE_USER_DEFAULT,
                                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr);
    // The caller of Invoke owns these strings, so they are freed whether or not the call
    // succeeded. Their text is dropped: a failure shows only as a null walker.
    if (excep.bstrSource) SysFreeString(excep.bstrSource);
    if (excep.bstrDescription) SysFreeString(excep.bstrDescription);
    if (excep.bstrHelpFile) SysFreeString(excep.bstrHelpFile);
    ole::ComPtr<IEnumVARIANT> walker;
    // Either type can be read through punkVal, as IDispatch derives from IUnknown. QueryInterface
    // gives walker its own reference, so clearing the result afterwards does not end it.
    if (SUCCEEDED(hr) && (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) && result.punkVal)
        result.punkVal->QueryInterface(IID_IEnumVARIANT, walker.putVoid());
    VariantClear(&result);
    return walker;
}

// Takes the walker's next item into the enumerator at self.
void fetch(duk_context* ctx, duk_idx_t self) {
    // The walker is found by the heap address of the enumerator object. self must be an absolute
    // index, since the pushes below would shift a relative one.
    auto* walker = static_cast<IEnumVARIANT*>(ScriptHost::from(ctx).objects().kept(duk_get_heapptr(ctx, self)));
    bool got = false;
    if (walker) {
        ole::Variant item;
        ULONG fetched = 0;
        // Next returns S_FALSE when it delivers fewer items than asked for, so S_OK with a count
        // of one is the only sign of an item.
        got = walker->Next(1, item.get(), &fetched) == S_OK && fetched == 1;
        if (got) pushVariant(ctx, *item);
    }
    // At the end, or without a walker, undefined takes the item's place. One value is therefore on
    // the stack for the put either way, and no old item stays behind in kCurrent.
    if (!got) duk_push_undefined(ctx);
    duk_put_prop_literal(ctx, self, kCurrent);
    duk_push_boolean(ctx, !got);
    duk_put_prop_literal(ctx, self, kAtEnd);
}

// The enumerator at this; "Enumerator object expected" for anything else.
duk_idx_t self(duk_context* ctx) {
    duk_push_this(ctx);
    const duk_idx_t idx = duk_normalize_index(ctx, -1);
    // Only the presence of kWalker is tested, not its value, because the array form stores false
    // there.
    if (!duk_is_object(ctx, idx) || !duk_has_prop_literal(ctx, idx, kWalker))
        raise(ctx, RuntimeError::EnumeratorExpected);
    return idx;
}

bool walksObject(duk_context* ctx, duk_idx_t idx) {
    duk_get_prop_literal(ctx, idx, kWalker);
    const bool walks = duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return walks;
}

double position(duk_context* ctx, duk_idx_t idx) {
    duk_get_prop_literal(ctx, idx, kIndex);
    const double at = duk_get_number_default(ctx, -1, 0);
    duk_pop(ctx);
    return at;
}

// The length is read anew on each call, so an array that grows or shrinks during the walk is
// followed. With two items, positions 0 and 1 are inside and 2 is the end.
bool arrayAtEnd(duk_context* ctx, duk_idx_t idx) {
    duk_get_prop_literal(ctx, idx, kItems);
    const double length = static_cast<double>(duk_get_length(ctx, -1));
    duk_pop(ctx);
    return position(ctx, idx) >= length;
}

duk_ret_t atEndBody(duk_context* ctx) {
    const duk_idx_t idx = self(ctx);
    // For a walker the answer was stored by the last fetch; IEnumVARIANT cannot be asked for it
    // without taking another item.
    if (walksObject(ctx, idx)) {
        duk_get_prop_literal(ctx, idx, kAtEnd);
        return 1;
    }
    duk_push_boolean(ctx, arrayAtEnd(ctx, idx));
    return 1;
}

duk_ret_t itemBody(duk_context* ctx) {
    const duk_idx_t idx = self(ctx);
    if (walksObject(ctx, idx)) {
        duk_get_prop_literal(ctx, idx, kCurrent);
        return 1;
    }
    // Returning 0 gives the script undefined.
    if (arrayAtEnd(ctx, idx)) return 0;
    const double at = position(ctx, idx);
    duk_get_prop_literal(ctx, idx, kItems);
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(at));
    return 1;
}

duk_ret_t moveNextBody(duk_context* ctx) {
    const duk_idx_t idx = self(ctx);
    if (walksObject(ctx, idx)) {
        fetch(ctx, idx);
        return 0;
    }
    // The position stops at the length: with two items it goes 0, 1, 2 and then stays at 2.
    if (!arrayAtEnd(ctx, idx)) {
        duk_push_number(ctx, position(ctx, idx) + 1);
        duk_put_prop_literal(ctx, idx, kIndex);
    }
    return 0;
}

duk_ret_t moveFirstBody(duk_context* ctx) {
    const duk_idx_t idx = self(ctx);
    if (walksObject(ctx, idx)) {
        if (auto* w = static_cast<IEnumVARIANT*>(ScriptHost::from(ctx).objects().kept(duk_get_heapptr(ctx, idx))))
            w->Reset();
        // Reset only rewinds the walker. The fetch is what replaces the stored item and end flag
        // with those of the first item.
        fetch(ctx, idx);
        return 0;
    }
    duk_push_int(ctx, 0);
    duk_put_prop_literal(ctx, idx, kIndex);
    return 0;
}

// The table entry is keyed by the object's heap address, which the engine may give to a later
// object, so the entry has to go together with this one.
duk_ret_t finalizeBody(duk_context* ctx) {
    ScriptHost::from(ctx).objects().forget(duk_get_heapptr(ctx, 0));
    return 0;
}

// new Enumerator(collection), or Enumerator(collection) without new.
duk_ret_t constructBody(duk_context* ctx) {
    // An explicit undefined counts as no argument and gives an empty walk. null counts as given
    // and ends in NotACollection.
    const bool given = duk_get_top(ctx) > 0 && !duk_is_undefined(ctx, 0);
    pushConstructed(ctx);
    const duk_idx_t me = duk_normalize_index(ctx, -1);
    DispatchRef* ref = given ? refOf(ctx, 0) : nullptr;
    if (ref) {
        ole::ComPtr<IEnumVARIANT> walker = objectWalker(*ref);
        if (!walker) raise(ctx, RuntimeError::NotACollection);
        // The walker must be in the table before fetch runs, because fetch looks it up there under
        // the address of me.
        ScriptHost::from(ctx).objects().keep(duk_get_heapptr(ctx, me), ole::ComPtr<IUnknown>(walker.get()));
        duk_push_c_function(ctx, finalizeBody, 2);
        duk_set_finalizer(ctx, me);
        duk_push_true(ctx);
        duk_put_prop_literal(ctx, me, kWalker);
        walker.reset();
        fetch(ctx, me);
    } else {
        if (!given) {
            duk_push_array(ctx);
        } else if (duk_is_array(ctx, 0) || duk_is_buffer_data(ctx, 0)) {
            // This stores a reference to the script's own array, not a copy, so later changes to
            // its items show up in the walk.
            duk_dup(ctx, 0);
        } else if (duk_is_object(ctx, 0) && duk_has_prop_literal(ctx, 0, kCollectionItems)) {
            duk_get_prop_literal(ctx, 0, kCollectionItems);
        } else {
            raise(ctx, RuntimeError::NotACollection);
        }
        duk_put_prop_literal(ctx, me, kItems);
        duk_push_int(ctx, 0);
        duk_put_prop_literal(ctx, me, kIndex);
        duk_push_false(ctx);
        duk_put_prop_literal(ctx, me, kWalker);
    }
    // The puts above consumed what was pushed after me, so me is on the stack top and becomes the
    // result of a plain call. Under new, returning 0 leaves the engine to hand out the constructed
    // object.
    return duk_is_constructor_call(ctx) ? 0 : 1;
}

void putMethod(duk_context* ctx, const char* name, duk_c_function fn) {
    duk_push_c_function(ctx, fn, 0);
    duk_put_prop_string(ctx, -2, name);
}

}  // namespace

void installEnumerator(duk_context* ctx) {
    duk_push_c_function(ctx, nativeEntry<constructBody>, DUK_VARARGS);
    duk_push_object(ctx);
    putMethod(ctx, "atEnd", nativeEntry<atEndBody>);
    putMethod(ctx, "item", nativeEntry<itemBody>);
    putMethod(ctx, "moveFirst", nativeEntry<moveFirstBody>);
    putMethod(ctx, "moveNext", nativeEntry<moveNextBody>);
    // The same prototype object is stored twice on the constructor, which lies at -3 while both
    // copies are on the stack and at -2 after the first put.
    duk_dup_top(ctx);
    duk_put_prop_literal(ctx, -3, kConstructorPrototype);
    duk_put_prop_string(ctx, -2, "prototype");
    duk_put_global_string(ctx, "Enumerator");
}

}  // namespace host
