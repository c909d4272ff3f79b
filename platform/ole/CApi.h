/* The automation runtime for C clients: the ABI types, IUnknown, IDispatch
 * and IErrorInfo as tables of function pointers, and the runtime's C entry
 * points of libpixmora-rt.so.
 *
 * The objects are the same ones C++ clients see: an interface pointer points
 * at a pointer to its method table, whose entries take the interface pointer
 * first. Call through the table:
 *
 *     IDispatch* img;
 *     CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IDispatch, (void**)&img);
 *     img->lpVtbl->GetIDsOfNames(img, &IID_NULL, names, 1, 0, &dispid);
 *     img->lpVtbl->Release(img);
 *
 * Compiled as C++ this header gives the runtime's own C++ declarations
 * instead (platform/ole/Api.h). */
#ifndef PIXMORA_OLE_CAPI_H
#define PIXMORA_OLE_CAPI_H

#ifdef __cplusplus
#include "platform/ole/Api.h"
#else

#include <stddef.h>
#include <stdint.h>

/* Signed, so a code with its top bit set is negative, which is what SUCCEEDED and FAILED test. */
typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef int32_t SCODE;
typedef double DATE;
typedef uint16_t OLECHAR; /* UTF-16: write literals as u"text" */
typedef OLECHAR* BSTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* LPOLESTR;

/* All sixteen bits are set, not just the lowest: compare a VARIANT_BOOL with VARIANT_FALSE,
   because a test against 1 misses VARIANT_TRUE. */
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000A)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

/* Being static, these are copied into every source file that includes the header, so IIDs are
   compared by content and not by address. */
static const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
static const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

/* The low bits hold one base type; VT_ARRAY and VT_BYREF are flags added to it. A byte array is
   0x2000 | 17 = 0x2011, and 0x2011 & VT_TYPEMASK gives 17 back. */
enum {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
    VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0x0FFF
};

enum { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4, DISPATCH_PROPERTYPUTREF = 8 };
#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_PROPERTYPUT ((DISPID)-3)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)
#define CLSCTX_INPROC_SERVER 0x1u

/* Currency as a whole number of ten-thousandths: 1.5 is stored as int64 = 15000. Lo comes first,
   which matches int64 on a little-endian machine. */
typedef union CY {
    struct {
        uint32_t Lo;
        int32_t Hi;
    } s;
    int64_t int64;
} CY;

typedef struct SAFEARRAYBOUND {
    /* A count, not a bound: the upper bound is lLbound + cElements - 1, so an empty array with
       lower bound 0 ends at -1. */
    ULONG cElements;
    int32_t lLbound;
} SAFEARRAYBOUND;

typedef struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    /* Declared with one entry, but an array has cDims of them in a row, so sizeof(SAFEARRAY)
       covers one dimension only. */
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct IErrorInfo IErrorInfo;
typedef struct ITypeInfo ITypeInfo; /* opaque here */

/* vt says which union member is valid. The four 16-bit fields take 8 bytes and the union 16, the
   size of the two pointers in brecVal. */
typedef struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int64_t llVal;
        int32_t lVal;
        uint8_t bVal;
        int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        struct VARIANT* pvarVal;
        /* With VT_BYREF set, this points at storage the VARIANT does not own: VT_BYREF | VT_I4 is
           read as *(int32_t*)byref, and VariantClear does not free it. */
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecVal;
    };
} VARIANT;
typedef VARIANT VARIANTARG;

typedef struct DISPPARAMS {
    /* Named arguments fill the first cNamedArgs entries, each paired with the rgdispidNamedArgs
       entry of the same index. With cArgs = 3 and cNamedArgs = 1, rgvarg[0] is the named one,
       rgvarg[2] the first positional and rgvarg[1] the second. */
    VARIANTARG* rgvarg;        /* arguments in reverse order */
    DISPID* rgdispidNamedArgs; /* DISPIDs of the named arguments */
    uint32_t cArgs;
    uint32_t cNamedArgs;
} DISPPARAMS;

/* Filled in when Invoke returns DISP_E_EXCEPTION; the caller then frees the three BSTRs. */
typedef struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    ULONG dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

/* These sizes need 8-byte pointers, so a 32-bit build stops here instead of exchanging structs
   with different offsets. EXCEPINFO reaches 64 through 4 bytes of padding after each of wReserved,
   dwHelpContext and scode. */
_Static_assert(sizeof(VARIANT) == 24, "VARIANT keeps its 64-bit layout");
_Static_assert(sizeof(DISPPARAMS) == 24, "DISPPARAMS keeps its 64-bit layout");
_Static_assert(sizeof(EXCEPINFO) == 64, "EXCEPINFO keeps its 64-bit layout");
_Static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY keeps its 64-bit layout");

/* Slots are found by position, so their order is part of the ABI and must not change. The other
   two tables start with the same three slots, which is why an IDispatch* cast to IUnknown* can
   still be queried and counted. */
typedef struct IUnknownVtbl {
    HRESULT (*QueryInterface)(IUnknown* This, const IID* riid, void** ppv);
    ULONG (*AddRef)(IUnknown* This);
    ULONG (*Release)(IUnknown* This);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

typedef struct IDispatchVtbl {
    HRESULT (*QueryInterface)(IDispatch* This, const IID* riid, void** ppv);
    ULONG (*AddRef)(IDispatch* This);
    ULONG (*Release)(IDispatch* This);
    HRESULT (*GetTypeInfoCount)(IDispatch* This, uint32_t* pctinfo);
    HRESULT (*GetTypeInfo)(IDispatch* This, uint32_t iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    /* rgszNames[0] is the member and further names are its parameters; rgDispId needs room for
       cNames results. */
    HRESULT (*GetIDsOfNames)(IDispatch* This, const IID* riid, LPOLESTR* rgszNames, uint32_t cNames, LCID lcid,
                             DISPID* rgDispId);
    HRESULT (*Invoke)(IDispatch* This, DISPID dispIdMember, const IID* riid, LCID lcid, uint16_t wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, uint32_t* puArgErr);
} IDispatchVtbl;
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

typedef struct IErrorInfoVtbl {
    HRESULT (*QueryInterface)(IErrorInfo* This, const IID* riid, void** ppv);
    ULONG (*AddRef)(IErrorInfo* This);
    ULONG (*Release)(IErrorInfo* This);
    HRESULT (*GetGUID)(IErrorInfo* This, GUID* pGUID);
    HRESULT (*GetSource)(IErrorInfo* This, BSTR* pBstrSource);
    HRESULT (*GetDescription)(IErrorInfo* This, BSTR* pBstrDescription);
    HRESULT (*GetHelpFile)(IErrorInfo* This, BSTR* pBstrHelpFile);
    HRESULT (*GetHelpContext)(IErrorInfo* This, ULONG* pdwHelpContext);
} IErrorInfoVtbl;
struct IErrorInfo {
    const IErrorInfoVtbl* lpVtbl;
};

/* BSTR: UTF-16 with a 4-byte byte-length prefix; free with SysFreeString. */
BSTR SysAllocString(const OLECHAR* psz);
/* cch counts UTF-16 units, and zeros among them are kept, while SysAllocString stops at the first
   zero. */
BSTR SysAllocStringLen(const OLECHAR* pch, uint32_t cch);
void SysFreeString(BSTR bstr);
uint32_t SysStringLen(BSTR bstr);

/* VARIANT */
void VariantInit(VARIANTARG* pvarg);
/* Reads vt to decide what to free, so a fresh VARIANT needs VariantInit first. */
HRESULT VariantClear(VARIANTARG* pvarg);
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, uint16_t wFlags, VARTYPE vt);

/* SAFEARRAY */
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, uint32_t nDim, int32_t* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, uint32_t nDim, int32_t* plUbound);
/* Locks the array until SafeArrayUnaccessData; each success needs its matching call, because a
   locked array cannot be destroyed. */
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

/* The thread's error info: what a failed member left behind. */
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

/* GUIDs and class activation through the registry */
HRESULT StringFromGUID2(const GUID* rguid, LPOLESTR lpsz, int cchMax);
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
/* On success *ppv holds a reference that the caller gives back with Release. */
HRESULT CoCreateInstance(const CLSID* rclsid, IUnknown* pUnkOuter, uint32_t dwClsContext, const IID* riid,
                         void** ppv);
void CoFreeUnusedLibraries(void);
void* CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(void* pv);

#endif /* __cplusplus */
#endif /* PIXMORA_OLE_CAPI_H */
