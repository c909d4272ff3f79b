// What the Gif tests read back from an animation: the file's blocks walked
// byte by byte as the GIF89a document lays them out, and the frames' pixels
// decoded by giflib, an independent reader.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ole/ByteArray.h"
#include "platform/ole/Variant.h"

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

inline std::int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

inline Bytes bytesOf(const ole::Variant& v) { return ole::readByteArray(*v.get()); }

struct Block {
    enum Kind { Loop, Control, Image, OtherExtension } kind;
    std::size_t offset = 0;  // of its first byte (21 or 2C)
    std::size_t size = 0;    // bytes up to and including its terminator
    // Loop
    std::uint16_t repeatCount = 0;
    // Control
    std::uint8_t packed = 0;
    std::uint16_t delay = 0;
    std::uint8_t transparentIndex = 0;
    // Image
    int left = 0, top = 0, width = 0, height = 0;
    int localEntries = 0;  // 0: no local colour table
};

struct Layout {
    std::string signature;  // "GIF87a" / "GIF89a"
    int width = 0, height = 0;
    int globalEntries = 0;  // 0: no global colour table
    int background = 0;
    std::vector<Block> blocks;

    int count(Block::Kind k) const {
        int n = 0;
        for (const Block& b : blocks) n += b.kind == k;
        return n;
    }
    // The image blocks in order.
    std::vector<Block> images() const {
        std::vector<Block> out;
        for (const Block& b : blocks)
            if (b.kind == Block::Image) out.push_back(b);
        return out;
    }
    // The graphic control block right before image i, if any.
    const Block* controlOf(int i) const {
        const Block* last = nullptr;
        int n = -1;
        for (const Block& b : blocks) {
            if (b.kind == Block::Control) last = &b;
            if (b.kind == Block::Image && ++n == i) return last;
            if (b.kind == Block::Image) last = nullptr;
        }
        return nullptr;
    }
};

// Walks the whole file; anything malformed, or bytes after the trailer, throws.
inline Layout parseGif(const Bytes& d) {
    std::size_t p = 0;
    auto need = [&](std::size_t n) {
        if (p > d.size() || d.size() - p < n) throw std::runtime_error("GIF ends early at " + std::to_string(p));
    };
    auto u8 = [&] { need(1); return d[p++]; };
    auto u16 = [&] { need(2); std::uint16_t v = d[p] | (d[p + 1] << 8); p += 2; return v; };
    auto subBlocks = [&] {
        for (std::uint8_t n; (n = u8()) != 0;) need(n), p += n;
    };
    Layout l;
    need(6);
    l.signature.assign(d.begin(), d.begin() + 6);
    p = 6;
    l.width = u16();
    l.height = u16();
    const std::uint8_t flags = u8();
    l.background = u8();
    u8();
    if (flags & 0x80) {
        l.globalEntries = 2 << (flags & 7);
        need(3 * l.globalEntries);
        p += 3 * l.globalEntries;
    }
    for (;;) {
        const std::size_t start = p;
        const std::uint8_t intro = u8();
        if (intro == 0x3B) break;
        Block b{Block::OtherExtension};
        b.offset = start;
        if (intro == 0x21) {
            const std::uint8_t label = u8();
            if (label == 0xF9) {
                if (u8() != 4) throw std::runtime_error("graphic control block of a wrong size");
                b.kind = Block::Control;
                b.packed = u8();
                b.delay = u16();
                b.transparentIndex = u8();
                if (u8() != 0) throw std::runtime_error("graphic control block not terminated");
            } else if (label == 0xFF && d.size() - p >= 12 && d[p] == 11 && !std::memcmp(&d[p + 1], "NETSCAPE2.0", 11)) {
                p += 12;
                if (u8() != 3 || u8() != 1) throw std::runtime_error("bad loop sub-block");
                b.kind = Block::Loop;
                b.repeatCount = u16();
                if (u8() != 0) throw std::runtime_error("loop block not terminated");
            } else {
                subBlocks();
            }
        } else if (intro == 0x2C) {
            b.kind = Block::Image;
            b.left = u16();
            b.top = u16();
            b.width = u16();
            b.height = u16();
            const std::uint8_t f = u8();
            if (f & 0x80) {
                b.localEntries = 2 << (f & 7);
                need(3 * b.localEntries);
                p += 3 * b.localEntries;
            }
            u8();  // LZW minimum code size
            subBlocks();
        } else {
            throw std::runtime_error("unknown block " + std::to_string(intro) + " at " + std::to_string(start));
        }
        b.size = p - start;
        l.blocks.push_back(b);
    }
    if (p != d.size()) throw std::runtime_error("bytes after the trailer");
    return l;
}

// The 19 bytes of the loop extension for a repeat count.
inline Bytes loopBlock(std::uint16_t count) {
    Bytes b{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
    b.push_back(static_cast<std::uint8_t>(count & 0xFF));
    b.push_back(static_cast<std::uint8_t>(count >> 8));
    b.push_back(0x00);
    return b;
}

// giflib's full reader over the bytes: frames with their colour tables.
class Decoded {
public:
    explicit Decoded(Bytes bytes) : data_(std::move(bytes)) {
        int error = 0;
        gif_.reset(DGifOpen(this, &Decoded::read, &error));
        if (!gif_ || DGifSlurp(gif_.get()) != GIF_OK) throw std::runtime_error("giflib cannot read the GIF");
    }
    int frames() const { return gif_->ImageCount; }
    // 00BBGGRR of pixel (x, y) of frame i, through its colour table.
    std::int32_t color(int i, int x, int y) const {
        const SavedImage& im = gif_->SavedImages[i];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif_->SColorMap;
        const GifColorType& c = map->Colors[index(i, x, y)];
        return rgb(c.Red, c.Green, c.Blue);
    }
    int index(int i, int x, int y) const {
        const SavedImage& im = gif_->SavedImages[i];
        return im.RasterBits[y * im.ImageDesc.Width + x];
    }

private:
    struct Closer {
        void operator()(GifFileType* g) const {
            int e;
            DGifCloseFile(g, &e);
        }
    };
    static int read(GifFileType* g, GifByteType* dst, int n) {
        auto* self = static_cast<Decoded*>(g->UserData);
        const std::size_t k = std::min<std::size_t>(n, self->data_.size() - self->pos_);
        std::memcpy(dst, self->data_.data() + self->pos_, k);
        self->pos_ += k;
        return static_cast<int>(k);
    }
    Bytes data_;
    std::size_t pos_ = 0;
    std::unique_ptr<GifFileType, Closer> gif_;
};

}  // namespace giftest
