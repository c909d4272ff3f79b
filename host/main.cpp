// pixmora: runs scripts against the automation objects and registers servers.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Registration.h"
#include "host/ScriptHost.h"

namespace {

// Printed to stdout when help is asked for, and to stderr after a usage error.
constexpr const char* kUsage =
    "Usage:\n"
    "  pixmora run FILE.js [ARGS...]   run a script (JavaScript)\n"
    "  pixmora register [LIBRARY]      register a server library (default: libpixmora.so beside pixmora)\n"
    "  pixmora unregister [LIBRARY]    remove a server library's registration\n"
    "  pixmora --help                  show this text\n"
    "\n"
    "Scripts create objects with new ActiveXObject(\"Pixmora.Image\") and use the WScript object\n"
    "(Echo, Sleep, Quit, Arguments, StdIn, StdOut, StdErr, CreateObject, Include, ...), VBArray,\n"
    "Enumerator and Scripting.FileSystemObject as scripts for the Windows Script Host do.\n"
    "The registry file is $PIXMORA_REGISTRY (default ~/.local/share/pixmora/registry).\n";

// A faulty command line exits with 2, which tells it apart from the 1 for a script that cannot be
// opened.
int usageError(const char* problem) {
    std::fprintf(stderr, "pixmora: %s\n%s", problem, kUsage);
    return 2;
}

int runScript(int argc, char** argv) {
    if (argc < 3) return usageError("run needs a script file");
    const std::string path = argv[2];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pixmora: cannot open script %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The script is read whole before it starts.
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // For "pixmora run a.js x y" this holds x and y. The argc check above guarantees that argv + 3
    // is not past the end; with argc 3 the list is empty.
    std::vector<std::string> arguments(argv + 3, argv + argc);
    host::ScriptHost scriptHost(path, std::move(arguments));
    return scriptHost.run(source);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "run") return runScript(argc, argv);
    if (command == "register" || command == "unregister") {
        if (argc > 3) return usageError("register and unregister take at most one library");
        const std::string library = argc == 3 ? argv[2] : host::defaultServerLibrary();
        // One function serves both commands; the second argument is true to remove the
        // registration.
        return host::registerServer(library, command == "unregister");
    }
    // The joined string lives until the whole expression ends, so the pointer is valid throughout
    // the call.
    return usageError(("unknown command " + command).c_str());
}
