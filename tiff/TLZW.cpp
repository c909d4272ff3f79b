#include "tiff/TLZW.h"

#include <algorithm>
#include <array>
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
        while (bits_ < width) {
            if (pos_ >= in_.size()) return -1;
            acc_ = (acc_ << 8) | in_[pos_++];
            bits_ += 8;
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

// The string table, shared by both directions. A string is kept as its prefix
// code and last byte; its first byte and length are kept too so that the
// decoder can write a string back to front in place, without copying it.
// The encoder finds (prefix, byte) pairs through a list per prefix: head[p]
// is the newest code extending p, next[c] the code added to the same list
// before c (0 ends a list, as no added code is below 258).
struct TLZW::Table {
    std::array<std::uint16_t, kTableSize> prefix;
    std::array<std::uint16_t, kTableSize> length;
    std::array<std::uint8_t, kTableSize> last;
    std::array<std::uint8_t, kTableSize> first;
    std::array<std::uint16_t, kTableSize> head;
    std::array<std::uint16_t, kTableSize> next;

    void reset() {
        for (unsigned c = 0; c < kTableSize; ++c) {
            prefix[c] = kNoPrefix;
            length[c] = c < 256 ? 1 : 0;
            last[c] = first[c] = c < 256 ? static_cast<std::uint8_t>(c) : 0;
        }
        clearIndex();
    }
    void clearIndex() { head.fill(0); }
};

TLZW::TLZW() : t_(std::make_unique<Table>()) {}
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
    t.reset();
    BitReader reader(in);
    unsigned width = 9;
    unsigned lastCode = 257;
    unsigned prev = kNoPrefix;  // no string yet: after a Clear, or at the very start
    std::size_t pos = 0;

    // Writes the string of code back to front; bytes past the end of out are dropped.
    auto emit = [&](unsigned code) {
        std::size_t end = pos + t.length[code];
        unsigned c = code;
        for (std::size_t i = end; i-- > pos;) {
            if (i < out.size()) out[i] = t.last[c];
            c = t.prefix[c];
        }
        pos = end;
    };

    while (pos < out.size()) {
        int read = reader.get(width);
        if (read < 0 || read == static_cast<int>(kEnd)) break;
        unsigned code = static_cast<unsigned>(read);
        if (code == kClear) {
            t.reset();
            width = 9;
            lastCode = 257;
            prev = kNoPrefix;
            continue;
        }
        if (prev == kNoPrefix) {
            // The first string after a Clear is a single byte and adds no entry.
            if (code > 255) break;
            emit(code);
            prev = code;
            continue;
        }
        unsigned next = lastCode + 1;
        if (code > next) break;           // not in the table yet: corrupt strip
        if (next >= kTableSize) break;    // the table would grow past 4095 without a Clear
        std::uint8_t firstByte = code < next ? t.first[code] : t.first[prev];
        t.prefix[next] = static_cast<std::uint16_t>(prev);
        t.last[next] = firstByte;
        t.first[next] = t.first[prev];
        t.length[next] = static_cast<std::uint16_t>(t.length[prev] + 1);
        lastCode = next;
        emit(code);
        // The decoder adds each entry one code after the encoder, so it widens
        // one entry earlier.
        if (next == 510 || next == 1022 || next == 2046) ++width;
        prev = code;
    }
    return std::min(pos, out.size());
}

std::size_t TLZW::encode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Table& t = *t_;
    t.reset();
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
        while (c != 0 && t.last[c] != b) c = t.next[c];
        if (c != 0) {
            current = static_cast<int>(c);
            continue;
        }
        writer.put(static_cast<unsigned>(current), width);
        unsigned code = ++lastCode;
        t.last[code] = b;
        t.next[code] = t.head[current];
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
