#include "tiff/TLZW.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace tiffcodec {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kNoPrefix = 256;
constexpr unsigned kTableSize = 4096;
constexpr unsigned kLastBeforeClear = 4093;  // the writer starts over once this entry is added

// Codes go in most significant bit first. The accumulator keeps the bits not
// yet stored; only its low bits matter.
class BitWriter {
public:
    explicit BitWriter(std::span<std::uint8_t> out) : out_(out) {}

    void put(unsigned code, unsigned width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            store(static_cast<std::uint8_t>(acc_ >> bits_));
        }
    }

    // The length counts the byte the next bit would go into, so a code ending
    // on a byte boundary is followed by one zero byte.
    std::size_t finish() {
        store(bits_ ? static_cast<std::uint8_t>(acc_ << (8 - bits_)) : 0);
        return pos_;
    }

private:
    void store(std::uint8_t b) {
        if (pos_ >= out_.size()) throw std::length_error("LZW output buffer too small");
        out_[pos_++] = b;
    }

    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : in_(in) {}

    // The next code, or -1 when the input ends before the code is complete.
    int get(unsigned width) {
        if (bits_ < width) {
            // Take in as many whole bytes as the accumulator holds: eight at
            // once while the input lasts, then one by one.
            if (in_.size() - pos_ >= 8) {
                std::uint64_t v = 0;
                for (int i = 0; i < 8; ++i) v = v << 8 | in_[pos_ + i];
                const unsigned take = (63 - bits_) / 8;  // 6 or 7, as bits_ < 12
                acc_ = (acc_ << (8 * take)) | (v >> (64 - 8 * take));
                pos_ += take;
                bits_ += 8 * take;
            } else {
                while (bits_ <= 56 && pos_ < in_.size()) {
                    acc_ = (acc_ << 8) | in_[pos_++];
                    bits_ += 8;
                }
                if (bits_ < width) return -1;
            }
        }
        bits_ -= width;
        return static_cast<int>((acc_ >> bits_) & ((1u << width) - 1));
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

}  // namespace

// The string tables. The encoder finds (prefix, byte) pairs through a list
// per prefix: head[p] is the newest code extending p, link[c].next the code
// added to the same list before c (0 ends a list, as no added code is below
// 258), link[c].last the byte that c adds to its prefix.
// The decoder keeps, for each code, where its string was first written to the
// output and its length: the string of a new code is always the previous
// code's string followed by one more byte, and both were written next to each
// other, so every string can be copied from the output written before.
struct TLZW::Table {
    struct Link {
        std::uint16_t next;
        std::uint8_t last;
    };
    std::array<Link, kTableSize> link;
    std::array<std::uint16_t, kTableSize> head;
    struct Span {
        std::size_t at;
        std::uint32_t length;
    };
    std::array<Span, kTableSize> span;

    void clearIndex() { head.fill(0); }
};

TLZW::TLZW() : t_(std::make_unique<Table>()) {
    // Codes 0 to 255 stand for their own byte and never change; the entries
    // from 258 on are always written before they are read.
    for (unsigned c = 0; c < kTableSize; ++c) t_->link[c] = Table::Link{0, static_cast<std::uint8_t>(c)};
    t_->span.fill(Table::Span{0, 0});
    t_->clearIndex();
}
TLZW::~TLZW() = default;

std::size_t TLZW::worstCaseSize(std::size_t n) {
    // At most one code per input byte, the Clear codes (one at the start and one
    // per 3836 added entries) and the end code, each at most 12 bits, plus the
    // byte the next bit would go into.
    std::size_t codes = n + n / (kLastBeforeClear - 257) + 3;
    return (codes * 12 + 7) / 8 + 1;
}

std::size_t TLZW::decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Table& t = *t_;
    BitReader reader(in);
    unsigned width = 9;
    unsigned lastCode = 257;
    bool havePrev = false;  // no string yet: after a Clear, or at the very start
    std::size_t prevAt = 0, prevLength = 0;
    std::size_t pos = 0;
    std::uint8_t* const o = out.data();

    while (pos < out.size()) {
        int read = reader.get(width);
        if (read < 0 || read == static_cast<int>(kEnd)) break;
        unsigned code = static_cast<unsigned>(read);
        if (code == kClear) {
            width = 9;
            lastCode = 257;
            havePrev = false;
            continue;
        }
        if (!havePrev) {
            // The first string after a Clear is a single byte and adds no entry.
            if (code > 255) break;
            o[pos] = static_cast<std::uint8_t>(code);
            prevAt = pos++, prevLength = 1;
            havePrev = true;
            continue;
        }
        const unsigned next = lastCode + 1;
        if (code > next) break;         // not in the table yet: corrupt strip
        if (next >= kTableSize) break;  // the table would grow past 4095 without a Clear
        // The new entry: the previous string and the first byte of this one,
        // which lands right behind it.
        t.span[next] = Table::Span{prevAt, static_cast<std::uint32_t>(prevLength + 1)};
        lastCode = next;
        // The decoder adds each entry one code after the encoder, so it widens
        // one entry earlier: after 510, 1022 and 2046.
        if (next == (1u << width) - 2 && width < 12) ++width;
        if (code < 256) {
            o[pos] = static_cast<std::uint8_t>(code);
            prevAt = pos++, prevLength = 1;
            continue;
        }
        const Table::Span sp = t.span[code];
        const std::size_t n = std::min<std::size_t>(sp.length, out.size() - pos);
        const std::uint8_t* from = o + sp.at;
        std::uint8_t* to = o + pos;
        if (n <= 16 && sp.at + 16 <= pos && pos + 16 <= out.size()) {
            // Most strings are short: one fixed-size copy, whose bytes past n
            // are overwritten by the strings that follow.
            std::memcpy(to, from, 16);
        } else if (sp.at + n <= pos) {
            std::memcpy(to, from, n);
        } else {
            // Short strings, and a code that names the entry just added, whose
            // string overlaps its own output: copy forwards byte by byte.
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        }
        prevAt = pos, prevLength = sp.length;
        pos += sp.length;
    }
    return std::min(pos, out.size());
}

std::size_t TLZW::encode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Table& t = *t_;
    t.clearIndex();
    BitWriter writer(out);
    unsigned width = 9;
    unsigned lastCode = 257;
    writer.put(kClear, width);

    int current = -1;  // code of the current string; -1 while it is empty
    for (std::uint8_t b : in) {
        if (current < 0) {
            current = b;
            continue;
        }
        unsigned c = t.head[current];
        while (c != 0 && t.link[c].last != b) c = t.link[c].next;
        if (c != 0) {
            current = static_cast<int>(c);
            continue;
        }
        writer.put(static_cast<unsigned>(current), width);
        unsigned code = ++lastCode;
        t.link[code] = Table::Link{t.head[current], b};
        t.head[current] = static_cast<std::uint16_t>(code);
        current = b;
        if (code == 511 || code == 1023 || code == 2047) {
            ++width;
        } else if (code == kLastBeforeClear) {
            writer.put(kClear, width);
            width = 9;
            lastCode = 257;
            t.clearIndex();
        }
    }
    if (current >= 0) writer.put(static_cast<unsigned>(current), width);
    writer.put(kEnd, width);
    t.clearIndex();
    return writer.finish();
}

std::vector<std::uint8_t> TLZW::encode(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out(worstCaseSize(in.size()), 0);
    out.resize(encode(in, std::span<std::uint8_t>(out)));
    return out;
}

}  // namespace tiffcodec
