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
    // lands in the output. One run writes at most 1 GB, so that the room left
    // is always below the length that marks Clear and the end code.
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
// open addressing over 32768 slots (128 KB), each holding prefix << 20 |
// byte << 12 | code. At most 3836 entries are in use at once, so few lookups
// go past their first slot: each step further is a branch the processor
// cannot foresee, and costs more than the larger table. Clearing a full
// table wipes it whole; a table with few entries empties only their slots,
// remembered per code.
struct EncodeIndex {
    static constexpr unsigned kBits = 15;
    static constexpr unsigned kSlots = 1u << kBits;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // its key would be prefix 4095, never a current string

    EncodeIndex() { slot.fill(kEmpty); }

    // The slot holding the string prefix + b (its content ends in the code),
    // or the empty slot where it goes; h is set to the slot's place.
    std::uint32_t find(std::uint32_t key, unsigned& h) const {
        h = (key * 0x9E3779B1u) >> (32 - kBits);
        std::uint32_t s;
        while ((s = slot[h]) >> 12 != key && s != kEmpty) h = (h + 1) & (kSlots - 1);
        return s;
    }

    void add(unsigned h, std::uint32_t key, unsigned code) {
        slot[h] = key << 12 | code;
        where[code] = static_cast<std::uint16_t>(h);
    }

    void clear() {
        if (top - (kFirstFree - 1) > kSlots / 128) {
            slot.fill(kEmpty);
        } else {
            for (unsigned c = kFirstFree; c <= top; ++c) slot[where[c]] = kEmpty;
        }
        top = kFirstFree - 1;
    }

    std::array<std::uint32_t, kSlots> slot;
    std::array<std::uint16_t, kTableSize> where{};
    unsigned top = kFirstFree - 1;  // the last code added
};

// One strip's encoding. A fast loop takes the bytes while the output has
// room for a 4-byte store: after each code it stores the top 32 bits of the
// accumulator whether or not they are complete (a store that is not is
// written over by the next), so that it has no branch on the bit count.
// Changes of width, Clear and the last bytes of the output go through
// checked steps.
class Encoder {
public:
    Encoder(EncodeIndex& index, std::span<std::uint8_t> out) : index_(index), out_(out) {}

    std::size_t run(std::span<const std::uint8_t> in) {
        index_.clear();  // an encode cut short by a small buffer may have left entries
        put(kClear);
        if (in.empty()) {
            put(kEnd);
            return finish();
        }
        current_ = in[0];
        std::size_t i = 1;
        while (i < in.size()) {
            i = fastRun(in, i);
            if (next_ > mark_) {
                markReached();
            } else if (i < in.size()) {
                step(in[i++]);
            }
        }
        put(current_);
        // The decoder adds the last entry on reading that code, and widens
        // after 510, 1022 and 2046: the end code comes in the width it reads.
        if (next_ == mark_ && mark_ != kLastBeforeClear) ++width_;
        put(kEnd);
        index_.clear();
        return finish();
    }

private:
    std::size_t fastRun(std::span<const std::uint8_t> in, std::size_t i);

    // One byte with branches and the checked writer.
    void step(std::uint8_t b) {
        const std::uint32_t key = current_ << 8 | b;
        unsigned h;
        const std::uint32_t s = index_.find(key, h);
        if (s != EncodeIndex::kEmpty) {
            current_ = s & 0xFFF;
            return;
        }
        put(current_);
        index_.add(h, key, next_);
        index_.top = next_++;
        current_ = b;
        if (next_ > mark_) markReached();
    }

    // Entry mark_ was added: the width grows after 511, 1023 and 2047, and the
    // table starts over after 4093.
    void markReached() {
        if (mark_ != kLastBeforeClear) {
            ++width_;
            mark_ = width_ < 12 ? (1u << width_) - 1 : kLastBeforeClear;
            return;
        }
        put(kClear);
        width_ = 9;
        mark_ = 511;
        next_ = kFirstFree;
        index_.clear();
    }

    // Codes go in most significant bit first, 32 bits at a time. The
    // accumulator keeps the bits not yet stored; only its low bits matter.
    void put(unsigned code) {
        acc_ = (acc_ << width_) | code;
        bits_ += width_;
        if (bits_ >= 32) {
            bits_ -= 32;
            const auto v = static_cast<std::uint32_t>(acc_ >> bits_);
            if (out_.size() - pos_ >= 4) {
                storeBigEndian32(out_.data() + pos_, v);
                pos_ += 4;
            } else {
                for (int shift = 24; shift >= 0; shift -= 8) store(static_cast<std::uint8_t>(v >> shift));
            }
        }
    }

    void store(std::uint8_t b) {
        if (pos_ >= out_.size()) throw std::length_error("LZW output buffer too small");
        out_[pos_++] = b;
    }

    // The length counts the byte the next bit would go into, so a code ending
    // on a byte boundary is followed by one zero byte. Bytes past it that the
    // fast loop wrote over go back to zero.
    std::size_t finish() {
        while (bits_ >= 8) {
            bits_ -= 8;
            store(static_cast<std::uint8_t>(acc_ >> bits_));
        }
        store(bits_ ? static_cast<std::uint8_t>(acc_ << (8 - bits_)) : 0);
        if (dirtyEnd_ > pos_) std::fill(out_.data() + pos_, out_.data() + dirtyEnd_, 0);
        return pos_;
    }

    EncodeIndex& index_;
    const std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::size_t dirtyEnd_ = 0;  // the end of what the fast loop wrote
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    unsigned width_ = 9;
    unsigned next_ = kFirstFree;  // the code the next entry gets
    unsigned mark_ = 511;
    unsigned current_ = 0;        // code of the current string
};

std::size_t Encoder::fastRun(std::span<const std::uint8_t> in, std::size_t i) {
    if (out_.size() < 4) return i;
    const std::size_t posEnd = out_.size() - 4;  // room for the store of 32 bits
    EncodeIndex& index = index_;
    std::uint8_t* const o = out_.data();
    const std::size_t first = i;
    std::size_t pos = pos_;
    std::uint64_t acc = acc_;
    unsigned bits = bits_, next = next_, current = current_;
    const unsigned width = width_, mark = mark_;

    for (; i < in.size() && pos <= posEnd; ++i) {
        const std::uint8_t b = in[i];
        const std::uint32_t key = current << 8 | b;
        unsigned h;
        const std::uint32_t s = index.find(key, h);
        if (s != EncodeIndex::kEmpty) {
            current = s & 0xFFF;
            continue;
        }
        acc = (acc << width) | current;
        bits += width;
        storeBigEndian32(o + pos, static_cast<std::uint32_t>(acc >> (bits & 31)));
        pos += (bits >> 5) << 2;
        bits &= 31;
        index.add(h, key, next);
        current = b;
        if (next++ == mark) {
            ++i;
            break;
        }
    }
    if (i > first) dirtyEnd_ = std::max(dirtyEnd_, std::min(pos + 4, out_.size()));  // the last store began at pos or 4 before
    pos_ = pos;
    acc_ = acc;
    bits_ = bits;
    next_ = next;
    current_ = current;
    index_.top = next - 1;
    return i;
}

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
    return Encoder(t_->encode, out).run(in);
}

std::vector<std::uint8_t> TLZW::encode(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out(worstCaseSize(in.size()), 0);
    out.resize(encode(in, std::span<std::uint8_t>(out)));
    return out;
}

}  // namespace tiffcodec
