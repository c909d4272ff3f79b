#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/CallFailure.h"
#include "host/DispatchProxy.h"
#include "host/FileSystemObject.h"
#include "host/HostClasses.h"
#include "host/HostObjects.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "host/ScriptPaths.h"
#include "host/ScriptHost.h"
#include "platform/ole/MessageQueue.h"

namespace host {

namespace {

// The host's name and version as scripts written for Windows read them.
constexpr const char* kHostName = "Windows Script Host";
constexpr const char* kHostVersion = "5.812";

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
// notifications of the objects keep arriving. The time is a number of
// milliseconds (or its text), at most the 32-bit count the Windows host takes.
duk_ret_t sleepBody(duk_context* ctx) {
    double ms = NAN;
    if (duk_is_number(ctx, 0)) {
        ms = duk_get_number(ctx, 0);
    } else if (duk_is_string(ctx, 0) && !duk_is_symbol(ctx, 0)) {
        duk_dup(ctx, 0);
        ms = duk_to_number(ctx, -1);
        duk_pop(ctx);
    }
    if (std::isnan(ms)) throw ScriptError(DUK_ERR_TYPE_ERROR, "Sleep needs a time in milliseconds");
    ms = std::clamp(ms, 0.0, 2147483647.0);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(ms));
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

// CreateObject(progId): as new ActiveXObject. A prefix asks for the object's
// events to reach script functions, which this host does not do: refused
// rather than silently never called.
duk_ret_t createObjectBody(duk_context* ctx) {
    if (duk_get_top(ctx) > 1 && duk_is_string(ctx, 1) && duk_get_length(ctx, 1) > 0)
        throw ScriptError(DUK_ERR_ERROR, "CreateObject: events of objects are not supported (no prefix)");
    pushNewObject(ctx, 0);
    return 1;
}

// Include(file): runs another script file in the global scope, as a second
// script element of a Windows script file does. A relative name is found
// beside the running script.
duk_ret_t includeBody(duk_context* ctx) {
    ScriptHost& host = ScriptHost::from(ctx);
    std::string path = requirePath(ctx, 0);
    if (!path.empty() && path[0] != '/') {
        const std::string& main = host.scriptFullName();
        path = main.substr(0, main.find_last_of('/') + 1) + path;
    }
    host.include(path);
    return 0;
}

constexpr std::size_t kMaxReadFile = std::size_t(1) << 30;

duk_ret_t readFileBody(duk_context* ctx) {
    const std::string path = requirePath(ctx, 0);
    // Only a regular file: a pipe or a device could block or never end.
    if (!isRegularFile(path)) throw ScriptError(DUK_ERR_ERROR, "Cannot open file " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(DUK_ERR_ERROR, "Cannot open file " + path);
    std::vector<char> bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (bytes.size() + static_cast<std::size_t>(in.gcount()) > kMaxReadFile)
            throw ScriptError(DUK_ERR_RANGE_ERROR, "File too large: " + path);
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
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
    // Written beside the file and renamed over it once complete: a failed
    // write leaves the old file whole, and what is not a regular file stays.
    try {
        writeRegularFile(path, data, size);
    } catch (const RuntimeFailure& e) {
        const bool creating = e.code() == RuntimeError::PathNotFound || e.code() == RuntimeError::PermissionDenied ||
                              e.code() == RuntimeError::BadFileNameOrNumber;
        throw ScriptError(DUK_ERR_ERROR, (creating ? "Cannot create file " : "Cannot write file ") + path);
    }
    return 0;
}

void putFunction(duk_context* ctx, const char* name, duk_c_function fn, duk_idx_t nargs) {
    duk_push_c_function(ctx, fn, nargs);
    duk_put_prop_string(ctx, -2, name);
}

void putText(duk_context* ctx, const char* name, const std::string& value) {
    pushUtf8(ctx, value);
    duk_put_prop_string(ctx, -2, name);
}

// The command itself: its full name and its folder.
std::string executablePath() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "pixmora";
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

}  // namespace

void installWScript(duk_context* ctx, ScriptHost& host) {
    duk_push_object(ctx);
    putFunction(ctx, "Echo", nativeEntry<echoBody>, DUK_VARARGS);
    putFunction(ctx, "Sleep", nativeEntry<sleepBody>, 1);
    putFunction(ctx, "Quit", nativeEntry<quitBody>, 1);
    putFunction(ctx, "CreateObject", nativeEntry<createObjectBody>, DUK_VARARGS);
    putFunction(ctx, "GetObject", getObjectFunction, 2);
    putFunction(ctx, "Include", nativeEntry<includeBody>, 1);
    putFunction(ctx, "ReadFile", nativeEntry<readFileBody>, 1);
    putFunction(ctx, "WriteFile", nativeEntry<writeFileBody>, 2);
    pushArguments(ctx, host.arguments());
    duk_put_prop_string(ctx, -2, "Arguments");

    const std::string exe = executablePath();
    putText(ctx, "Name", kHostName);
    putText(ctx, "Version", kHostVersion);
    putText(ctx, "FullName", exe);
    const auto slash = exe.find_last_of('/');
    putText(ctx, "Path", slash == std::string::npos ? "." : exe.substr(0, std::max<std::size_t>(slash, 1)));
    const std::string& full = host.scriptFullName();
    putText(ctx, "ScriptFullName", full);
    putText(ctx, "ScriptName", full.substr(full.find_last_of('/') + 1));
    // Kept for scripts that read or set it; this host shows no dialogs either way.
    duk_push_true(ctx);
    duk_put_prop_string(ctx, -2, "Interactive");

    const char* streams[] = {"StdIn", "StdOut", "StdErr"};
    for (int i = 0; i < 3; ++i) {
        pushDispatch(ctx, standardStream(i), {});
        duk_put_prop_string(ctx, -2, streams[i]);
    }
    duk_put_global_string(ctx, "WScript");
}

}  // namespace host
