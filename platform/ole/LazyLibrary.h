// Libraries mapped when they are first needed rather than when the server
// library is loaded. Most scripts never record or use the GDI object, and the
// libraries behind GStreamer, cairo and libtiff (some forty with theirs) would
// otherwise be mapped and relocated at every start.
//
// Each function the code calls gets a slot and an entry point of its own name
// that jumps through the slot. A jump keeps the caller's arguments and return
// address as they are, so callers use the library's header as usual. Until the
// library is loaded, a slot holds a first call: it loads the library, fills
// every slot, and goes on to the real function. Functions of variable
// arguments cannot be forwarded that way; they are only ever called on
// something a fixed one made (a TIFF*, a GObject), after the library is in.
//
// The entry points and slots are hidden: nothing outside the server library
// sees them, and the libraries' own plugins keep calling the real functions.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

namespace ole::lazy {

using Function = void (*)();

struct Entry {
    const char* name;
    Function* slot;
};

[[noreturn]] inline void unavailable() {
    std::fputs("pixmora: a library it needs could not be loaded\n", stderr);
    std::abort();
}

// Maps the libraries for the rest of the process (they keep threads and
// process-wide tables that must never find their code gone) and fills every
// slot from them: all or none. False when a library or a function is missing.
inline bool fill(std::initializer_list<const char*> libraries, std::initializer_list<Entry> entries) {
    void* opened[8] = {};
    std::size_t count = 0;
    for (const char* name : libraries) {
        if (count == 8 || !(opened[count++] = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))) return false;
    }
    Function found[256] = {};
    if (entries.size() > 256) return false;
    std::size_t i = 0;
    for (const Entry& e : entries) {
        for (std::size_t l = 0; l < count && !found[i]; ++l)
            found[i] = reinterpret_cast<Function>(::dlsym(opened[l], e.name));
        if (!found[i++]) return false;
    }
    i = 0;
    for (const Entry& e : entries) __atomic_store_n(e.slot, found[i++], __ATOMIC_RELEASE);
    return true;
}

// Runs Fill (a fill() of one library's slots) once per process, whichever
// thread comes first, and gives its answer ever after.
template <bool (*Fill)()>
bool loadOnce() {
    static std::once_flag flag;
    static bool loaded = false;
    std::call_once(flag, [] { loaded = Fill(); });
    return loaded;
}

// What a slot holds before its library is loaded.
template <Function* Slot, bool (*Load)(), typename F>
struct FirstCall;
template <Function* Slot, bool (*Load)(), typename R, typename... A>
struct FirstCall<Slot, Load, R (*)(A...)> {
    static R call(A... a) {
        if (!Load()) unavailable();
        return reinterpret_cast<R (*)(A...)>(__atomic_load_n(Slot, __ATOMIC_ACQUIRE))(a...);
    }
};
template <Function* Slot, bool (*Load)(), typename R, typename... A>
struct FirstCall<Slot, Load, R (*)(A..., ...)> {
    static R call(A..., ...) { unavailable(); }
};

}  // namespace ole::lazy

// The slot of `name`, first holding a call that runs `load` (a bool() that
// fills the slots of its library once).
// (A sentinel or format attribute of the function's type has no meaning for
// the template and is dropped.)
#define PIXMORA_LAZY_SLOT(name, load)                                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wignored-attributes\"")      \
    extern "C" {                                                                                    \
    __attribute__((visibility("hidden"))) extern ole::lazy::Function pixmora_slot_##name;           \
    __attribute__((visibility("hidden"))) ole::lazy::Function pixmora_slot_##name =                 \
        reinterpret_cast<ole::lazy::Function>(                                                      \
            &ole::lazy::FirstCall<&pixmora_slot_##name, load, decltype(&::name)>::call);            \
    }                                                                                               \
    _Pragma("GCC diagnostic pop")

// The entry point of `name`: a jump through its slot.
#if defined(__x86_64__)
#define PIXMORA_LAZY_ENTRY(name)                                                                      \
    asm(".text\n.globl " #name "\n.hidden " #name "\n.type " #name ",@function\n.p2align 4\n" #name \
        ":\n\tjmp *pixmora_slot_" #name "(%rip)\n.size " #name ",.-" #name "\n");
#elif defined(__aarch64__)
#define PIXMORA_LAZY_ENTRY(name)                                                                      \
    asm(".text\n.globl " #name "\n.hidden " #name "\n.type " #name ",%function\n.p2align 2\n" #name   \
        ":\n\tadrp x16, pixmora_slot_" #name "\n\tldr x16, [x16, :lo12:pixmora_slot_" #name "]\n"     \
        "\tbr x16\n.size " #name ",.-" #name "\n");
#else
#error "the entry points of lazily loaded libraries need a jump for this processor"
#endif

// An entry of the table fill() takes.
#define PIXMORA_LAZY_TABLE_ENTRY(name) ole::lazy::Entry{#name, &pixmora_slot_##name},
