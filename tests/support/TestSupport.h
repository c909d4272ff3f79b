// Small helpers every test program may use: a scratch folder, the output of a
// peer tool, the message of a failing call.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ole/Error.h"

namespace pixtest {

// A fresh folder under the build tree's tests folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "scratch")
        : path_(std::filesystem::path(PIXMORA_BINARY_DIR) / "tests" /
                (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// What a shell command prints on standard output (and standard error when
// withErrors), trailing line ends removed.
inline std::string commandOutput(const std::string& command, bool withErrors = true) {
    std::string text;
    if (FILE* p = ::popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        ::pclose(p);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The message of the ole::Error a call throws; "" when it throws none.
inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ole::Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace pixtest
