// Where a TIFF's bytes come from: the whole file in memory, a regular file
// read piece by piece, or a seekable stream. Every read names its offset and length and fails when any byte of
// it lies outside the data, so the directory parser and the reader never
// look past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>

namespace tiffcodec {

class TIFFSource {
public:
    virtual ~TIFFSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies n bytes from offset into dst; false (and nothing promised about
    // dst) when the range does not lie wholly inside the data.
    virtual bool read(std::uint64_t offset, void* dst, std::size_t n) const = 0;
    // The bytes themselves when they are in memory, else an empty span.
    virtual std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t n) const { return {}; }
    // true once a read found less data than the size promised (the file
    // shrank while it was read, or the disk failed): the data then ends where
    // that read ended.
    virtual bool cutShort() const { return false; }

    bool contains(std::uint64_t offset, std::uint64_t n) const {
        return offset <= size() && n <= size() - offset;
    }
};

class TMemorySource final : public TIFFSource {
public:
    explicit TMemorySource(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() const override { return data_.size(); }
    bool read(std::uint64_t offset, void* dst, std::size_t n) const override;
    std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t n) const override;

private:
    std::span<const std::uint8_t> data_;
};

// A regular file, read where the reader asks with pread, so that no copy of
// the whole file is ever held: the rows of a picture go from the file straight
// into its raster. The size is the one the file had when it was opened. The
// source owns the descriptor and closes it.
class TFileSource final : public TIFFSource {
public:
    TFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* dst, std::size_t n) const override;
    bool cutShort() const override { return cutShort_; }

private:
    int fd_;
    mutable std::uint64_t size_;
    mutable bool cutShort_ = false;
};

// The stream's size is taken once; a stream that cannot be sized has size 0.
class TStreamSource final : public TIFFSource {
public:
    explicit TStreamSource(std::istream& stream);
    std::uint64_t size() const override { return size_; }
    bool sized() const { return sized_; }
    bool read(std::uint64_t offset, void* dst, std::size_t n) const override;

private:
    std::istream& stream_;
    std::uint64_t size_ = 0;
    bool sized_ = false;
};

}  // namespace tiffcodec
