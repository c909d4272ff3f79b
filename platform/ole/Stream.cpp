// IStream over memory (growable) and over a file.
#include "platform/ole/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/ole/Bstr.h"
#include "platform/ole/Error.h"
#include "platform/ole/RefCounted.h"

namespace {

constexpr HRESULT kFileNotFound = HRESULT_ERROR_FILE_NOT_FOUND;
constexpr HRESULT kPathNotFound = hr(0x80070003);

// Reference counting and the interface table shared by both streams; the
// derived class supplies the storage: size, reads and writes at a position.
class StreamBase : public ole::RefCounted<IStream, IID_ISequentialStream, IID_IStream> {
public:
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDFUNCTION;
        std::uint64_t got = 0;
        const HRESULT h = readAt(pos_, pv, cb, got);
        pos_ += got;
        if (pcbRead) *pcbRead = static_cast<ULONG>(got);
        return h;  // fewer bytes than asked at the end: still S_OK
    }
    // A zero-length write may pass a null buffer. Bytes stored before a failure still count: they
    // are reported and the position moves past them.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDFUNCTION;
        std::uint64_t put = 0;
        const HRESULT h = writeAt(pos_, pv, cb, put);
        pos_ += put;
        if (pcbWritten) *pcbWritten = static_cast<ULONG>(put);
        return h;
    }
    // newPos and the position change only on success. A target past the end is accepted; what
    // happens there is decided by the next read or write.
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* newPos) override {
        std::int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(pos_); break;
        case STREAM_SEEK_END: {
            std::uint64_t n;
            if (const HRESULT h = size(n); FAILED(h)) return h;
            base = static_cast<std::int64_t>(n);
            break;
        }
        default: return STG_E_INVALIDFUNCTION;
        }
        // With base at 0 or above, adding a negative move cannot overflow and the sum can be
        // tested directly; a positive move is compared by subtraction because the sum itself could
        // overflow. From base 10, a move of -11 is refused and -10 lands on 0.
        if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<std::uint64_t>(base + move);
        if (newPos) *newPos = pos_;
        return S_OK;
    }
    HRESULT CopyTo(IStream* to, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) override {
        if (pcbRead) *pcbRead = 0;
        if (pcbWritten) *pcbWritten = 0;
        if (!to) return STG_E_INVALIDFUNCTION;
        char buf[65536];
        std::uint64_t readTotal = 0, writtenTotal = 0;
        // Works in chunks of at most 64 KiB: cb = 150000 is copied as 65536, 65536 and 18928
        // bytes. Both streams advance, and a cb larger than the rest of this stream copies up to
        // its end and returns S_OK.
        while (cb > 0) {
            ULONG got = 0, put = 0;
            const ULONG want = static_cast<ULONG>(cb < sizeof buf ? cb : sizeof buf);
            if (const HRESULT h = Read(buf, want, &got); FAILED(h)) return h;
            if (got == 0) break;
            readTotal += got;
            // The totals are published after each step, so a caller that gets an error still
            // learns how far the copy came.
            if (pcbRead) *pcbRead = readTotal;
            if (const HRESULT h = to->Write(buf, got, &put); FAILED(h)) return h;
            writtenTotal += put;
            if (pcbWritten) *pcbWritten = writtenTotal;
            if (put < got) return STG_E_MEDIUMFULL;
            cb -= got;
        }
        return S_OK;
    }
    // Writes go straight to the storage, so there is nothing to commit here and Revert undoes
    // nothing; FileStream overrides Commit.
    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, std::uint32_t flag) override {
        if (!st) return STG_E_INVALIDFUNCTION;
        // Zeroing first means pwcsName is null when no name is asked for, when the stream has none
        // and when size fails.
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_STREAM;
        if (const HRESULT h = size(st->cbSize); FAILED(h)) return h;
        if (flag != STATFLAG_NONAME && !name().empty()) {
            const std::u16string wide = ole::toUtf16(name());
            // The caller owns the name and frees it with CoTaskMemFree; the extra element holds
            // the terminating zero.
            st->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
            if (!st->pwcsName) return E_OUTOFMEMORY;
            std::memcpy(st->pwcsName, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
        }
        return S_OK;
    }

protected:
    virtual ~StreamBase() = default;
    // Implementations must set got (put for writes) to the bytes moved even when they return an
    // error, because Read and Write add it to pos_.
    virtual HRESULT readAt(std::uint64_t at, void* pv, ULONG cb, std::uint64_t& got) = 0;
    virtual HRESULT writeAt(std::uint64_t at, const void* pv, ULONG cb, std::uint64_t& put) = 0;
    virtual HRESULT size(std::uint64_t& n) = 0;
    virtual std::string name() const { return {}; }

    std::uint64_t pos_ = 0;
};

// Clones share the bytes and keep their own position.
class MemoryStream final : public StreamBase {
public:
    MemoryStream() : bytes_(std::make_shared<std::vector<std::uint8_t>>()) {}
    explicit MemoryStream(std::shared_ptr<std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}

    HRESULT SetSize(std::uint64_t n) override {
        if (n > bytes_->max_size()) return STG_E_MEDIUMFULL;
        try {
            // Growth adds zeros. Shrinking moves no position, neither this stream's nor a clone's,
            // so one may be left past the new end, where reads return 0 bytes.
            bytes_->resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDFUNCTION;
        auto* c = new (std::nothrow) MemoryStream(bytes_);
        if (!c) return E_OUTOFMEMORY;
        c->pos_ = pos_;
        *out = c;
        return S_OK;
    }

private:
    HRESULT readAt(std::uint64_t at, void* pv, ULONG cb, std::uint64_t& got) override {
        // The comparison comes first because size - at would wrap for a position past the end.
        // With 10 bytes stored, reading 5 at 8 yields 2.
        got = at >= bytes_->size() ? 0 : std::min<std::uint64_t>(cb, bytes_->size() - at);
        if (got) std::memcpy(pv, bytes_->data() + at, got);
        return S_OK;
    }
    HRESULT writeAt(std::uint64_t at, const void* pv, ULONG cb, std::uint64_t& put) override {
        put = 0;
        // An empty write returns before the resize, so it does not grow the stream even from a
        // position past its end.
        if (!cb) return S_OK;
        if (at > bytes_->max_size() - cb) return STG_E_MEDIUMFULL;
        try {
            // Writing past the end grows the stream; a gap reads as zeros.
            if (at + cb > bytes_->size()) bytes_->resize(static_cast<std::size_t>(at + cb));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(bytes_->data() + at, pv, cb);
        put = cb;
        return S_OK;
    }
    HRESULT size(std::uint64_t& n) override {
        n = bytes_->size();
        return S_OK;
    }

    std::shared_ptr<std::vector<std::uint8_t>> bytes_;
};

// One open file, shared by a stream and its clones; closed with the last.
struct FileHandle {
    FileHandle(int f, std::string p, bool r, bool w) : fd(f), path(std::move(p)), readable(r), writable(w) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { ::close(fd); }
    int fd;
    std::string path;
    bool readable, writable;
};

class FileStream final : public StreamBase {
public:
    explicit FileStream(std::shared_ptr<FileHandle> f) : f_(std::move(f)) {}

    HRESULT SetSize(std::uint64_t n) override {
        if (!f_->writable) return STG_E_ACCESSDENIED;
        // Lengthening a file this way fills it with zeros; the position stays where it was.
        return ::ftruncate(f_->fd, static_cast<off_t>(n)) == 0 ? S_OK : STG_E_MEDIUMFULL;
    }
    HRESULT Commit(std::uint32_t) override {
        // Waits until the system has flushed the file to its device. A read-only stream has
        // nothing to flush and succeeds.
        if (f_->writable && ::fsync(f_->fd) != 0) return STG_E_WRITEFAULT;
        return S_OK;
    }
    HRESULT Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDFUNCTION;
        auto* c = new (std::nothrow) FileStream(f_);
        if (!c) return E_OUTOFMEMORY;
        c->pos_ = pos_;
        *out = c;
        return S_OK;
    }

private:
    HRESULT readAt(std::uint64_t at, void* pv, ULONG cb, std::uint64_t& got) override {
        got = 0;
        if (!f_->readable) return STG_E_ACCESSDENIED;
        // pread takes an explicit offset and leaves the descriptor's own alone, so clones sharing
        // it do not disturb each other. It may return fewer bytes than asked, hence the loop; 0
        // means end of file and ends it with S_OK.
        while (got < cb) {
            const ssize_t n = ::pread(f_->fd, static_cast<char*>(pv) + got, cb - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return STG_E_READFAULT;
            if (n == 0) break;
            got += static_cast<std::uint64_t>(n);
        }
        return S_OK;
    }
    HRESULT writeAt(std::uint64_t at, const void* pv, ULONG cb, std::uint64_t& put) override {
        put = 0;
        if (!f_->writable) return STG_E_ACCESSDENIED;
        while (put < cb) {
            const ssize_t n =
                ::pwrite(f_->fd, static_cast<const char*>(pv) + put, cb - put, static_cast<off_t>(at + put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
            put += static_cast<std::uint64_t>(n);
        }
        return S_OK;
    }
    HRESULT size(std::uint64_t& n) override {
        struct stat st;
        if (::fstat(f_->fd, &st) != 0) return STG_E_READFAULT;
        n = static_cast<std::uint64_t>(st.st_size);
        return S_OK;
    }
    std::string name() const override { return f_->path; }

    std::shared_ptr<FileHandle> f_;
};

HRESULT errnoResult(int e) {
    switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES: case EPERM: case EROFS: return E_ACCESSDENIED;
    case EISDIR: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

}  // namespace

// The int argument is ignored: the bytes are freed with the last stream that shares them.
PIX_API HRESULT CreateStreamOnHGlobal(void* hGlobal, int, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal) return E_INVALIDARG;  // there are no global memory handles here
    auto* s = new (std::nothrow) MemoryStream();
    if (!s) return E_OUTOFMEMORY;
    *ppstm = s;
    return S_OK;
}

PIX_API HRESULT SHCreateStreamOnFileA(const char* pszFile, std::uint32_t grfMode, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if (!pszFile || !*pszFile) return E_INVALIDARG;
    // The low two bits select the access: STGM_READ is 0, STGM_WRITE 1 and STGM_READWRITE 2, so 3
    // names no mode.
    const std::uint32_t access = grfMode & 3;
    if (access == 3) return E_INVALIDARG;
    int flags = O_CLOEXEC | (access == STGM_READ ? O_RDONLY : access == STGM_WRITE ? O_WRONLY : O_RDWR);
    // Creating also empties a file that exists; without STGM_CREATE a missing file is an error.
    // STGM_CREATE | STGM_WRITE becomes O_WRONLY | O_CREAT | O_TRUNC plus O_CLOEXEC.
    if (grfMode & STGM_CREATE) flags |= O_CREAT | O_TRUNC;
    const int fd = ::open(pszFile, flags, 0644);
    if (fd < 0) return errnoResult(errno);
    struct stat st;
    // open accepts a directory for reading, so directories have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return E_ACCESSDENIED;
    }
    std::shared_ptr<FileHandle> handle;
    // No object owns fd until the FileHandle exists, so a failed allocation has to close it by
    // hand. From then on the destructor does, including when the stream below cannot be allocated.
    try {
        handle = std::make_shared<FileHandle>(fd, pszFile, access != STGM_WRITE, access != STGM_READ);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    auto* stream = new (std::nothrow) FileStream(std::move(handle));
    if (!stream) return E_OUTOFMEMORY;
    *ppstm = stream;
    return S_OK;
}

namespace ole {

ComPtr<IStream> createMemoryStream(const void* data, std::size_t n) {
    ComPtr<IStream> s;
    if (FAILED(CreateStreamOnHGlobal(nullptr, 1, s.put()))) throw std::bad_alloc();
    if (n) {
        // Write takes a 32-bit count, and a larger n would be cut short by the cast.
        if (n > 0xFFFFFFFFu) throw std::bad_alloc();
        ULONG put = 0;
        if (FAILED(s->Write(data, static_cast<ULONG>(n), &put)) || put != n) throw std::bad_alloc();
        // Write left the position at n; without the rewind the first read would return nothing.
        s->Seek(0, STREAM_SEEK_SET, nullptr);
    }
    return s;
}

ComPtr<IStream> openFileStream(const std::string& path, std::uint32_t grfMode) {
    ComPtr<IStream> s;
    if (FAILED(SHCreateStreamOnFileA(path.c_str(), grfMode, s.put())))
        throw Error(((grfMode & STGM_CREATE) ? "Cannot create file " : "Cannot open file ") + path);
    return s;
}

std::vector<std::uint8_t> readAllBytes(IStream* stream) {
    if (!stream) throw Error("Stream read error");
    std::uint64_t end = 0;
    if (FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) || FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
        throw Error("Stream read error");
    std::vector<std::uint8_t> bytes;
    // The size is only a reservation. The loop goes on until a read returns 0 bytes, so a stream
    // that grows or shrinks after the seek is still read to its actual end.
    bytes.reserve(static_cast<std::size_t>(end));
    std::uint8_t buf[65536];
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(buf, sizeof buf, &got))) throw Error("Stream read error");
        if (got == 0) break;
        bytes.insert(bytes.end(), buf, buf + got);
    }
    return bytes;
}

}  // namespace ole
