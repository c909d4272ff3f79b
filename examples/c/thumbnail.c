/* A thumbnail maker in C, late bound: the Image object is created by its
 * ProgID and every member is reached by name through IDispatch.
 *
 *   cc thumbnail.c $(pkg-config --cflags --libs pixmora) -o thumbnail
 *   ./thumbnail photo.jpg thumb.jpg 160
 *
 * Loads a JPEG, scales it so that its longer side is SIZE pixels (160 when
 * not given) and saves it as a JPEG of quality 85. The library must be
 * registered (pixmora register). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <platform/ole/CApi.h>

/* UTF-8 text as a new BSTR (UTF-16); a malformed byte becomes U+FFFD. */
static BSTR bstrFromUtf8(const char* text) {
    const unsigned char* p = (const unsigned char*)text;
    size_t n = strlen(text), used = 0;
    OLECHAR* wide = malloc((n + 1) * sizeof(OLECHAR)); /* never more units than bytes */
    BSTR b;
    if (!wide) return NULL;
    while (*p) {
        uint32_t c = *p++, extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0, k;
        if (c >= 0x80 && (c < 0xC2 || c > 0xF4)) {
            wide[used++] = 0xFFFD;
            continue;
        }
        static const uint32_t shortest[] = {0, 0x80, 0x800, 0x10000};
        if (extra) c &= 0x3F >> extra;
        for (k = 0; k < extra && (*p & 0xC0) == 0x80; ++k) c = (c << 6) | (*p++ & 0x3F);
        if (k < extra || c < shortest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            wide[used++] = 0xFFFD;
        } else if (c >= 0x10000) {
            wide[used++] = (OLECHAR)(0xD800 + ((c - 0x10000) >> 10));
            wide[used++] = (OLECHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide[used++] = (OLECHAR)c;
        }
    }
    b = SysAllocStringLen(wide, (uint32_t)used);
    free(wide);
    return b;
}

/* A BSTR written out as UTF-8. */
static void printBstr(FILE* f, BSTR b) {
    uint32_t i, n = SysStringLen(b);
    for (i = 0; i < n; ++i) {
        uint32_t c = b[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && b[i + 1] >= 0xDC00 && b[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (b[++i] - 0xDC00);
        if (c < 0x80) {
            fputc((int)c, f);
        } else if (c < 0x800) {
            fputc((int)(0xC0 | (c >> 6)), f);
            fputc((int)(0x80 | (c & 0x3F)), f);
        } else if (c < 0x10000) {
            fputc((int)(0xE0 | (c >> 12)), f);
            fputc((int)(0x80 | ((c >> 6) & 0x3F)), f);
            fputc((int)(0x80 | (c & 0x3F)), f);
        } else {
            fputc((int)(0xF0 | (c >> 18)), f);
            fputc((int)(0x80 | ((c >> 12) & 0x3F)), f);
            fputc((int)(0x80 | ((c >> 6) & 0x3F)), f);
            fputc((int)(0x80 | (c & 0x3F)), f);
        }
    }
}

/* Calls the member named `name`; args are in the caller's order (reversed
 * here, as Invoke wants them). On failure prints what the object said. */
static HRESULT call(IDispatch* obj, const char* name, uint16_t flags, VARIANT* args, uint32_t count,
                    VARIANT* result) {
    VARIANT reversed[8];
    DISPID id, putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed, NULL, count, 0};
    EXCEPINFO failure;
    uint32_t argErr = 0, i;
    BSTR wide = bstrFromUtf8(name);
    HRESULT hr;

    hr = obj->lpVtbl->GetIDsOfNames(obj, &IID_NULL, &wide, 1, LOCALE_USER_DEFAULT, &id);
    SysFreeString(wide);
    if (FAILED(hr)) {
        fprintf(stderr, "thumbnail: the object has no member %s\n", name);
        return hr;
    }
    for (i = 0; i < count; ++i) reversed[i] = args[count - 1 - i];
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    memset(&failure, 0, sizeof failure);
    if (result) VariantInit(result);
    hr = obj->lpVtbl->Invoke(obj, id, &IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &failure, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        fprintf(stderr, "thumbnail: %s failed: ", name);
        printBstr(stderr, failure.bstrDescription);
        fprintf(stderr, " (");
        printBstr(stderr, failure.bstrSource);
        fprintf(stderr, ", 0x%08X)\n", (unsigned)failure.scode);
        SysFreeString(failure.bstrSource);
        SysFreeString(failure.bstrDescription);
        SysFreeString(failure.bstrHelpFile);
    } else if (FAILED(hr)) {
        fprintf(stderr, "thumbnail: %s failed: 0x%08X\n", name, (unsigned)hr);
    }
    return hr;
}

static VARIANT longArg(int32_t v) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = v;
    return a;
}

static int32_t getLong(IDispatch* obj, const char* name) {
    VARIANT r;
    if (FAILED(call(obj, name, DISPATCH_PROPERTYGET, NULL, 0, &r)) || r.vt != VT_I4) return -1;
    return r.lVal;
}

int main(int argc, char** argv) {
    IDispatch* img = NULL;
    CLSID clsid;
    VARIANT args[2];
    int32_t size = argc > 3 ? atoi(argv[3]) : 160, width, height;
    int status = 1;
    HRESULT hr;

    if (argc < 3 || size <= 0) {
        fprintf(stderr, "usage: thumbnail INPUT.jpg OUTPUT.jpg [SIZE]\n");
        return 2;
    }
    hr = CLSIDFromProgID(u"Pixmora.Image", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IDispatch, (void**)&img);
    if (FAILED(hr)) {
        fprintf(stderr, "thumbnail: cannot create Pixmora.Image (0x%08X); is the library registered?\n",
                (unsigned)hr);
        return 1;
    }

    VariantInit(&args[0]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = bstrFromUtf8(argv[1]);
    if (FAILED(call(img, "LoadJpg", DISPATCH_METHOD, args, 1, NULL))) goto done;
    width = getLong(img, "Width");
    height = getLong(img, "Height");
    if (width <= 0 || height <= 0) goto done;

    /* The longer side becomes SIZE; Resize keeps the proportions of the other. */
    if (width >= height) {
        args[1] = longArg(size);
        if (FAILED(call(img, "Resize", DISPATCH_METHOD, &args[1], 1, NULL))) goto done;
    } else {
        VARIANT wh[2];
        wh[0] = longArg((int32_t)((int64_t)width * size / height > 0 ? (int64_t)width * size / height : 1));
        wh[1] = longArg(size);
        if (FAILED(call(img, "Resize", DISPATCH_METHOD, wh, 2, NULL))) goto done;
    }

    VariantClear(&args[0]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = bstrFromUtf8(argv[2]);
    args[1] = longArg(85);
    if (FAILED(call(img, "SaveJpg", DISPATCH_METHOD, args, 2, NULL))) goto done;
    printf("%s %dx%d -> %s %dx%d\n", argv[1], width, height, argv[2], getLong(img, "Width"),
           getLong(img, "Height"));
    status = 0;

done:
    VariantClear(&args[0]);
    img->lpVtbl->Release(img);
    return status;
}
