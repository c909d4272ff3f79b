// The LZW scheme of TIFF (Compression 5): codes of 9 to 12 bits packed most
// significant bit first, Clear 256, end of information 257, first free code
// 258, and the early change of the code width. One object codes one strip at
// a time; nothing carries over from one call to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tiffcodec {

class TLZW {
public:
    TLZW();
    ~TLZW();
    TLZW(const TLZW&) = delete;
    TLZW& operator=(const TLZW&) = delete;

    // Decodes one strip into out and returns the number of bytes written.
    // Decoding ends at the end-of-information code, at the end of the input,
    // at a code that is not yet in the table, or when the table would grow
    // past 4095 entries; bytes that do not fit in out are dropped. Bytes of
    // out past the returned length may have been written over.
    std::size_t decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

    // Encodes one strip. out must be zero-filled and hold at least
    // worstCaseSize(in.size()) bytes; returns the encoded length.
    std::size_t encode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> in);

    // The most bytes encode() can produce for n input bytes: short strips grow
    // (one byte needs four), long ones can grow by half when nothing repeats.
    static std::size_t worstCaseSize(std::size_t n);

    // The most bytes decode() can produce from n input bytes: every code takes
    // at least 9 bits and stands for at most 4096 bytes. Lets a reader size its
    // buffer by the data rather than by what a header claims.
    static std::size_t maxDecodedSize(std::size_t n) { return (n * 8 / 9 + 1) * 4096; }

private:
    struct Table;
    std::unique_ptr<Table> t_;
};

}  // namespace tiffcodec
