// RAII owner of one VARIANT, and the standard variant-to-string conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ole/Api.h"
#include "platform/ole/Error.h"
#include "platform/ole/Export.h"

namespace ole {

class PIX_EXPORT Variant {
public:
    Variant() noexcept;  // VT_EMPTY
    // Deep copy (VariantCopy); throws ole::Error when the source cannot be copied.
    explicit Variant(const VARIANT& v);
    Variant(std::int32_t v) noexcept;       // VT_I4
    Variant(std::int64_t v) noexcept;       // VT_I8
    Variant(double v) noexcept;             // VT_R8
    Variant(bool v) noexcept;               // VT_BOOL
    Variant(const char* utf8);              // VT_BSTR
    Variant(std::string_view utf8);         // VT_BSTR
    Variant(const std::string& utf8);       // VT_BSTR
    Variant(IDispatch* p) noexcept;         // VT_DISPATCH, adds a reference
    Variant(IUnknown* p) noexcept;          // VT_UNKNOWN, adds a reference
    // VT_ARRAY | the array's element type; the array becomes the variant's own.
    explicit Variant(SAFEARRAY* adopted) noexcept;

    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant();

    // Takes over the contents of v and leaves v empty (VT_EMPTY).
    static Variant adopt(VARIANT& v) noexcept;
    // VT_ERROR with DISP_E_PARAMNOTFOUND: how an omitted optional argument looks.
    static Variant missing() noexcept;

    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }
    const VARIANT& operator*() const noexcept { return v_; }
    VARTYPE vt() const noexcept { return v_.vt; }

    // Moves the contents into dest, which is overwritten without being cleared
    // (it is an [out] slot); this variant is left empty.
    void detach(VARIANT* dest) noexcept;
    void clear() noexcept;

    // VariantChangeType into a new variant; throws ole::Error with the
    // "Could not convert variant of type (%s) into type (%s)" message (or the
    // overflow message) on failure.
    Variant changedTo(VARTYPE vt) const;

private:
    VARIANT v_;
};

// The standard conversion of a variant to text (UTF-8): numbers become their
// decimal text, booleans "True"/"False", Empty "". Arrays, Null and objects
// without a value property throw ole::Error("Could not convert variant of type
// (X) into type (OleStr)").
PIX_EXPORT std::string variantToString(const VARIANT& v);

// The conversion failure message for a VariantChangeType result (type names
// inserted; "Arithmetic overflow" style text for DISP_E_OVERFLOW).
PIX_EXPORT std::string conversionMessage(VARTYPE from, VARTYPE to, HRESULT hr);

}  // namespace ole
