// The globals a script starts with, as the Windows Script Host gives them to
// JScript: ActiveXObject, GetObject, WScript, VBArray and Enumerator.
#pragma once

#include <string>
#include <vector>

#include <duktape.h>

namespace host {

class ScriptHost;

// Hidden keys the host objects share. A collection made by the host (the
// arguments) keeps its items, for Enumerator, under kCollectionItems; an array
// that came from a SAFEARRAY whose shape a plain array cannot tell (several
// dimensions, a lower bound other than 0) keeps [lower bound, count] for each
// dimension, first dimension first, under kArrayBounds, for VBArray.
inline constexpr char kCollectionItems[] = DUK_HIDDEN_SYMBOL("pixmoraItems");
inline constexpr char kArrayBounds[] = DUK_HIDDEN_SYMBOL("pixmoraBounds");

// A host constructor keeps its prototype under kConstructorPrototype of the
// function itself. pushConstructed pushes the object a constructor call fills
// in: `this` under new, otherwise a new object with that prototype, so that
// Enumerator(x) and VBArray(x) work without new as in JScript.
inline constexpr char kConstructorPrototype[] = DUK_HIDDEN_SYMBOL("pixmoraPrototype");
inline void pushConstructed(duk_context* ctx) {
    if (duk_is_constructor_call(ctx)) {
        duk_push_this(ctx);
        return;
    }
    duk_push_object(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kConstructorPrototype);
    duk_set_prototype(ctx, -3);
    duk_pop(ctx);
}

// new ActiveXObject(progId) and GetObject("", progId): the object of the class
// the ProgID names, its IDispatch wrapped.
void installActiveXObject(duk_context* ctx);
duk_ret_t getObjectFunction(duk_context* ctx);

// The WScript object: Echo(values...), Sleep(ms) (dispatching the thread's
// messages), Quit([code]), CreateObject(progId), GetObject(path, progId),
// Arguments, Name, Version, FullName, Path, ScriptName, ScriptFullName,
// Interactive, StdIn, StdOut, StdErr, and the host's own Include(file),
// ReadFile(path) -> Uint8Array, WriteFile(path, bytes or text).
void installWScript(duk_context* ctx, ScriptHost& host);

// Pushes WScript.Arguments for the command-line arguments: a collection that
// is also called (Arguments(i)), with Item, Count, length, Named ("/name:value"
// switches) and Unnamed.
void pushArguments(duk_context* ctx, const std::vector<std::string>& arguments);

// new VBArray(array): toArray, ubound, lbound, getItem, dimensions over an
// array an object returned.
void installVBArray(duk_context* ctx);

// new Enumerator(collection): atEnd, item, moveFirst, moveNext over an
// object's collection (its enumerator), an array, or a host collection.
void installEnumerator(duk_context* ctx);

}  // namespace host
