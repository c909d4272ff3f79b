#include "platform/gifkit/GifLzw.h"

#include <algorithm>
#include <array>
#include <memory>

namespace gifkit {

namespace {

constexpr int kMaxBits = 12;
constexpr int kMaxCode = (1 << kMaxBits) - 1;  // 4095: the table is cleared before it would pass this
constexpr int kHashBits = 13;                  // 8192 slots for at most 4096 strings
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

// Packs codes LSB-first and cuts the stream into sub-blocks as it goes.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void put(int code, int bits) {
        acc_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }

    void finish() {
        if (count_ > 0) byte(static_cast<std::uint8_t>(acc_));
        if (fill_ > 0) flushBlock();
        out_.push_back(0);  // block terminator
    }

private:
    void byte(std::uint8_t b) {
        block_[fill_++] = b;
        if (fill_ == 255) flushBlock();
    }
    void flushBlock() {
        out_.push_back(static_cast<std::uint8_t>(fill_));
        out_.insert(out_.end(), block_.begin(), block_.begin() + fill_);
        fill_ = 0;
    }

    std::vector<std::uint8_t>& out_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
    std::array<std::uint8_t, 255> block_{};
    int fill_ = 0;
};

// The string table: (prefix code, next index) -> code, open addressing.
class StringTable {
public:
    StringTable() { clear(); }
    void clear() { keys_.fill(kEmpty); }

    // The slot where key lives or would go.
    std::size_t find(std::uint32_t key) const {
        std::size_t slot = (key * 2654435761u) >> (32 - kHashBits);
        while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
        return slot;
    }
    bool present(std::size_t slot) const { return keys_[slot] != kEmpty; }
    int code(std::size_t slot) const { return codes_[slot]; }
    void insert(std::size_t slot, std::uint32_t key, int code) {
        keys_[slot] = key;
        codes_[slot] = static_cast<std::uint16_t>(code);
    }

private:
    std::array<std::uint32_t, 1 << kHashBits> keys_;
    std::array<std::uint16_t, 1 << kHashBits> codes_{};
};

}  // namespace

void appendLzwImageData(std::vector<std::uint8_t>& out, const std::uint8_t* indices, std::size_t count,
                        int minCodeSize) {
    minCodeSize = std::clamp(minCodeSize, 2, 8);
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    CodeWriter writer(out);
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int bits = minCodeSize + 1;
    int next = endCode + 1;

    // A code is written at the current width; the width grows once the next
    // code to be assigned no longer fits, which is when the decoder, one
    // string behind, grows its own.
    auto emit = [&](int code) {
        writer.put(code, bits);
        if (next >= (1 << bits) && bits < kMaxBits) ++bits;
    };

    auto table = std::make_unique<StringTable>();
    emit(clearCode);
    if (count > 0) {
        int prefix = indices[0];
        for (std::size_t i = 1; i < count; ++i) {
            std::uint8_t c = indices[i];
            std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | c;
            std::size_t slot = table->find(key);
            if (table->present(slot)) {
                prefix = table->code(slot);
                continue;
            }
            emit(prefix);
            prefix = c;
            if (next >= kMaxCode) {
                emit(clearCode);
                table->clear();
                bits = minCodeSize + 1;
                next = endCode + 1;
            } else {
                table->insert(slot, key, next++);
            }
        }
        emit(prefix);
    }
    emit(endCode);
    writer.finish();
}

}  // namespace gifkit
