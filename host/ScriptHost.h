// One script run: the engine, the objects the script holds, and the host
// objects it sees (ActiveXObject, WScript).
#pragma once

#include <string>
#include <vector>

#include <duktape.h>

#include "host/DispatchProxy.h"
#include "host/MemberCache.h"
#include "host/ObjectTable.h"
#include "platform/ole/ClassTable.h"

namespace host {

class ScriptHost {
public:
    // scriptPath is the file as named on the command line; arguments are what
    // follows it.
    ScriptHost(std::string scriptPath, std::vector<std::string> arguments);
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;
    // Finalizes every wrapper, releases what is left and lets unused
    // libraries go.
    ~ScriptHost();

    // Compiles and runs the script text; returns the process exit code
    // (0, the WScript.Quit code, or 1 after an error reported on stderr).
    int run(const std::string& sourceUtf8);

    // Runs another script file in the global scope (WScript.Include). A
    // failure to read or compile it, or an error it raises, is left on the
    // stack top as JsPending.
    void include(const std::string& path);

    // Ends the process at once with code: every object is released first
    // (WScript.Quit).
    [[noreturn]] void quit(int code);

    static ScriptHost& from(duk_context* ctx);
    duk_context* context() const { return ctx_; }
    ObjectTable& objects() { return objects_; }
    MemberCache& members() { return members_; }
    WrapperParts& wrapperParts() { return wrapperParts_; }
    const std::string& scriptFullName() const { return scriptFullName_; }
    const std::string& scriptPath() const { return scriptPath_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    void shutdown() noexcept;

    // The host's own classes, found by CoCreateInstance while the script runs.
    ole::ClassOffer hostClasses_;
    std::string scriptPath_;
    std::string scriptFullName_;
    std::vector<std::string> arguments_;
    ObjectTable objects_;
    MemberCache members_;
    WrapperParts wrapperParts_;
    duk_context* ctx_ = nullptr;
    int includeDepth_ = 0;
};

}  // namespace host
