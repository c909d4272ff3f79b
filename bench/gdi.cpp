// The GDI object's pixel and geometry work: bicubic Resize of a 4000 x 3000
// picture to 1000 x 750, a 160-pixel thumbnail of it, and the adjustments on
// its locked buffer, called on a live object of the real library.
//
//   PIXMORA_BENCH_INPUT=picture.jpg bench_gdi
//
// Adjustment rates are bytes of the locked buffer per second of the whole
// process's CPU time: per core, whatever threads a routine starts.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Pixmora.h"
#include "platform/imaging/GpGraphics.h"
#include "platform/imaging/ImageDecoders.h"
#include "platform/imaging/ImageScaling.h"
#include "platform/ole/Api.h"

namespace {

// Decodes the picture once and hands out the same const object afterwards. There is no made-up
// substitute here: an unset variable or a file that does not decode ends the process with a
// message.
const imaging::GpBitmap& input() {
    static const imaging::GpBitmap picture = [] {
        imaging::GpBitmap p;
        const char* path = std::getenv("PIXMORA_BENCH_INPUT");
        if (!path || imaging::decodeImageFile(path, p) != imaging::Ok) {
            std::fprintf(stderr, "set PIXMORA_BENCH_INPUT to a picture\n");
            std::exit(1);
        }
        return p;
    }();
    return picture;
}

void ResizeBicubic(benchmark::State& state) {
    const imaging::GpBitmap& source = input();
    for (auto _ : state) {
        imaging::GpBitmap target;
        // The target is allocated and filled inside the loop, so those costs count in the time
        // along with the scaling.
        imaging::createBitmap(1000, 750, imaging::PixelFormat24bppRGB, target);
        imaging::clearImage(target, 0xFFFFFFFF);
        imaging::drawImageRectRect(target, 0, 0, 1000, 750, source, 0, 0, source.width(), source.height(),
                                   imaging::InterpolationModeBicubic);
        benchmark::DoNotOptimize(target.row(0));
    }
}
// Real time decides how many iterations run, while the CPU column adds up the time of all the
// process's threads.
BENCHMARK(ResizeBicubic)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void Thumbnail160(benchmark::State& state) {
    const imaging::GpBitmap& source = input();
    for (auto _ : state) {
        imaging::GpBitmap thumb;
        imaging::imageThumbnail(source, 160, 120, thumb);
        benchmark::DoNotOptimize(thumb.row(0));
    }
}
BENCHMARK(Thumbnail160)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Builds the 4000 x 3000 object on the first call and leaves its pixels locked for the rest of the
// process. The adjustments share that one buffer, so each call works on what the calls before it
// left there.
IGDI* lockedObject() {
    static IGDI* gdi = [] {
        const std::string path = std::string(PIXMORA_BINARY_DIR) + "/libpixmora.so";
        void* lib = ::dlopen(path.c_str(), RTLD_NOW);
        if (!lib) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            std::exit(1);
        }
        auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(lib, "DllGetClassObject"));
        IClassFactory* factory = nullptr;
        IGDI* obj = nullptr;
        // Starts as a failure value, so a LockBits that returns S_OK without writing a status is
        // still rejected below.
        std::int32_t status = -1;
        // The order matters: each step uses the pointer or picture made by the one before it, and
        // || stops the chain at the first failure.
        if (getClassObject(CLSID_GDI, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK ||
            factory->CreateInstance(nullptr, IID_IGDI, reinterpret_cast<void**>(&obj)) != S_OK ||
            obj->Create(4000, 3000) != S_OK || obj->LockBits(0, 0, -1, -1, &status) != S_OK || status != 0) {
            std::fprintf(stderr, "cannot lock the pixels of a Pixmora.GDI\n");
            std::exit(1);
        }
        factory->Release();
        return obj;
    }();
    return gdi;
}

template <class Call>
void adjust(benchmark::State& state, Call call) {
    IGDI* gdi = lockedObject();
    for (auto _ : state) call(gdi);
    // One call counts as 4000 * 3000 * 3 = 36,000,000 bytes, so these numbers must follow the size
    // given to Create in lockedObject.
    state.SetBytesProcessed(state.iterations() * 4000LL * 3000 * 3);
}

// Defines a benchmark function called name and registers it; call is pasted after g->, so it must
// be a method of IGDI with its arguments. The macro ends in its own semicolon, so the uses below
// have none.
#define ADJUSTMENT(name, call) \
    void name(benchmark::State& state) { adjust(state, [](IGDI* g) { g->call; }); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

ADJUSTMENT(Brightness, Brightness(20))
ADJUSTMENT(Grayscale, Grayscale())
ADJUSTMENT(Contrast, Contrast(100))
ADJUSTMENT(Saturation, Saturation(100))
ADJUSTMENT(Darkness, Darkness(10))
ADJUSTMENT(Lightness, Lightness(10))
ADJUSTMENT(Invert, Invert())
ADJUSTMENT(Solorize, Solorize(127))
ADJUSTMENT(Posterize, Posterize(32))
ADJUSTMENT(Mosaic, Mosaic(8))
ADJUSTMENT(Emboss, Emboss())
ADJUSTMENT(Sepia, Sepia())

}  // namespace

BENCHMARK_MAIN();
