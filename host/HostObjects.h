// The globals a script starts with: ActiveXObject and WScript.
#pragma once

#include <duktape.h>

namespace host {

class ScriptHost;

// new ActiveXObject(progId): creates the registered class by its ProgID and
// wraps its IDispatch.
void installActiveXObject(duk_context* ctx);

// WScript.Echo(...), Sleep(ms), Quit(code), Arguments, ScriptFullName,
// ScriptName, ReadFile(path) -> Uint8Array, WriteFile(path, bytes or text).
void installWScript(duk_context* ctx, const ScriptHost& host);

}  // namespace host
