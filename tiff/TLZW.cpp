#include "tiff/TLZW.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tiffcodec {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;
constexpr unsigned kLastBeforeClear = 4093;  // the writer starts over once this entry is added

std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

void storeBigEndian32(std::uint8_t* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Sixteen bytes in one load and one store: the source may overlap the
// destination, and only the bytes the source held before count.
void copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t t[16];
    std::memcpy(t, from, 16);
    std::memcpy(to, t, 16);
}

// Codes go in most significant bit first, 32 bits at a time. The accumulator
// keeps the bits not yet stored; only its low bits matter.
class BitWriter {
public:
    explicit BitWriter(std::span<std::uint8_t> out) : out_(out) {}

    void put(unsigned code, unsigned width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        if (bits_ >= 32) {
            bits_ -= 32;
            store32(static_cast<std::uint32_t>(acc_ >> bits_));
        }
    }

    // The length counts the byte the next bit would go into, so a code ending
    // on a byte boundary is followed by one zero byte.
    std::size_t finish() {
        while (bits_ >= 8) {
            bits_ -= 8;
            store(static_cast<std::uint8_t>(acc_ >> bits_));
        }
        store(bits_ ? static_cast<std::uint8_t>(acc_ << (8 - bits_)) : 0);
        return pos_;
    }

private:
    void store32(std::uint32_t v) {
        if (out_.size() - pos_ >= 4) {
            storeBigEndian32(out_.data() + pos_, v);
            pos_ += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) store(static_cast<std::uint8_t>(v >> shift));
    }

    void store(std::uint8_t b) {
        if (pos_ >= out_.size()) throw std::length_error("LZW output buffer too small");
        out_[pos_++] = b;
    }

    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// Where the string of each code can be copied from. A code from 258 on is the
// previous string followed by the first byte of the next one, and the decoder
// writes the two side by side, so its string lies in the output already
// written; a single byte comes from a row holding every byte value. Clear and
// the end code get a length no output has room for, which sends them out of
// the decoder's fast loop without a test of their own.
struct DecodeTable {
    static constexpr std::uint32_t kNoRoom = 0xFFFFFFFF;
    std::array<const std::uint8_t*, kTableSize> at{};
    std::array<std::uint32_t, kTableSize> length{};
    std::array<std::uint8_t, 256 + 16> bytes{};  // 16 bytes of slack for copy16

    DecodeTable() {
        for (unsigned c = 0; c < 256; ++c) {
            bytes[c] = static_cast<std::uint8_t>(c);
            at[c] = &bytes[c];
            length[c] = 1;
        }
        at[kClear] = at[kEnd] = bytes.data();
        length[kClear] = length[kEnd] = kNoRoom;
    }
};

// One strip's decoding. Most codes go through a fast loop that checks only
// that the code is in the table and that the output has room for a
// fixed-size copy; everything else (Clear, the end, bad codes, the full
// table, the last bytes of input and output) goes one code at a time through
// the checked step.
//
// Both keep the byte after the last string written equal to that string's
// first byte where the output has room for it. A code naming the entry just
// added stands for the previous string and that byte, so its string is then
// already in the output like any other.
class Decoder {
public:
    Decoder(DecodeTable& t, std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
        : t_(t), in_(in), out_(out) {}

    std::size_t run() {
        do {
            if (havePrev_ && next_ < kTableSize) fastRun();
        } while (step());
        return std::min(pos_, out_.size());
    }

private:
    void reset() {
        width_ = 9;
        next_ = kFirstFree;
        widenAt_ = 510;
        havePrev_ = false;
    }

    // The decoder adds each entry one code after the encoder, so it widens one
    // entry earlier: after 510, 1022 and 2046. At 12 bits, the mark is the
    // last entry the table holds.
    static unsigned widenMark(unsigned width) { return width < 12 ? (1u << width) - 2 : kTableSize - 1; }

    // The code at the cursor, or -1 when the input ends before it does.
    int readCode() {
        if (bit_ + width_ > in_.size() * 8) return -1;
        const std::size_t byte = bit_ >> 3;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (byte + k < in_.size() ? in_[byte + k] : 0u);
        const unsigned shift = 24 - unsigned(bit_ & 7) - width_;
        bit_ += width_;
        return static_cast<int>((v >> shift) & ((1u << width_) - 1));
    }

    // One code with every check; false when decoding ends.
    bool step() {
        if (pos_ >= out_.size()) return false;
        const int read = readCode();
        if (read < 0 || read == static_cast<int>(kEnd)) return false;
        const auto code = static_cast<unsigned>(read);
        if (code == kClear) {
            reset();
            return true;
        }
        std::uint8_t* const o = out_.data();
        if (!havePrev_) {
            // The first string after a Clear is a single byte and adds no entry.
            if (code > 255) return false;
            havePrev_ = true;
            put(code);
            return true;
        }
        if (code > next_) return false;           // not in the table yet: corrupt strip
        if (next_ >= kTableSize) return false;    // the table would grow past 4095 without a Clear
        t_.at[next_] = o + prevPos_;
        t_.length[next_] = prevLength_ + 1;
        put(code);
        if (next_ == widenAt_ && width_ < 12) widenAt_ = widenMark(++width_);
        ++next_;
        return true;
    }

    // Writes a string forwards byte by byte, as far as the output goes.
    void put(unsigned code) {
        std::uint8_t* const o = out_.data();
        const std::uint8_t* const from = t_.at[code];
        const std::uint32_t length = t_.length[code];
        const std::size_t room = out_.size() - pos_;
        const std::size_t n = std::min<std::size_t>(length, room);
        for (std::size_t i = 0; i < n; ++i) o[pos_ + i] = from[i];
        if (length < room) o[pos_ + length] = o[pos_];
        prevPos_ = pos_;
        prevLength_ = length;
        pos_ += length;
    }

    void fastRun();

    DecodeTable& t_;
    const std::span<const std::uint8_t> in_;
    const std::span<std::uint8_t> out_;
    std::size_t bit_ = 0;
    std::size_t pos_ = 0;
    std::size_t prevPos_ = 0;
    std::uint32_t prevLength_ = 0;
    unsigned width_ = 9;
    unsigned next_ = kFirstFree;  // the entry the next code adds
    unsigned widenAt_ = 510;
    bool havePrev_ = false;       // no string yet: after a Clear, or at the very start
};

void Decoder::fastRun() {
    // Eight bytes read at once hold at least 57 bits from the cursor on, enough
    // for four codes; a string fits if the fixed-size copy past its end still
    // lands in the output.
    // One run writes at most 1 GB, so that the room left is always below the
    // length that marks Clear and the end code.
    if (in_.size() < 8 || out_.size() < 16 || pos_ > out_.size() - 16) return;
    const std::size_t bitEnd = (in_.size() - 7) * 8;  // a window starting before this lies in the input
    const std::uint8_t* const src = in_.data();
    std::uint8_t* const outEnd = out_.data() + std::min(out_.size() - 16, pos_ + (std::size_t(1) << 30));
    const std::uint8_t** const at = t_.at.data();
    std::uint32_t* const length = t_.length.data();
    std::uint8_t* op = out_.data() + pos_;
    const std::uint8_t* prev = out_.data() + prevPos_;
    std::uint32_t prevLength = prevLength_;
    std::size_t bit = bit_;
    unsigned width = width_, next = next_, widenAt = widenAt_;

    while (bit < bitEnd) {
        std::uint64_t window = loadBigEndian64(src + (bit >> 3)) << (bit & 7);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const auto code = static_cast<unsigned>(window >> (64 - width));
            if (code > next) goto done;
            at[next] = prev;
            length[next] = prevLength + 1;
            const std::uint8_t* const from = at[code];
            const std::uint32_t n = length[code];
            if (n > static_cast<std::size_t>(outEnd - op)) goto done;
            window <<= width;
            bit += width;
            const std::uint8_t first = from[0];
            if (n <= 16) {
                copy16(op, from);
            } else {
                for (std::uint32_t i = 0; i < n; i += 16) copy16(op + i, from + i);
            }
            op[n] = first;
            prev = op;
            prevLength = n;
            op += n;
            if (next == widenAt) {
                if (width == 12) {  // the table is full: only a Clear or the end may follow
                    ++next;
                    goto done;
                }
                widenAt = widenMark(++width);
            }
            ++next;
        }
    }
done:
    bit_ = bit;
    pos_ = static_cast<std::size_t>(op - out_.data());
    prevPos_ = static_cast<std::size_t>(prev - out_.data());
    prevLength_ = prevLength;
    width_ = width;
    next_ = next;
    widenAt_ = widenAt;
}

// The encoder's index from (prefix code, byte) to the code of that string:
// open addressing over 8192 slots, each holding prefix << 20 | byte << 12 |
// code. At most 3836 entries are in use at once. Clearing empties only the
// slots that were filled, remembered per code.
class EncodeIndex {
public:
    static constexpr unsigned kBits = 13;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // its key would be prefix 4095, never a current string

    EncodeIndex() { slot_.fill(kEmpty); }

    static unsigned hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kBits); }
    static unsigned following(unsigned h) { return (h + 1) & (kSlots - 1); }

    std::uint32_t at(unsigned h) const { return slot_[h]; }

    void add(unsigned h, std::uint32_t key, unsigned code) {
        slot_[h] = key << 12 | code;
        where_[code] = static_cast<std::uint16_t>(h);
        top_ = code;
    }

    void clear() {
        for (unsigned c = kFirstFree; c <= top_; ++c) slot_[where_[c]] = kEmpty;
        top_ = kFirstFree - 1;
    }

private:
    static constexpr unsigned kSlots = 1u << kBits;
    std::array<std::uint32_t, kSlots> slot_;
    std::array<std::uint16_t, kTableSize> where_{};
    unsigned top_ = kFirstFree - 1;  // the last code added
};

}  // namespace

struct TLZW::Table {
    DecodeTable decode;
    EncodeIndex encode;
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
    return Decoder(t_->decode, in, out).run();
}

std::size_t TLZW::encode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    EncodeIndex& index = t_->encode;
    index.clear();  // an encode cut short by a small buffer may have left entries
    BitWriter writer(out);
    unsigned width = 9;
    writer.put(kClear, width);
    if (in.empty()) {
        writer.put(kEnd, width);
        return writer.finish();
    }

    unsigned next = kFirstFree;
    unsigned current = in[0];  // code of the current string
    for (std::size_t i = 1; i < in.size(); ++i) {
        const std::uint8_t b = in[i];
        const std::uint32_t key = current << 8 | b;
        unsigned h = EncodeIndex::hash(key);
        std::uint32_t s;
        while ((s = index.at(h)) >> 12 != key && s != EncodeIndex::kEmpty) h = EncodeIndex::following(h);
        if (s != EncodeIndex::kEmpty) {
            current = s & 0xFFF;
            continue;
        }
        writer.put(current, width);
        index.add(h, key, next);
        current = b;
        if (next == 511 || next == 1023 || next == 2047) {
            ++width;
        } else if (next == kLastBeforeClear) {
            writer.put(kClear, width);
            width = 9;
            next = kFirstFree - 1;
            index.clear();
        }
        ++next;
    }
    writer.put(current, width);
    writer.put(kEnd, width);
    index.clear();
    return writer.finish();
}

std::vector<std::uint8_t> TLZW::encode(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out(worstCaseSize(in.size()), 0);
    out.resize(encode(in, std::span<std::uint8_t>(out)));
    return out;
}

}  // namespace tiffcodec
