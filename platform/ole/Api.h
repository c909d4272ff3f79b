// The runtime's C entry points, exported by libpixmora-rt.so. Client and
// server share this one copy, so a BSTR allocated on one side is freed on the
// other and error info set by a member is read by its caller.
#pragma once

#include "platform/ole/Export.h"
#include "platform/ole/Interfaces.h"

#define PIX_API extern "C" __attribute__((visibility("default")))

// BSTR: UTF-16 with a 4-byte byte-length prefix and a terminating zero.
PIX_API BSTR SysAllocString(const OLECHAR* psz);
PIX_API BSTR SysAllocStringLen(const OLECHAR* pch, std::uint32_t cch);
PIX_API BSTR SysAllocStringByteLen(const char* psz, std::uint32_t len);
PIX_API int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
PIX_API int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, std::uint32_t len);
PIX_API void SysFreeString(BSTR bstr);
PIX_API std::uint32_t SysStringLen(BSTR bstr);
PIX_API std::uint32_t SysStringByteLen(BSTR bstr);

// VARIANT
PIX_API void VariantInit(VARIANTARG* pvarg);
PIX_API HRESULT VariantClear(VARIANTARG* pvarg);
PIX_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
PIX_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// VariantChangeType flags: do not ask an object for its value property; write
// booleans as "True"/"False" (the system always does).
constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01;
constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;
PIX_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, std::uint16_t wFlags,
                                  VARTYPE vt);
// The type's name as the conversion message writes it ("OleStr", "Integer", "Array Byte", ...).
PIX_API const char* VariantTypeName(VARTYPE vt);

// SAFEARRAY (one dimension is what the system uses; lower bound as given)
PIX_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t cDims, SAFEARRAYBOUND* rgsabound);
PIX_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lLbound, ULONG cElements);
PIX_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
PIX_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
PIX_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
PIX_API std::uint32_t SafeArrayGetDim(SAFEARRAY* psa);
PIX_API std::uint32_t SafeArrayGetElemsize(SAFEARRAY* psa);
PIX_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, std::uint32_t nDim, std::int32_t* plLbound);
PIX_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, std::uint32_t nDim, std::int32_t* plUbound);
PIX_API HRESULT SafeArrayLock(SAFEARRAY* psa);
PIX_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
PIX_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
PIX_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
PIX_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, std::int32_t* rgIndices, void* pv);
PIX_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, std::int32_t* rgIndices, void* pv);

// Thread error info
PIX_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
PIX_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
PIX_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// GUIDs
// "{XXXXXXXX-...}" upper case; returns the characters written with the
// terminator (39), or 0 when cchMax is too small.
PIX_API HRESULT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The braced form (any case); anything else is looked up as a ProgID.
PIX_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
PIX_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);  // braced form only: E_INVALIDARG

// Class activation through the registry store
PIX_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
PIX_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);  // free with CoTaskMemFree
PIX_API HRESULT CoGetClassObject(REFCLSID rclsid, std::uint32_t dwClsContext, void* pvReserved, REFIID riid,
                                 void** ppv);
PIX_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, std::uint32_t dwClsContext, REFIID riid,
                                 void** ppv);
PIX_API void CoFreeUnusedLibraries();
PIX_API void* CoTaskMemAlloc(std::size_t cb);
PIX_API void CoTaskMemFree(void* pv);

constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;

// Streams: a growable memory stream, and a file stream (mode: STGM_READ or
// STGM_CREATE | STGM_WRITE).
constexpr std::uint32_t STGM_READ = 0x0;
constexpr std::uint32_t STGM_WRITE = 0x1;
constexpr std::uint32_t STGM_READWRITE = 0x2;
constexpr std::uint32_t STGM_CREATE = 0x1000;
constexpr std::uint32_t STGTY_STREAM = 2;
constexpr std::uint32_t STATFLAG_DEFAULT = 0;  // Stat fills pwcsName (free with CoTaskMemFree)
constexpr std::uint32_t STATFLAG_NONAME = 1;
PIX_API HRESULT CreateStreamOnHGlobal(void* hGlobal, int fDeleteOnRelease, IStream** ppstm);
PIX_API HRESULT SHCreateStreamOnFileA(const char* pszFile, std::uint32_t grfMode, IStream** ppstm);

// The registry store: HKEY_CLASSES_ROOT kept in a file (PIXMORA_REGISTRY,
// default ~/.local/share/pixmora/registry), written atomically under a lock.
// Keys are backslash-separated paths below HKEY_CLASSES_ROOT; "" names the
// default value. UTF-8 throughout.
// Failures: HRESULT_ERROR_FILE_NOT_FOUND (no such key or value),
// HRESULT_ERROR_MORE_DATA (buffer too small; size counts the terminating zero),
// E_FAIL (store corrupt, unreadable or unwritable), E_INVALIDARG.
constexpr HRESULT HRESULT_ERROR_FILE_NOT_FOUND = hr(0x80070002);
constexpr HRESULT HRESULT_ERROR_MORE_DATA = hr(0x800700EA);
PIX_API HRESULT RegSetValue(const char* key, const char* name, const char* value);
PIX_API HRESULT RegQueryValue(const char* key, const char* name, char* buffer, std::uint32_t size);
PIX_API HRESULT RegDeleteKey(const char* key);  // the key and its subkeys; missing: S_OK
