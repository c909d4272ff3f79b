// The runtime's interfaces. Method tables are laid out exactly as declared:
// IUnknown first, then IDispatch, then each interface's own entries.
#pragma once

#include "platform/ole/Types.h"

struct ITypeInfo;

// The parameters follow the groups of the GUID's text form, with the last two groups given byte by
// byte. Inline constexpr lets each source file include the header while the program keeps a single
// definition of each constant.
#define PIX_DEFINE_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr IID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// Interface identity is decided by comparing these values, so a changed digit makes QueryInterface
// fail for clients that use the standard number.
PIX_DEFINE_IID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
PIX_DEFINE_IID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
PIX_DEFINE_IID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
PIX_DEFINE_IID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
PIX_DEFINE_IID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
PIX_DEFINE_IID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
PIX_DEFINE_IID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
PIX_DEFINE_IID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
PIX_DEFINE_IID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The root of each interface here; its methods take table entries 0 to 2. Callers built separately
// find methods by position, so entries must not be reordered or inserted.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Not virtual, because a virtual destructor would add entries to the method table and shift
    // those of every derived interface.
    ~IUnknown() = default;  // objects die through Release, never delete
};

// Takes entries 3 to 6, so the first method of an interface derived from it is entry 7.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, std::uint32_t cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    // Arguments travel in pDispParams in reverse order, and puArgErr receives an index into that
    // reversed array, not a left-to-right position.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, std::uint16_t wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           std::uint32_t* puArgErr) = 0;
};

struct IClassFactory : IUnknown {
    // pUnkOuter is the controlling object when the new one is to be aggregated, and null for an
    // ordinary creation.
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(VARIANT_BOOL fLock) = 0;
};

// Lets a client ask whether the error record on the thread can be expected to come from a failure
// in the given interface.
struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// The reading side of an error record. Each string getter gives the caller a BSTR of its own to
// free.
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(ULONG* pdwHelpContext) = 0;
};

// The writing side, kept apart from IErrorInfo: a creator fills the record here, then queries for
// IErrorInfo to put it on the thread, as reportError does.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(ULONG dwHelpContext) = 0;
};

// The fixed underlying type matches the dwOrigin parameter of IStream::Seek.
enum STREAM_SEEK : std::uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct STATSTG {
    LPOLESTR pwcsName;
    std::uint32_t type;
    std::uint64_t cbSize;
};

struct ISequentialStream : IUnknown {
    // The number of bytes moved comes back through pcbRead and may be less than cb, for example at
    // the end of the data.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

// Follows the two ISequentialStream methods, so Seek is entry 5 and Clone entry 13.
struct IStream : ISequentialStream {
    // The move is signed while positions are not: from position 100, a move of -20 with
    // STREAM_SEEK_CUR leads to 80.
    virtual HRESULT Seek(std::int64_t dlibMove, std::uint32_t dwOrigin, std::uint64_t* plibNewPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t libNewSize) = 0;
    // Counts are 64-bit here, unlike the ULONG counts of Read and Write, so a copy through those
    // two has to be split into pieces when it is larger than a ULONG can hold.
    virtual HRESULT CopyTo(IStream* pstm, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) = 0;
    virtual HRESULT Commit(std::uint32_t grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t libOffset, std::uint64_t cb, std::uint32_t dwLockType) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t libOffset, std::uint64_t cb, std::uint32_t dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, std::uint32_t grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};
