// LZW strip coding of the TIFF codec against libtiff's, on one 4000 × 3000
// 24-bit picture cut into the strips our writer makes (about 32 KB, two rows
// each). Both sides code the same strips in memory; libtiff writes and reads
// through a memory file, so no disk time is counted. Then whole files: our
// writer and reader against libtiff's strip calls on the same LZW file in the
// temporary folder (TMPDIR), from a raster to a raster. The picture is read from
// the binary PPM named by PIXMORA_BENCH_INPUT, or made up: smooth gradients
// with a little noise and some flat areas, like a photo with graphics on it.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tiff/TIFFWriter.h"
#include "tiff/TLZW.h"
#include "tiff/TTIFFBitMap.h"

namespace {

// The size of the made-up picture; readPpm replaces both values with those of the file's header.
constexpr int kWidth = 4000, kHeight = 3000;

// The samples lie in red, green, blue order with no padding between rows, so row y starts at y *
// width * 3. The strips and the raster conversion rely on this.
struct Picture {
    int width = kWidth, height = kHeight;
    std::vector<std::uint8_t> rgb;
};

Picture makePicture() {
    Picture p;
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    // A fixed seed, so the made-up picture and its compression ratio repeat from run to run.
    std::mt19937 rng(42);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* q = &p.rgb[(std::size_t(y) * p.width + x) * 3];
            // Blocks of 500 x 400 pixels form diagonal bands, one in three of them flat: x = 0 and
            // x = 1500 in the top row give 0 and 3, both flat, while x = 500 gives 1 and gets
            // noise.
            bool flat = (x / 500 + y / 400) % 3 == 0;
            // Noise runs from -4 to 4. The remainder is cast to int before the subtraction, since
            // an unsigned value would wrap instead of going negative.
            int noise = flat ? 0 : static_cast<int>(rng() % 9) - 4;
            // Clamped before the narrowing cast: at x = 0 a noise of -3 must give 0, not 253.
            q[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / p.width + noise, 0, 255));
            q[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / p.height + noise, 0, 255));
            q[2] = static_cast<std::uint8_t>(flat ? 200 : std::clamp((x + y) * 255 / (p.width + p.height) + noise, 0, 255));
        }
    return p;
}

Picture readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Picture p;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    // Skips the one whitespace byte after the header, so that the samples start at the right byte.
    in.get();
    if (!in || magic != "P6" || maxval != 255) throw std::runtime_error("not an 8-bit binary PPM: " + path);
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    return p;
}

const Picture& picture() {
    static const Picture p = [] {
        const char* input = std::getenv("PIXMORA_BENCH_INPUT");
        return input ? readPpm(input) : makePicture();
    }();
    return p;
}

std::size_t rowBytes() { return std::size_t(picture().width) * 3; }
// 4000 pixels make rows of 12,000 bytes, and 32768 / 12000 gives 2 rows. The lower bound of 1
// keeps rows longer than 32768 bytes from yielding empty strips.
std::size_t rowsPerStrip() { return std::max<std::size_t>(1, 32768 / rowBytes()); }

// Returns views into the static picture, without copying, so they stay valid for the whole
// process. The last strip may be shorter than the others; the first is the largest, which is why
// callers size their buffers from it.
std::vector<std::span<const std::uint8_t>> strips() {
    std::vector<std::span<const std::uint8_t>> out;
    const auto& rgb = picture().rgb;
    const std::size_t s = rowBytes() * rowsPerStrip();
    for (std::size_t at = 0; at < rgb.size(); at += s) out.emplace_back(rgb.data() + at, std::min(s, rgb.size() - at));
    return out;
}

// A growing file in memory for libtiff.
struct MemFile {
    std::vector<std::uint8_t> data;
    toff_t pos = 0;
};

// Cuts the request to what is left and returns the count copied; a position at or past the end
// yields 0, which libtiff sees as a short read.
tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    tsize_t avail = f->pos < f->data.size() ? static_cast<tsize_t>(f->data.size() - f->pos) : 0;
    n = std::min(n, avail);
    std::memcpy(buf, f->data.data() + f->pos, static_cast<std::size_t>(n));
    f->pos += static_cast<toff_t>(n);
    return n;
}
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    // Grows the file just when the write passes its end. A write after seeking back overwrites
    // bytes in place, and a gap left by seeking forward is filled with zeros.
    if (f->data.size() < f->pos + n) f->data.resize(f->pos + n);
    std::memcpy(f->data.data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos += static_cast<toff_t>(n);
    return n;
}
// Moves the position without growing the data; memWrite does that when bytes arrive.
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    if (whence == SEEK_SET) f->pos = off;
    else if (whence == SEEK_CUR) f->pos += off;
    else f->pos = f->data.size() + off;
    return f->pos;
}
// Nothing is freed on close, because the callers go on using the MemFile's bytes after TIFFClose.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it reads through memRead instead.
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

// Rewinds first, so one MemFile can be written and then opened again for reading. libtiff keeps
// the address of f, which must therefore stay in place until TIFFClose.
TIFF* openMem(MemFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("memory", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

// Must run before the first strip is written, because the layout and the codec come from these
// tags. Both the memory files and the libtiff file on disk use it.
void setFields(TIFF* t) {
    const Picture& p = picture();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Has to agree with the cut made by strips(). The cast matters because the value goes through
    // a variable argument list, where libtiff expects 32 bits unsigned.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip()));
}

MemFile libtiffEncode() {
    MemFile f;
    TIFF* t = openMem(f, "w");
    setFields(t);
    auto all = strips();
    for (std::size_t i = 0; i < all.size(); ++i)
        TIFFWriteEncodedStrip(t, static_cast<std::uint32_t>(i), const_cast<std::uint8_t*>(all[i].data()),
                              static_cast<tmsize_t>(all[i].size()));
    // Closing writes the pending directory into f, so the file is complete only after this call.
    TIFFClose(t);
    return f;
}

void BM_OurEncode(benchmark::State& state) {
    auto all = strips();
    tiffcodec::TLZW lzw;
    // One buffer, big enough for the worst case of the largest strip, serves all strips, so no
    // output allocation is timed here.
    std::vector<std::uint8_t> out(tiffcodec::TLZW::worstCaseSize(all.front().size()));
    std::size_t encoded = 0;
    for (auto _ : state) {
        // Reset in each iteration, so that after the loop it holds the size of one pass and the
        // ratio is that of one picture.
        encoded = 0;
        for (auto s : all) encoded += lzw.encode(s, out);
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
    state.counters["ratio"] = double(picture().rgb.size()) / double(encoded);
}

void BM_LibtiffEncode(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        // The time includes opening the memory file, setting the tags, growing the buffer and
        // writing the directory.
        MemFile f = libtiffEncode();
        size = f.data.size();
        benchmark::DoNotOptimize(f.data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
    // size is that of the whole file, with header and directory, while the ratio in BM_OurEncode
    // counts strip data alone.
    state.counters["ratio"] = double(picture().rgb.size()) / double(size);
}

void BM_OurDecode(benchmark::State& state) {
    auto all = strips();
    tiffcodec::TLZW lzw;
    std::vector<std::vector<std::uint8_t>> encoded;
    // Encoding happens before the loop, so just the decoder is timed.
    for (auto s : all) encoded.push_back(lzw.encode(s));
    std::vector<std::uint8_t> out(all.front().size());
    for (auto _ : state) {
        std::size_t n = 0;
        // The output span is cut to the strip's own decoded length, which matters for a shorter
        // last strip.
        for (std::size_t i = 0; i < encoded.size(); ++i) n += lzw.decode(encoded[i], std::span(out.data(), all[i].size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
}

void BM_LibtiffDecode(benchmark::State& state) {
    MemFile f = libtiffEncode();
    std::vector<std::uint8_t> out(rowBytes() * rowsPerStrip());
    for (auto _ : state) {
        // The file is opened anew in each iteration, so reading its directory is part of the time.
        TIFF* t = openMem(f, "r");
        tstrip_t n = TIFFNumberOfStrips(t);
        for (tstrip_t i = 0; i < n; ++i) TIFFReadEncodedStrip(t, i, out.data(), static_cast<tmsize_t>(out.size()));
        TIFFClose(t);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
}

// Our strips as they are, in a file for libtiff.
MemFile ourFile() {
    MemFile f;
    TIFF* t = openMem(f, "w");
    setFields(t);
    auto all = strips();
    tiffcodec::TLZW lzw;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::vector<std::uint8_t> e = lzw.encode(all[i]);
        // The raw call stores the bytes without coding them again; the compression tag from
        // setFields makes libtiff decode them as LZW on reading.
        TIFFWriteRawStrip(t, static_cast<std::uint32_t>(i), e.data(), static_cast<tmsize_t>(e.size()));
    }
    TIFFClose(t);
    return f;
}

// Before timing: libtiff's strips decode with our decoder to the picture,
// and ours with libtiff's, so both sides do the same work.
void crossCheck() {
    MemFile f = libtiffEncode();
    TIFF* t = openMem(f, "r");
    auto all = strips();
    tiffcodec::TLZW lzw;
    std::vector<std::uint8_t> out(all.front().size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        toff_t off = TIFFGetStrileOffset(t, static_cast<std::uint32_t>(i));
        toff_t len = TIFFGetStrileByteCount(t, static_cast<std::uint32_t>(i));
        // Offsets in the file are also indexes into f.data, so the coded strip is handed to our
        // decoder straight from memory.
        std::size_t n = lzw.decode(std::span(f.data.data() + off, static_cast<std::size_t>(len)), std::span(out.data(), all[i].size()));
        // The length is compared first, then the bytes against the original strip; one mismatch
        // ends the program before anything is timed.
        if (n != all[i].size() || !std::equal(all[i].begin(), all[i].end(), out.begin())) {
            std::fprintf(stderr, "strip %zu of libtiff decodes differently\n", i);
            std::exit(1);
        }
    }
    TIFFClose(t);

    MemFile ours = ourFile();
    t = openMem(ours, "r");
    for (std::size_t i = 0; i < all.size(); ++i) {
        tmsize_t n = TIFFReadEncodedStrip(t, static_cast<std::uint32_t>(i), out.data(), static_cast<tmsize_t>(all[i].size()));
        if (n != static_cast<tmsize_t>(all[i].size()) || !std::equal(all[i].begin(), all[i].end(), out.begin())) {
            std::fprintf(stderr, "strip %zu of ours decodes differently in libtiff\n", i);
            std::exit(1);
        }
    }
    TIFFClose(t);
}

// The picture as our raster (blue, green, red) and the file both sides read.
const gdi::TBitmap& raster() {
    // Converted once and shared by the file benchmarks, with red and blue swapped for each pixel.
    static const gdi::TBitmap b = [] {
        const Picture& p = picture();
        gdi::TBitmap r;
        r.assign(p.width, p.height, 24);
        for (int y = 0; y < p.height; ++y) {
            const std::uint8_t* in = &p.rgb[std::size_t(y) * rowBytes()];
            std::uint8_t* out = r.scanLine(y);
            for (int x = 0; x < p.width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
        }
        return r;
    }();
    return b;
}

// An unset or empty TMPDIR falls back to /tmp. The name is fixed, so each save replaces the file
// of the previous one.
std::string filePath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/pixmora-bench-" + name + ".tif";
}

void BM_OurFileSave(benchmark::State& state) {
    const std::string path = filePath("ours");
    for (auto _ : state) benchmark::DoNotOptimize(tiffcodec::TIFFWriter::save(raster(), path, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
}

void BM_LibtiffFileSave(benchmark::State& state) {
    const std::string path = filePath("libtiff");
    std::vector<std::uint8_t> strip(rowBytes() * rowsPerStrip());
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        setFields(t);
        const gdi::TBitmap& r = raster();
        const auto rows = static_cast<int>(rowsPerStrip());
        // y advances by whole strips while i counts them: with 2 rows per strip, i = 3 starts at
        // row 6.
        for (int y = 0, i = 0; y < r.height(); y += rows, ++i) {
            // The last strip holds just the rows that remain, and the byte count passed below
            // follows from n.
            const int n = std::min(rows, r.height() - y);
            for (int k = 0; k < n; ++k) {  // blue, green, red rows to red, green, blue, as our writer does
                const std::uint8_t* in = r.scanLine(y + k);
                std::uint8_t* out = &strip[std::size_t(k) * rowBytes()];
                for (int x = 0; x < r.width(); ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
            }
            TIFFWriteEncodedStrip(t, static_cast<std::uint32_t>(i), strip.data(), static_cast<tmsize_t>(std::size_t(n) * rowBytes()));
        }
        TIFFClose(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
}

void BM_OurFileLoad(benchmark::State& state) {
    const std::string path = filePath("ours");
    // The file is saved here, before timing, so this benchmark does not depend on BM_OurFileSave
    // having run.
    tiffcodec::TIFFWriter::save(raster(), path, true);
    for (auto _ : state) {
        tiffcodec::TTIFFBitMap b;
        if (!b.loadFromFile(path) || !b.complete()) state.SkipWithError("our file did not load");
        benchmark::DoNotOptimize(b.bits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
}

void BM_LibtiffFileLoad(benchmark::State& state) {
    // Uses the file from our writer, so both loaders decode the same data.
    const std::string path = filePath("ours");
    tiffcodec::TIFFWriter::save(raster(), path, true);
    for (auto _ : state) {
        gdi::TBitmap b;
        TIFF* t = TIFFOpen(path.c_str(), "r");
        std::uint32_t w = 0, h = 0, rps = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rps);
        b.assign(static_cast<int>(w), static_cast<int>(h), 24);
        const std::size_t rb = std::size_t(w) * 3;
        // Sized for a full strip from the file's own tags rather than from rowsPerStrip().
        std::vector<std::uint8_t> strip(rb * rps);
        for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
            const tmsize_t n = TIFFReadEncodedStrip(t, i, strip.data(), static_cast<tmsize_t>(strip.size()));
            // libtiff returns -1 on failure, so n > 0 is tested before the cast to an unsigned
            // type. The row count comes from the bytes decoded, which handles a short last strip.
            for (std::size_t k = 0; n > 0 && k < std::size_t(n) / rb; ++k) {  // red, green, blue to the raster's order
                const std::uint8_t* in = &strip[k * rb];
                // Strip i starts at row i * rps: with 2 rows per strip, row k = 1 of strip 3 is
                // row 7 of the raster.
                std::uint8_t* out = b.scanLine(static_cast<int>(i * rps + k));
                for (std::uint32_t x = 0; x < w; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
            }
        }
        TIFFClose(t);
        benchmark::DoNotOptimize(b.bits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture().rgb.size()));
}

}  // namespace

BENCHMARK(BM_OurFileSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffFileSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurFileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffFileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffDecode)->Unit(benchmark::kMillisecond);

// Written out instead of BENCHMARK_MAIN so that crossCheck runs first. It runs whatever benchmarks
// the command line selects, and a mismatch exits with status 1 before any result is printed.
int main(int argc, char** argv) {
    crossCheck();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
