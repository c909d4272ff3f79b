// Small helpers every test program may use: a scratch folder, whole files,
// the shared corpus, the output of a peer tool, the message of a failing call.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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
        // A test may have taken the folder's rights away.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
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

// A whole file's bytes (none when it cannot be read), and a file written whole.
inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder of the shared corpus of real files: under PIXMORA_CORPUS_DIR when
// the environment sets it, else where the build found it (../shared/corpus
// beside the checkout, or the build's own PIXMORA_CORPUS_DIR setting). A test
// that reads it starts with PIXTEST_NEED_CORPUS(sub) and skips when it is missing.
inline std::filesystem::path corpusDir(const std::string& sub = "") {
    const char* set = std::getenv("PIXMORA_CORPUS_DIR");
    const std::filesystem::path root = set && *set ? std::filesystem::path(set) : std::filesystem::path(PIXMORA_CORPUS_DIR);
    return sub.empty() ? root : root / sub;
}

#define PIXTEST_NEED_CORPUS(sub)                                                                          \
    do {                                                                                                  \
        if (!std::filesystem::is_directory(pixtest::corpusDir(sub)))                                      \
            GTEST_SKIP() << "no corpus at " << pixtest::corpusDir(sub) << " (set PIXMORA_CORPUS_DIR)";    \
    } while (0)

// Everything a shell command prints on standard output, as it is; its exit
// status (as pclose gives it) into *status when asked.
inline std::string shellOutput(const std::string& command, int* status = nullptr) {
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        const int rc = ::pclose(p);
        if (status) *status = rc;
    } else if (status) {
        *status = -1;
    }
    return text;
}

// What a shell command prints on standard output (and standard error when
// withErrors), trailing line ends removed.
inline std::string commandOutput(const std::string& command, bool withErrors = true) {
    std::string text = shellOutput(command + (withErrors ? " 2>&1" : " 2>/dev/null"));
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

// Standard error goes to /dev/null while one lives: the message boxes and
// warnings of thousands of damaged files would drown the test log.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace pixtest
