// Speed of the JPEG and GIF file forms on a 4000 × 3000 photograph: JPEG
// compression at quality 90 and decompression (libjpeg-turbo with the
// system's settings), GIF writing with its colour reduction and LZW. The
// picture is read from the binary PPM named by PIXMORA_BENCH_INPUT
// (bench/jpeg_gif_compare.sh makes one and gives the same file to cjpeg,
// djpeg and ImageMagick), or made up when none is named.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/gdi/TBitmap.h"
#include "platform/gdi/TJPEGImage.h"
#include "platform/gifkit/ColorReduction.h"
#include "platform/gifkit/GifFileWriter.h"
#include "platform/gifkit/TGIFImage.h"

namespace {

gdi::TBitmap readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255) throw std::runtime_error("not an 8-bit binary PPM: " + path);
    gdi::TBitmap b;
    b.assign(width, height, 24);
    std::string row(std::size_t(width) * 3, '\0');
    for (int y = 0; y < height; ++y) {
        in.read(row.data(), std::streamsize(row.size()));
        std::uint8_t* q = b.scanLine(y);
        for (int x = 0; x < width; ++x) {  // RGB in the file, BGR in the raster
            q[3 * x] = std::uint8_t(row[3 * x + 2]);
            q[3 * x + 1] = std::uint8_t(row[3 * x + 1]);
            q[3 * x + 2] = std::uint8_t(row[3 * x]);
        }
    }
    return b;
}

// Smooth gradients with some grain: roughly what a photograph costs.
gdi::TBitmap madeUp(int width, int height) {
    gdi::TBitmap b;
    b.assign(width, height, 24);
    std::mt19937 gen(1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* q = b.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const unsigned grain = gen() & 15;
            q[3 * x] = std::uint8_t(x * 255 / width ^ grain);
            q[3 * x + 1] = std::uint8_t(y * 255 / height + grain);
            q[3 * x + 2] = std::uint8_t((x + y) & 255);
        }
    }
    return b;
}

const gdi::TBitmap& photo() {
    static const gdi::TBitmap picture = [] {
        const char* path = std::getenv("PIXMORA_BENCH_INPUT");
        return path && *path ? readPpm(path) : madeUp(4000, 3000);
    }();
    return picture;
}

const std::vector<std::uint8_t>& photoJpeg() {
    static const std::vector<std::uint8_t> bytes = [] {
        gdi::TJPEGImage jpeg;
        jpeg.setCompressionQuality(90);
        return jpeg.compress(photo());
    }();
    return bytes;
}

void setPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * std::int64_t(photo().width()) * photo().height());
}

void JpegCompress(benchmark::State& state) {
    gdi::TJPEGImage jpeg;
    jpeg.setCompressionQuality(90);
    for (auto _ : state) benchmark::DoNotOptimize(jpeg.compress(photo()));
    setPixels(state);
}

void JpegDecompress(benchmark::State& state) {
    const auto& bytes = photoJpeg();
    for (auto _ : state) {
        gdi::TBitmap b;
        gdi::TJPEGImage::decompress(bytes, b);
        benchmark::DoNotOptimize(b.bits());
    }
    setPixels(state);
}

void GifWrite(benchmark::State& state) {
    gifkit::TGIFImage gif;
    gif.add(photo());
    for (auto _ : state) benchmark::DoNotOptimize(gif.saveToBytes());
    setPixels(state);
}

// The two halves of GIF writing on their own.
void GifColorReduction(benchmark::State& state) {
    const gdi::TBitmap& p = photo();
    for (auto _ : state) benchmark::DoNotOptimize(gifkit::reduceColors(p.bits(), p.stride(), p.width(), p.height(), 3));
    setPixels(state);
}

void GifLzw(benchmark::State& state) {
    const gdi::TBitmap& p = photo();
    gifkit::IndexedPicture indexed = gifkit::reduceColors(p.bits(), p.stride(), p.width(), p.height(), 3);
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        gifkit::GifFileWriter writer(out);
        writer.header(false, indexed.width, indexed.height, indexed.palette, 0);
        writer.image(indexed, false);
        benchmark::DoNotOptimize(out.data());
    }
    setPixels(state);
}

BENCHMARK(JpegCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(GifWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(GifColorReduction)->Unit(benchmark::kMillisecond);
BENCHMARK(GifLzw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
