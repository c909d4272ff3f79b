#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/HostObjects.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "host/ScriptHost.h"
#include "platform/ole/MessageQueue.h"

namespace host {

namespace {

std::string requirePath(duk_context* ctx, duk_idx_t idx) {
    if (!duk_is_string(ctx, idx) || duk_is_symbol(ctx, idx))
        throw ScriptError(DUK_ERR_TYPE_ERROR, "A file name is needed");
    return getUtf8(ctx, idx);
}

duk_ret_t echoBody(duk_context* ctx) {
    const duk_idx_t n = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < n; ++i) duk_safe_to_string(ctx, i);
    std::string line;
    for (duk_idx_t i = 0; i < n; ++i) {
        if (i) line += ' ';
        line += getUtf8(ctx, i);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}

// Waits while dispatching the thread's messages, so that timers and
// notifications of the objects keep arriving.
duk_ret_t sleepBody(duk_context* ctx) {
    if (!duk_is_number(ctx, 0)) throw ScriptError(DUK_ERR_TYPE_ERROR, "Sleep needs a time in milliseconds");
    const double ms = duk_get_number(ctx, 0);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? static_cast<long long>(ms) : 0);
    std::fflush(stdout);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        ole::pumpMessages(static_cast<int>(std::min<long long>(left, 1 << 30)));
    }
    ole::pumpMessages(0);
    return 0;
}

duk_ret_t quitBody(duk_context* ctx) {
    const int code = duk_is_number(ctx, 0) ? duk_get_int(ctx, 0) : 0;
    ScriptHost::from(ctx).quit(code);
}

duk_ret_t readFileBody(duk_context* ctx) {
    const std::string path = requirePath(ctx, 0);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(DUK_ERR_ERROR, "Cannot open file " + path);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ScriptError(DUK_ERR_ERROR, "Cannot read file " + path);
    void* buf = duk_push_fixed_buffer(ctx, bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buf));
    duk_push_buffer_object(ctx, -1, 0, bytes.size(), DUK_BUFOBJ_UINT8ARRAY);
    return 1;
}

duk_ret_t writeFileBody(duk_context* ctx) {
    const std::string path = requirePath(ctx, 0);
    std::string text;
    const char* data = nullptr;
    std::size_t size = 0;
    if (duk_is_buffer_data(ctx, 1)) {
        duk_size_t n = 0;
        data = static_cast<const char*>(duk_get_buffer_data(ctx, 1, &n));
        size = n;
    } else if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
        text = getUtf8(ctx, 1);
        data = text.data();
        size = text.size();
    } else {
        throw ScriptError(DUK_ERR_TYPE_ERROR, "WriteFile needs a Uint8Array or a string");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ScriptError(DUK_ERR_ERROR, "Cannot create file " + path);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out) throw ScriptError(DUK_ERR_ERROR, "Cannot write file " + path);
    return 0;
}

void putFunction(duk_context* ctx, const char* name, duk_c_function fn, duk_idx_t nargs) {
    duk_push_c_function(ctx, fn, nargs);
    duk_put_prop_string(ctx, -2, name);
}

}  // namespace

void installWScript(duk_context* ctx, const ScriptHost& host) {
    duk_push_object(ctx);
    putFunction(ctx, "Echo", nativeEntry<echoBody>, DUK_VARARGS);
    putFunction(ctx, "Sleep", nativeEntry<sleepBody>, 1);
    putFunction(ctx, "Quit", nativeEntry<quitBody>, 1);
    putFunction(ctx, "ReadFile", nativeEntry<readFileBody>, 1);
    putFunction(ctx, "WriteFile", nativeEntry<writeFileBody>, 2);
    duk_push_array(ctx);
    for (std::size_t i = 0; i < host.arguments().size(); ++i) {
        pushUtf8(ctx, host.arguments()[i]);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    duk_put_prop_string(ctx, -2, "Arguments");
    pushUtf8(ctx, host.scriptFullName());
    duk_put_prop_string(ctx, -2, "ScriptFullName");
    const std::string& full = host.scriptFullName();
    pushUtf8(ctx, full.substr(full.find_last_of('/') + 1));
    duk_put_prop_string(ctx, -2, "ScriptName");
    duk_put_global_string(ctx, "WScript");
}

}  // namespace host
