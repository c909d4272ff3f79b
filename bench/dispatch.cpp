// Property gets per second through IDispatch::Invoke, as a late-bound client
// makes them: Image.Width on a live object of the real library.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ole/Api.h"

namespace {

// The initializer of the function's static runs once, on the first call, so both benchmarks share
// one object and the load and creation stay out of their timed loops. A failure prints a message
// and ends the process, so callers use the result without a null check.
IDispatch* createImage() {
    static IDispatch* image = [] {
        std::string path = std::string(PIXMORA_BINARY_DIR) + "/libpixmora.so";
        void* lib = ::dlopen(path.c_str(), RTLD_NOW);
        if (!lib) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            std::exit(1);
        }
        auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib, "DllGetClassObject"));
        // Pixmora.Image
        const CLSID clsid = {0x6C51C74C, 0x1C6D, 0x4E96, {0x9B, 0x05, 0x39, 0xA5, 0x26, 0x26, 0x22, 0x8F}};
        IClassFactory* factory = nullptr;
        IDispatch* obj = nullptr;
        // The || stops at the first failure, so factory is used just when the class object was
        // obtained.
        if (getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK ||
            factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&obj)) != S_OK) {
            std::fprintf(stderr, "cannot create Pixmora.Image\n");
            std::exit(1);
        }
        // The factory is needed for one creation; obj holds its own COM reference and outlives it.
        factory->Release();
        return obj;
    }();
    return image;
}

void PropertyGetThroughInvoke(benchmark::State& state) {
    IDispatch* img = createImage();
    char16_t name[] = u"Width";
    LPOLESTR names[] = {name};
    DISPID id;
    // The id is looked up once, before the loop, so the timing covers Invoke alone.
    img->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        img->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PropertyGetThroughInvoke);

void NameLookupAndPropertyGet(benchmark::State& state) {
    IDispatch* img = createImage();
    char16_t name[] = u"width";
    LPOLESTR names[] = {name};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        // Here the lookup is repeated in each iteration, so the gap between this time and that of
        // PropertyGetThroughInvoke is roughly the cost of GetIDsOfNames.
        DISPID id;
        img->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
        img->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NameLookupAndPropertyGet);

}  // namespace

BENCHMARK_MAIN();
