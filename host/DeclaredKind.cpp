/*
 * Scans the function entries of an object's type information for a DISPID; a failure before the
 * scan gives Unknown.
 */
#include "host/DeclaredKind.h"

#include "platform/ole/ComPtr.h"
#include "platform/ole/TypeInfo.h"

namespace host {

MemberKind declaredKind(IDispatch* disp, DISPID id) {
    std::uint32_t count = 0;
    if (!disp || FAILED(disp->GetTypeInfoCount(&count)) || count == 0) return MemberKind::Unknown;
    ole::ComPtr<ITypeInfo> info;
    if (FAILED(disp->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info) return MemberKind::Unknown;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) return MemberKind::Unknown;
    // Copied out because attr must not be read after ReleaseTypeAttr.
    const std::uint16_t funcs = attr->cFuncs;
    info->ReleaseTypeAttr(attr);

    bool listed = false;
    for (std::uint16_t i = 0; i < funcs; ++i) {
        const ole::FuncDesc* f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f)) || !f || f->memid != id) continue;
        if (f->invkind == INVOKE_PROPERTYGET && f->cArgs == 0) return MemberKind::Property;
        // The scan goes on, since a put and a get share one DISPID: put first, then a get without
        // arguments, still gives Property.
        listed = true;
    }
    return listed ? MemberKind::Callable : MemberKind::Unknown;
}

}  // namespace host
