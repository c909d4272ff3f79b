// Runs the BMP fuzz entry of the GDI object (the imaging library's decoder)
// over the BMP files of the shared corpus, our own files of every stored
// form, the kept reproducers, and deterministic mutations of them all: bit
// flips, truncations and header fields set to the edges. Under the sanitizer build any read outside the
// data or undefined behaviour fails the test.
#include <gtest/gtest.h>

#include "BmpSeeds.h"

using namespace fuzzsupport;

TEST(BmpGdiFuzzReplay, CorpusOwnFilesAndMutationsEndCleanly) {
    std::vector<Bytes> seeds = bmpSeeds();
    for (const char* sub : {"g", "q", "b"})
        for (Bytes& f : filesIn(pixtest::corpusDir("bmp") / sub)) seeds.push_back(std::move(f));
    for (Bytes& f : keptSeeds("bmp_gdi")) seeds.push_back(std::move(f));
    EXPECT_GT(replay(seeds), 1000u);
}
