// Speed of the resampler and of the per-pixel effects on a 4000 × 3000
// 24-bit picture. The picture is read from the binary PPM named by
// PIXMORA_BENCH_INPUT (bench/resize_compare.sh makes one and gives the same
// file to the peer tools), or made up when none is named.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "effects/ColourEffects.h"
#include "effects/Parallel.h"
#include "effects/Pixels24.h"
#include "effects/Resampler.h"
#include "effects/SpatialEffects.h"

namespace {

using effects::Pixels24;

// Parses the header as whitespace-separated tokens, then reads one row at a time. A header with a
// # comment line fails the number extraction and ends in the exception.
Pixels24 readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Takes the single whitespace byte that ends the header; left in place, it would shift every
    // sample by one byte.
    in.get();
    if (!in || magic != "P6" || maxval != 255) throw std::runtime_error("not an 8-bit binary PPM: " + path);
    Pixels24 p(width, height);
    std::string row(std::size_t(width) * 3, '\0');
    for (int y = 0; y < height; ++y) {
        in.read(row.data(), std::streamsize(row.size()));
        std::uint8_t* q = p.view().row(y);
        for (int x = 0; x < width; ++x) {  // RGB in the file, BGR in the raster
            q[3 * x] = std::uint8_t(row[3 * x + 2]);
            q[3 * x + 1] = std::uint8_t(row[3 * x + 1]);
            q[3 * x + 2] = std::uint8_t(row[3 * x]);
        }
    }
    return p;
}

// Smooth gradients with some grain: roughly what a photograph costs.
Pixels24 madeUp(int width, int height) {
    Pixels24 p(width, height);
    // The fixed seed gives the same picture in every run, so timings can be compared.
    std::mt19937 gen(1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* q = p.view().row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned grain = gen() & 15;
            // ^ binds looser than * and /, so the grain flips low bits of the finished ramp: x =
            // 2000 of 4000 gives 127, and grain 5 makes it 122.
            q[3 * x] = std::uint8_t(x * 255 / width ^ grain);
            // The sum can pass 255 and wraps in the cast: row 2999 of 3000 gives 254, and grain 15
            // makes 269, stored as 13.
            q[3 * x + 1] = std::uint8_t(y * 255 / height + grain);
            q[3 * x + 2] = std::uint8_t((x + y) & 255);
        }
    }
    return p;
}

// Reads or makes the picture once, on the first call. An empty variable counts as unset.
const Pixels24& input() {
    static const Pixels24 picture = [] {
        const char* path = std::getenv("PIXMORA_BENCH_INPUT");
        return path && *path ? readPpm(path) : madeUp(4000, 3000);
    }();
    return picture;
}

// The cast comes before the multiplication, so the product is formed in 64 bits.
std::int64_t pictureBytes() { return std::int64_t(input().view().rowBytes()) * input().height(); }

// Writes the samples back in the file's red, green, blue order, the reverse of readPpm. If the
// file cannot be opened it returns without a message.
void writePpm(const Pixels24& p, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", p.width(), p.height());
    for (int y = 0; y < p.height(); ++y) {
        const std::uint8_t* q = p.view().row(y);
        for (int x = 0; x < p.width(); ++x) {
            const std::uint8_t rgb[3] = {q[3 * x + 2], q[3 * x + 1], q[3 * x]};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
}

// Arg 0: kernel (0 generic, 1 best); arg 1: threads (0 = all cores).
void ResizeLanczos(benchmark::State& state) {
    const Pixels24& src = input();
    // A quarter of each side: 4000 x 3000 becomes 1000 x 750. The byte rate below counts the
    // source picture, not this smaller one.
    const int dw = src.width() / 4, dh = src.height() / 4;
    Pixels24 dst(dw, dh);
    const auto level = state.range(0) ? effects::bestSimdLevel() : effects::SimdLevel::Generic;
    effects::setWorkerLimit(int(state.range(1)));
    for (auto _ : state) {
        effects::resample(src.view(), dst.view(), effects::ResampleFilter::Lanczos3, 10, level);
        // Makes the compiler treat the written pixels as observed, so the work cannot be dropped.
        benchmark::ClobberMemory();
    }
    // The limit outlives this function, so it is put back to 0 for the benchmarks that follow.
    effects::setWorkerLimit(0);
    state.SetBytesProcessed(state.iterations() * pictureBytes());
    state.SetLabel(std::to_string(src.width()) + "x" + std::to_string(src.height()) + " -> " +
                   std::to_string(dw) + "x" + std::to_string(dh));
    // Written after the timed loop. Each argument set writes to the same path, so the file holds
    // the result of the last one run.
    if (const char* out = std::getenv("PIXMORA_BENCH_OUTPUT")) writePpm(dst, out);
}
BENCHMARK(ResizeLanczos)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->ArgNames({"simd", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The per-pixel effects run in place; each iteration works on a fresh copy
// of the picture's bytes so that every run sees the same input.
template <class F>
void perPixel(benchmark::State& state, F effect) {
    // The copy is made once, before the loop, and keeps the shared input() picture unchanged for
    // other benchmarks. Within the loop an effect receives the output of the previous iteration.
    Pixels24 work = Pixels24::copyOf(input().view());
    for (auto _ : state) {
        effect(work.view());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pictureBytes());
}

// The lambda's parameter is named r, and the call passed in must use that name. Commas inside the
// call's parentheses do not split the macro argument. The expansion ends without a semicolon, so
// each use supplies it.
#define PER_PIXEL(name, call)                                                      \
    void name(benchmark::State& state) {                                           \
        perPixel(state, [](const effects::Raster24& r) { call; });                  \
    }                                                                              \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()

PER_PIXEL(Contrast, effects::contrast(r, 40));
PER_PIXEL(Darkness, effects::darkness(r, 40));
PER_PIXEL(Lightness, effects::lightness(r, 40));
PER_PIXEL(Saturation, effects::saturation(r, 300));
PER_PIXEL(Invert, effects::invert(r));
PER_PIXEL(Grayscale, effects::grayscale(r));
// The factor is a long double, 200 / 256 = 0.78125.
PER_PIXEL(KeepRed, effects::keepChannel(r, effects::Channel::Red, 200 / 256.0L));
// The same view is passed twice, so this effect and Solorize also work in place.
PER_PIXEL(Posterize, effects::posterize(r, r, 64));
PER_PIXEL(Solorize, effects::solorize(r, r, 128));
PER_PIXEL(Emboss, effects::emboss(r));
PER_PIXEL(Mosaic, effects::mosaic(r, 10));
PER_PIXEL(FlipRight, effects::flipRight(r));
PER_PIXEL(SplitBlur, effects::splitBlur(r, 10));

void TurnLeft(benchmark::State& state) {
    const Pixels24& src = input();
    // Width and height are swapped for the quarter turn: 4000 x 3000 needs a 3000 x 4000 target.
    Pixels24 dst(src.height(), src.width());
    for (auto _ : state) {
        effects::turnLeft(src.view(), dst.view());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pictureBytes());
}
BENCHMARK(TurnLeft)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
