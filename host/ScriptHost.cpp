#include "host/ScriptHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/CallFailure.h"
#include "host/DispatchProxy.h"
#include "host/HostClasses.h"
#include "host/HostObjects.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "platform/ole/Api.h"
#include "platform/ole/MessageQueue.h"

namespace host {

namespace {

// Kept only so that a host that ends the process from inside a script call
// still reaches its engine from a global: nothing is lost, nothing leaks.
ScriptHost* quittingHost = nullptr;

void fatalError(void*, const char* message) {
    std::fprintf(stderr, "pixmora: fatal script engine error: %s\n", message ? message : "");
    std::fflush(stderr);
    std::abort();
}

std::string fullPath(const std::string& path) {
    std::error_code ec;
    auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : full.string();
}

// The text of an uncaught error: "source: description" for a failed
// automation call (and where the script made it), "file:line: text" for a script error, the text of any
// other thrown value. Runs under protection (reading the value may run script
// code) with the value on the stack top.
duk_ret_t uncaughtText(duk_context* ctx, void*) {
    const duk_idx_t value = duk_normalize_index(ctx, -1);
    if (isCallFailure(ctx, value)) {
        duk_get_prop_string(ctx, value, "source");
        duk_get_prop_string(ctx, value, "description");
        duk_safe_to_string(ctx, -1);
        if (duk_is_string(ctx, -2) && duk_get_length(ctx, -2) > 0) {
            duk_push_string(ctx, ": ");
            duk_insert(ctx, -2);
            duk_concat(ctx, 3);
        }
        // Where the script made the call, on a line of its own.
        duk_get_prop_string(ctx, value, "fileName");
        duk_get_prop_string(ctx, value, "lineNumber");
        if (duk_is_string(ctx, -2) && duk_is_number(ctx, -1) && duk_get_int(ctx, -1) > 0) {
            duk_push_sprintf(ctx, "%s\n    at %s:%d", duk_get_string(ctx, -3), duk_get_string(ctx, -2),
                             duk_get_int(ctx, -1));
            return 1;
        }
        duk_pop_2(ctx);
        return 1;
    }
    duk_dup(ctx, value);
    duk_safe_to_string(ctx, -1);
    if (duk_is_error(ctx, value)) {
        duk_get_prop_string(ctx, value, "fileName");
        duk_get_prop_string(ctx, value, "lineNumber");
        if (duk_is_string(ctx, -2) && duk_is_number(ctx, -1) && duk_get_int(ctx, -1) > 0) {
            duk_push_sprintf(ctx, "%s:%d: %s", duk_get_string(ctx, -2), duk_get_int(ctx, -1), duk_get_string(ctx, -3));
            return 1;
        }
        duk_pop_2(ctx);
    }
    return 1;
}

// "file:line: message" of a compile error (on the stack top).
duk_ret_t syntaxErrorText(duk_context* ctx, void* udata) {
    const auto* path = static_cast<const std::string*>(udata);
    const duk_idx_t error = duk_normalize_index(ctx, -1);
    duk_get_prop_string(ctx, error, "lineNumber");
    const int line = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
    duk_pop(ctx);
    duk_dup(ctx, error);
    duk_safe_to_string(ctx, -1);
    if (line > 0)
        duk_push_sprintf(ctx, "%s:%d: %s", path->c_str(), line, duk_get_string(ctx, -1));
    else
        duk_push_sprintf(ctx, "%s: %s", path->c_str(), duk_get_string(ctx, -1));
    return 1;
}

void printError(duk_context* ctx) {
    std::fflush(stdout);
    const std::string text = getUtf8(ctx, -1);
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::string withoutByteOrderMark(const std::string& text) {
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
}

}  // namespace

ScriptHost::ScriptHost(std::string scriptPath, std::vector<std::string> arguments)
    : hostClasses_(hostClassObject),
      scriptPath_(std::move(scriptPath)), scriptFullName_(fullPath(scriptPath_)), arguments_(std::move(arguments)) {
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, this, fatalError);
    if (!ctx_) throw std::bad_alloc();
    installDispatchProxy(ctx_);
    installActiveXObject(ctx_);
    installWScript(ctx_, *this);
    installVBArray(ctx_);
    installEnumerator(ctx_);
}

ScriptHost::~ScriptHost() { shutdown(); }

void ScriptHost::shutdown() noexcept {
    if (ctx_) {
        duk_destroy_heap(ctx_);  // finalizes every wrapper still alive
        ctx_ = nullptr;
    }
    objects_.releaseAll();
    CoFreeUnusedLibraries();
}

ScriptHost& ScriptHost::from(duk_context* ctx) {
    duk_memory_functions funcs{};
    duk_get_memory_functions(ctx, &funcs);
    return *static_cast<ScriptHost*>(funcs.udata);
}

int ScriptHost::run(const std::string& sourceUtf8) {
    const std::string code = utf8ToEngine(withoutByteOrderMark(sourceUtf8));
    pushUtf8(ctx_, scriptPath_);
    if (duk_pcompile_lstring_filename(ctx_, 0, code.data(), code.size()) != 0) {
        std::string path = scriptPath_;
        duk_safe_call(ctx_, syntaxErrorText, &path, 1, 1);
        printError(ctx_);
        duk_pop(ctx_);
        return 1;
    }
    if (duk_pcall(ctx_, 0) != DUK_EXEC_SUCCESS) {
        duk_safe_call(ctx_, uncaughtText, nullptr, 1, 1);
        printError(ctx_);
        duk_pop(ctx_);
        return 1;
    }
    duk_pop(ctx_);
    std::fflush(stdout);
    ole::pumpMessages(0);  // what the objects posted last still gets delivered
    return 0;
}

void ScriptHost::include(const std::string& path) {
    // Deep enough for any real library of scripts; stops a file that includes itself.
    constexpr int kMaxDepth = 32;
    constexpr std::uintmax_t kMaxSource = 64u << 20;
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const auto size = regular ? std::filesystem::file_size(path, ec) : 0;
    std::ifstream in;
    if (regular && !ec && size <= kMaxSource) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) throw ScriptError(DUK_ERR_ERROR, "Cannot open script " + path);
    if (includeDepth_ >= kMaxDepth) throw ScriptError(DUK_ERR_RANGE_ERROR, "Scripts included too deeply: " + path);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string code = utf8ToEngine(withoutByteOrderMark(source));
    pushUtf8(ctx_, path);
    if (duk_pcompile_lstring_filename(ctx_, 0, code.data(), code.size()) != 0) {
        std::string name = path;
        duk_safe_call(ctx_, syntaxErrorText, &name, 1, 1);
        throw JsPending{};
    }
    ++includeDepth_;
    const int rc = duk_pcall(ctx_, 0);
    --includeDepth_;
    if (rc != DUK_EXEC_SUCCESS) throw JsPending{};
    duk_pop(ctx_);
}

void ScriptHost::quit(int code) {
    quittingHost = this;
    std::fflush(stdout);
    objects_.releaseAll();
    CoFreeUnusedLibraries();
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace host
