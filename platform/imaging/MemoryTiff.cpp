/*
 * Gives libtiff a set of I/O procedures that work on a Store instead of a file. Each constructor
 * fills the Store before it opens the TIFF on it. The sink pointer decides the direction: when
 * set, bytes go into the caller's vector, otherwise they come from the caller's span. Neither
 * buffer is owned here, so it must outlive the object.
 */
#include "platform/imaging/MemoryTiff.h"

#include <algorithm>
#include <cstring>

#include <tiffio.h>

namespace imaging {

namespace {

using Store = MemoryTiff::Store;

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Store*>(h);
    if (n < 0 || s->at >= s->size) return 0;
    const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), s->size - s->at);
    // Fetched anew on each read, since a resize in writeProc may move the sink's storage.
    const std::uint8_t* from = s->sink ? s->sink->data() : s->data;
    std::memcpy(buf, from + s->at, take);
    s->at += take;
    return tmsize_t(take);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Store*>(h);
    if (!s->sink || n < 0) return -1;
    const std::uint64_t end = s->at + std::uint64_t(n);
    // With 8 bytes stored and the position moved to 20, writing 4 bytes grows the sink to 24, and
    // resize zeroes the gap from 8 to 19.
    if (end > s->sink->size()) s->sink->resize(end);
    std::memcpy(s->sink->data() + s->at, buf, std::size_t(n));
    s->at = end;
    s->size = std::max<std::uint64_t>(s->size, end);
    return n;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Store*>(h);
    std::int64_t base = whence == SEEK_CUR ? std::int64_t(s->at) : whence == SEEK_END ? std::int64_t(s->size) : 0;
    const std::int64_t to = base + std::int64_t(off);
    if (to < 0) return toff_t(-1);
    s->at = std::uint64_t(to);
    return s->at;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Store*>(h)->size; }
// Bytes being read are in memory already: libtiff reads them in place, as
// from a mapped file, which is also the one way it reads every tiled layout.
int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<Store*>(h);
    if (s->sink || !s->data) return 0;
    *base = const_cast<std::uint8_t*>(s->data);
    *size = s->size;
    return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}
// Returning 1 tells libtiff that the message is dealt with, so its global handlers stay out of it.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* open(Store& store, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &store, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

}  // namespace

MemoryTiff::MemoryTiff(std::span<const std::uint8_t> bytes) {
    store_.data = bytes.data();
    store_.size = bytes.size();
    tif_ = open(store_, "r");
}

MemoryTiff::MemoryTiff(std::vector<std::uint8_t>& sink) {
    sink.clear();
    store_.sink = &sink;
    tif_ = open(store_, "wm");
}

MemoryTiff::~MemoryTiff() { close(); }

bool MemoryTiff::close() {
    // Null after a failed open or an earlier close, so the destructor may follow an explicit
    // close.
    if (!tif_) return false;
    bool ok = true;
    // TIFFClose returns nothing, so the flush before it is what supplies the result.
    if (store_.sink) ok = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    return ok;
}

}  // namespace imaging
