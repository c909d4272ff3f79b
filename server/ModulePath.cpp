#include "server/ModulePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace server {
namespace {

// Taken at load, while a relative path the loader was given still means what it meant then.
std::string resolve() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&modulePath), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() != '/') {
        char full[PATH_MAX];
        if (realpath(path.c_str(), full)) path = full;
    }
    return path;
}

const std::string loadedFrom = resolve();

}  // namespace

std::string modulePath() { return loadedFrom.empty() ? resolve() : loadedFrom; }

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace server
