// Fuzz entry point for the metadata reader: the input as a whole file (JPEG
// segments, PNG chunks, TIFF directories) and as a bare EXIF block; every set
// of items read is written back into a block and into files of each form,
// and must read back as written. Built with libFuzzer under clang; the normal
// suite replays it over the corpus and mutated blocks (exif_fuzz_replay.cpp).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/imaging/ExifBlock.h"
#include "platform/imaging/PropertyItems.h"

namespace {

using imaging::PropertyItem;
using Bytes = std::vector<std::uint8_t>;

// Ids that writing makes anew: the directory pointers and the place of an
// uncompressed thumbnail.
bool remade(std::uint32_t id) { return id == 0x8769 || id == 0x8825 || id == 0x5028 || id == 0x502C; }

// Everything read back from what was written is an item that went in; a
// file's own tags (`kept`) stay as the file had them.
void expectSubset(const std::vector<PropertyItem>& back, const std::vector<PropertyItem>& written,
                  std::uint32_t kept = 0xFFFFFFFF) {
    if (back.size() > written.size() + 3) __builtin_trap();
    for (const PropertyItem& b : back) {
        if (remade(b.id) || b.id == kept) continue;
        bool found = false;
        for (const PropertyItem& w : written)
            if (w.id == b.id) {
                found = w.type == b.type && w.value == b.value;
                break;
            }
        if (!found) __builtin_trap();
    }
}

void roundTrip(const std::vector<PropertyItem>& items) {
    if (items.empty()) return;
    expectSubset(imaging::readExifBlock(imaging::writeExifBlock(items)), items);
    // The smallest files of each form our encoders make, given the items.
    static const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xD9};
    static const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE,
                              0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    static const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (const Bytes* form : {&jpeg, &png, &tiff}) {
        Bytes file = *form;
        imaging::addPropertyItems(items, file);
        expectSubset(imaging::readPropertyItems(file), items, form == &tiff ? 0x0100 : 0xFFFFFFFF);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    roundTrip(imaging::readPropertyItems(in));
    roundTrip(imaging::readExifBlock(in));
    Bytes file(in.begin(), in.end());
    imaging::addPropertyItems(imaging::readExifBlock(in, {.thumbnailDirectory = false}), file);
    return 0;
}
