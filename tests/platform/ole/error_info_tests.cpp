/*
 * Checks how failures reach COM callers through the thread's error-info slot. The first tests fill
 * that slot by hand through CreateErrorInfo and SetErrorInfo and show that reading empties it and
 * that other threads can't see it. The Guard tests then run bodies through ole::guard, which turns
 * whatever they throw into an HRESULT and leaves a matching record in the slot. takeErrorInfo is
 * the shared reader, and since it consumes the record, it can be called once per failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ios>
#include <new>
#include <thread>
#include <stdexcept>
#include <vector>

#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/Guard.h"

namespace {

PIX_DEFINE_IID(IID_ITest, 0xCC60F9B8, 0x96B6, 0x416B, 0xA2, 0x7A, 0x0B, 0x9B, 0x80, 0xAB, 0xE7, 0xE6);

struct Record {
    GUID guid;
    std::string source, description, helpFile;
    ULONG helpContext;
};

// Takes the thread's error info; fails the test when there is none.
Record takeErrorInfo() {
    ole::ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
    // Zeroed first, because EXPECT_EQ doesn't stop the function: with no error info the caller
    // gets this blank record instead of a null dereference below.
    Record r{};
    if (!info) return r;
    info->GetGUID(&r.guid);
    // One wrapper receives all three strings in turn, so each must be copied into the record
    // before the next call replaces it.
    ole::Bstr s;
    info->GetSource(s.out());
    r.source = s.utf8();
    info->GetDescription(s.out());
    r.description = s.utf8();
    info->GetHelpFile(s.out());
    r.helpFile = s.utf8();
    info->GetHelpContext(&r.helpContext);
    return r;
}

TEST(ErrorInfo, RoundTripAndHandOver) {
    ole::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetGUID(IID_ITest);
    create->SetSource(const_cast<LPOLESTR>(u"Pixmora.Image"));
    create->SetDescription(const_cast<LPOLESTR>(u"Błąd"));
    create->SetHelpContext(7);
    // The object is filled through ICreateErrorInfo, but SetErrorInfo takes its IErrorInfo side,
    // hence the query.
    auto info = create.query<IErrorInfo>(IID_IErrorInfo);
    ASSERT_TRUE(info);
    ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);

    const Record r = takeErrorInfo();
    EXPECT_EQ(r.guid, IID_ITest);
    EXPECT_EQ(r.source, "Pixmora.Image");
    EXPECT_EQ(r.description, "Błąd");
    EXPECT_EQ(r.helpContext, 7u);
    // Handed over: a second read finds nothing.
    IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
    // The pointer starts as the non-null value 1, so the null check below passes only if the call
    // itself clears it.
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
}

TEST(ErrorInfo, IsPerThread) {
    ole::ComPtr<ICreateErrorInfo> create;
    CreateErrorInfo(create.put());
    SetErrorInfo(0, create.query<IErrorInfo>(IID_IErrorInfo).get());
    // Joined at once, so the other thread looks while this thread's slot is still filled.
    std::thread([] {
        IErrorInfo* other = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &other), S_FALSE);
    }).join();
    // Passing null empties the slot, which also keeps this record from leaking into later tests on
    // the same thread.
    SetErrorInfo(0, nullptr);
    IErrorInfo* gone = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &gone), S_FALSE);
}

// A body without a result yields S_OK, while a returned HRESULT passes through unchanged, even a
// success code other than S_OK.
TEST(Guard, SuccessReturnsOk) {
    int ran = 0;
    EXPECT_EQ(ole::guard(IID_ITest, u"Pixmora.Image", [&] { ++ran; }), S_OK);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ole::guard(IID_ITest, u"Pixmora.Image", [] { return S_FALSE; }), S_FALSE);
}

TEST(Guard, EachKindOfFailure) {
    // One row per kind of throw. S_FALSE is 1, a success code, so an error carrying it is reported
    // as E_UNEXPECTED. The "too long" row raises std::length_error, as the size exceeds max_size,
    // yet shares its text with bad_alloc. I/O rows show just the number: EISDIR is 21 and EACCES
    // is 13 on Linux.
    struct Case {
        const char* name;
        std::function<void()> body;
        HRESULT code;
        const char* description;
    } cases[] = {
        {"system error", [] { throw ole::Error("Bitmap image is not valid"); }, E_UNEXPECTED, "Bitmap image is not valid"},
        {"error with its own code", [] { throw ole::Error("Class not registered", REGDB_E_CLASSNOTREG); },
         REGDB_E_CLASSNOTREG, "Class not registered"},
        {"positive code", [] { throw ole::Error("odd", S_FALSE); }, E_UNEXPECTED, "odd"},
        {"not implemented", [] { throw ole::NotImplemented(); }, E_NOTIMPL, "Not implemented"},
        {"out of memory", [] { throw std::bad_alloc(); }, E_UNEXPECTED, "Out of system resources"},
        // The C++ library's own wording never reaches a client.
        {"standard exception", [] { throw std::out_of_range("vector::_M_range_check"); }, E_UNEXPECTED,
         "Unexpected error"},
        {"failed conversion", [] { throw std::invalid_argument("stoi"); }, E_UNEXPECTED, "Unexpected error"},
        {"too long", [] { std::vector<int>().reserve(std::size_t(-1)); }, E_UNEXPECTED, "Out of system resources"},
        {"file read", [] { throw std::ios_base::failure("basic_filebuf::underflow error reading the file",
                                                        std::error_code(EISDIR, std::generic_category())); },
         E_UNEXPECTED, "I/O error 21"},
        {"file system", [] { throw std::filesystem::filesystem_error("std::filesystem::file_size", "/x",
                                                                     std::make_error_code(std::errc::permission_denied)); },
         E_UNEXPECTED, "I/O error 13"},
        {"anything else", [] { throw 42; }, E_UNEXPECTED, "Unexpected error"},
        {"UTF-8 message", [] { throw ole::Error("Nie można otworzyć pliku"); }, E_UNEXPECTED, "Nie można otworzyć pliku"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ole::guard(IID_ITest, u"Pixmora.GDI", c.body), c.code) << c.name;
        // Taking the record empties the slot, so a row where guard stored nothing can't pass on
        // the previous row's data.
        const Record r = takeErrorInfo();
        EXPECT_EQ(r.guid, IID_ITest) << c.name;
        EXPECT_EQ(r.source, "Pixmora.GDI") << c.name;
        EXPECT_EQ(r.description, c.description) << c.name;
        EXPECT_EQ(r.helpContext, 0u) << c.name;
        EXPECT_EQ(r.helpFile, "") << c.name;
    }
}

}  // namespace
