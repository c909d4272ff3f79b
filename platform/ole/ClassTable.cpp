#include "platform/ole/ClassTable.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ole {
namespace {

struct Offers {
    // Recursive: a class object's creation may itself look up other classes.
    std::recursive_mutex lock;
    std::vector<ClassObjectSource> sources;
};

// Built on first use: servers offer themselves from their load-time
// initialisers, whose order against this library's is not ours to choose.
Offers& offers() {
    static Offers* table = new Offers;  // outlives every server's unload-time withdrawal
    return *table;
}

}  // namespace

void offerClasses(ClassObjectSource source) noexcept {
    if (!source) return;
    Offers& t = offers();
    std::lock_guard<std::recursive_mutex> hold(t.lock);
    try {
        if (std::find(t.sources.begin(), t.sources.end(), source) == t.sources.end()) t.sources.push_back(source);
    } catch (...) {
        // Without the offer the classes are still found through the registry.
    }
}

void withdrawClasses(ClassObjectSource source) noexcept {
    Offers& t = offers();
    std::lock_guard<std::recursive_mutex> hold(t.lock);
    std::erase(t.sources, source);
}

HRESULT offeredClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    Offers& t = offers();
    std::lock_guard<std::recursive_mutex> hold(t.lock);
    for (ClassObjectSource source : t.sources) {
        const HRESULT hr = source(rclsid, riid, ppv);
        if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace ole
