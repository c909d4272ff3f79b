/*
 * Puts memory and file streams through one shared sequence, then tests what is particular to each:
 * identity and starting position for memory, open modes and errors for files. The shared sequence
 * depends on its order, since each step builds on the bytes and position left by the one before.
 * It ends with "Jello" in the stream, which the file test then reads back from disk.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RegistryFixture.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/Stream.h"

namespace {

using ole::ComPtr;

std::string readString(IStream* s, ULONG n, HRESULT* h = nullptr) {
    std::string buf(n, '\0');
    // A Read that never stores its count leaves 99 here, and the string then comes out too long to
    // match.
    ULONG got = 99;
    const HRESULT r = s->Read(buf.data(), n, &got);
    if (h) *h = r;
    buf.resize(got);
    return buf;
}

std::uint64_t seek(IStream* s, std::int64_t move, std::uint32_t origin) {
    // No caller expects this position, so a Seek that stores nothing is noticed.
    std::uint64_t pos = 12345;
    EXPECT_EQ(s->Seek(move, origin, &pos), S_OK);
    return pos;
}

// The behaviours both kinds of stream share.
void exerciseStream(IStream* s) {
    ULONG put = 0;
    ASSERT_EQ(s->Write("hello world", 11, &put), S_OK);
    EXPECT_EQ(put, 11u);
    EXPECT_EQ(seek(s, 0, STREAM_SEEK_CUR), 11u);
    EXPECT_EQ(seek(s, 6, STREAM_SEEK_SET), 6u);
    EXPECT_EQ(readString(s, 3), "wor");
    // The end is at 11, so moving by -2 lands on 9.
    EXPECT_EQ(seek(s, -2, STREAM_SEEK_END), 9u);
    HRESULT h;
    EXPECT_EQ(readString(s, 10, &h), "ld");  // fewer bytes at the end
    EXPECT_EQ(h, S_OK);
    EXPECT_EQ(readString(s, 10), "");
    std::uint64_t pos;
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    // The valid origins are 0, 1 and 2.
    EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);

    // Writing past the end leaves a gap of zeros.
    seek(s, 13, STREAM_SEEK_SET);
    // The stream held 11 bytes, so bytes 11 and 12 become the gap and the size grows to 14.
    ASSERT_EQ(s->Write("!", 1, &put), S_OK);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize, 14u);
    EXPECT_EQ(st.type, STGTY_STREAM);
    EXPECT_EQ(st.pwcsName, nullptr);
    seek(s, 11, STREAM_SEEK_SET);
    // The length is given because the literal starts with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(readString(s, 3), std::string("\0\0!", 3));

    ASSERT_EQ(s->SetSize(5), S_OK);
    EXPECT_EQ(seek(s, 0, STREAM_SEEK_END), 5u);

    // A clone has its own position over the same bytes.
    seek(s, 1, STREAM_SEEK_SET);
    // The clone starts where the original stands, at 1. Its read of "el" must not move the
    // original, which then still reads "ello" from 1.
    ComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(clone.put()), S_OK);
    EXPECT_EQ(readString(clone.get(), 2), "el");
    EXPECT_EQ(readString(s, 4), "ello");
    seek(s, 0, STREAM_SEEK_SET);
    ASSERT_EQ(s->Write("J", 1, &put), S_OK);
    seek(clone.get(), 0, STREAM_SEEK_SET);
    EXPECT_EQ(readString(clone.get(), 5), "Jello");

    // CopyTo another stream.
    ComPtr<IStream> target = ole::createMemoryStream();
    seek(s, 1, STREAM_SEEK_SET);
    std::uint64_t r = 0, w = 0;
    // Asking for more than is left is no error: from position 1 only 4 of the 5 bytes remain, and
    // both counts say so.
    ASSERT_EQ(s->CopyTo(target.get(), 100, &r, &w), S_OK);
    EXPECT_EQ(r, 4u);
    EXPECT_EQ(w, 4u);
    const auto bytes = ole::readAllBytes(target.get());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ello");
}

TEST(Stream, Memory) {
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, s.put()), S_OK);
    exerciseStream(s.get());
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<void*>(1), 1, s.put()), E_INVALIDARG);
}

TEST(Stream, MemoryFromBytesStartsAtZero) {
    ComPtr<IStream> s = ole::createMemoryStream("abc", 3);
    EXPECT_EQ(readString(s.get(), 10), "abc");
    // IStream derives from ISequentialStream, so asking for the base interface may be held in an
    // IStream pointer, here the same one.
    ComPtr<IStream> other = s.query<IStream>(IID_ISequentialStream);
    EXPECT_EQ(other.get(), s.get());
}

TEST(Stream, File) {
    TempDir dir;
    const std::string path = (dir / "data.bin");
    ComPtr<IStream> s;
    ASSERT_EQ(SHCreateStreamOnFileA(path.c_str(), STGM_READWRITE | STGM_CREATE, s.put()), S_OK);
    exerciseStream(s.get());
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    // Without STATFLAG_NONAME, Stat allocates the name and the caller has to free it.
    EXPECT_EQ(ole::toUtf8(static_cast<const OLECHAR*>(st.pwcsName)), path);
    CoTaskMemFree(st.pwcsName);
    // Drops the stream before the file is read back through its path.
    s.reset();
    EXPECT_EQ(readText(path), "Jello");
}

TEST(Stream, FileModes) {
    TempDir dir;
    const std::string path = (dir / "f.txt");
    ComPtr<IStream> s;
    EXPECT_EQ(SHCreateStreamOnFileA(path.c_str(), STGM_READ, s.put()), HRESULT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHCreateStreamOnFileA((dir / "no/such/dir").c_str(), STGM_WRITE | STGM_CREATE, s.put()),
              HRESULT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHCreateStreamOnFileA(dir.path().c_str(), STGM_READ, s.put()), E_ACCESSDENIED);
    // None of the three failed opens may leave a pointer behind.
    EXPECT_FALSE(s);

    ASSERT_EQ(SHCreateStreamOnFileA(path.c_str(), STGM_WRITE | STGM_CREATE, s.put()), S_OK);
    ULONG n;
    EXPECT_EQ(s->Write("data", 4, &n), S_OK);
    char buf[4];
    EXPECT_EQ(s->Read(buf, 4, &n), STG_E_ACCESSDENIED);
    s.reset();

    ASSERT_EQ(SHCreateStreamOnFileA(path.c_str(), STGM_READ, s.put()), S_OK);
    EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
    EXPECT_EQ(s->SetSize(0), STG_E_ACCESSDENIED);
    EXPECT_EQ(readString(s.get(), 10), "data");
    s.reset();

    // Create truncates an existing file.
    ASSERT_EQ(SHCreateStreamOnFileA(path.c_str(), STGM_WRITE | STGM_CREATE, s.put()), S_OK);
    // Nothing was written through this stream, so the earlier "data" can only have gone when it
    // was opened.
    s.reset();
    EXPECT_EQ(readText(path), "");

    try {
        // This helper reports failure by throwing, with the path in the message, where the calls
        // above return a code.
        ole::openFileStream((dir / "missing"), STGM_READ);
        FAIL();
    } catch (const ole::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + (dir / "missing"));
    }
}

}  // namespace
