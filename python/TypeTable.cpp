/*
 * Turns a Python attribute name into the COM member it stands for, using type information read up
 * front or, without any, the object's own name lookup. forObject finds or builds the table, and
 * find then answers from a Python dict keyed by the exact spelling, falling back to resolve, which
 * works on the lowercased name. Members and attributes live in deques, whose elements stay put
 * while more are appended, so the maps and capsules can hold plain pointers to them. The code
 * calls the Python C API throughout, so callers must hold the GIL.
 */
#include "python/TypeTable.h"

#include <map>
#include <memory>

#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"

namespace pyx {
namespace {

// Folds A to Z only. The bytes of a multi-byte UTF-8 character are left alone, so names that
// differ in the case of an accented letter stay distinct.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

std::string guidKey(const GUID& g) {
    // The braced text of a GUID is 38 characters, which with the terminator fits in 40.
    OLECHAR text[40];
    StringFromGUID2(g, text, 40);
    return ole::toUtf8(std::u16string_view(text));
}

// The shared tables, by interface IID. Never freed: objects of every
// interface may be alive until the interpreter is gone.
std::map<std::string, TypeTable*>& sharedTables() {
    static auto* tables = new std::map<std::string, TypeTable*>();
    return *tables;
}

Shape shapeOf(const ole::FuncDesc& f) {
    Shape s;
    for (std::uint8_t k = 0; k < f.cArgs; ++k) {
        // A member described without its parameters: any of them may be
        // left out, none can be named, the object decides.
        ParamInfo info{"", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT, false};
        if (f.params) info = ParamInfo{ole::toUtf8(f.params[k].name), f.params[k].vt, f.params[k].flags};
        // An [in, out] parameter raises both counts, an [out] one only returnedCount, and one with
        // no direction flags only passedCount.
        if (info.passed()) ++s.passedCount;
        if (info.name.empty()) info.name = "argument " + std::to_string(k + 1);
        if (info.returned()) ++s.returnedCount;
        s.params.push_back(std::move(info));
    }
    s.hasResult = f.vtResult != VT_EMPTY;
    return s;
}

}  // namespace

TypeTable* TypeTable::forObject(IDispatch* disp, bool& owned) {
    owned = false;
    std::uint32_t count = 0;
    ole::ComPtr<ITypeInfo> info;
    // A failure at any of these calls is not an error for the caller: control falls through to the
    // untyped table at the end.
    if (SUCCEEDED(disp->GetTypeInfoCount(&count)) && count > 0 &&
        SUCCEEDED(disp->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) && info) {
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
            // The key is copied out before the attributes are released, because attr may not be
            // read after that.
            const std::string key = guidKey(attr->guid);
            info->ReleaseTypeAttr(attr);
            auto& tables = sharedTables();
            if (const auto it = tables.find(key); it != tables.end()) return it->second;
            auto table = std::unique_ptr<TypeTable>(new TypeTable());
            // load fails only when the dict cannot be created, so a Python exception is already
            // set. The table enters the shared map only once it is loaded.
            if (!table->load(info.get())) return nullptr;
            return tables[key] = table.release();
        }
    }
    // No type information: members are learnt by name as they are asked for.
    auto table = std::unique_ptr<TypeTable>(new TypeTable());
    table->cache_ = PyDict_New();
    if (!table->cache_) return nullptr;
    table->interfaceName_ = "IDispatch";
    owned = true;
    return table.release();
}

// The capsules in the dict have no destructor, so dropping it never touches the attributes they
// point to. cache_ is still null when creating the dict failed.
TypeTable::~TypeTable() { Py_XDECREF(cache_); }

bool TypeTable::load(ITypeInfo* info) {
    cache_ = PyDict_New();
    if (!cache_) return false;
    typed_ = true;
    ole::Bstr name;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, name.out(), nullptr, nullptr, nullptr)))
        interfaceName_ = name.utf8();
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) return true;
    const std::uint16_t funcs = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    std::map<DISPID, Member*> byId;
    for (std::uint16_t i = 0; i < funcs; ++i) {
        const ole::FuncDesc* f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f)) || !f || (f->flags & FUNCFLAG_FRESTRICTED)) continue;
        // The getter and setters of one property share a memid and so end up in one Member, each
        // filling its own slot.
        Member*& m = byId[f->memid];
        if (!m) {
            m = &members_.emplace_back();
            m->id = f->memid;
            m->name = ole::toUtf8(f->name);
            // emplace keeps the first entry, so of two members whose names differ only in ASCII
            // case, the earlier one answers for the name.
            byLowerName_.emplace(lowerAscii(m->name), m);
        }
        std::optional<Shape>& slot = f->invkind == INVOKE_FUNC           ? m->func
                                     : f->invkind == INVOKE_PROPERTYGET ? m->get
                                     : f->invkind == INVOKE_PROPERTYPUT ? m->put
                                                                        : m->putref;
        if (!slot) slot = shapeOf(*f);
    }
    return true;
}

Attribute* TypeTable::find(IDispatch* disp, PyObject* name) {
    if (PyObject* hit = PyDict_GetItemWithError(cache_, name))
        return static_cast<Attribute*>(PyCapsule_GetPointer(hit, nullptr));
    // A null hit means either a missing key or a failed lookup, and only the pending exception
    // tells them apart.
    if (PyErr_Occurred()) return nullptr;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(name, &size);
    if (!text) return nullptr;
    Attribute* attribute = resolve(disp, std::string(text, std::size_t(size)));
    if (!attribute) return nullptr;
    // The capsule only carries the pointer, since attributes_ owns the Attribute. The dict takes
    // its own reference, so ours is dropped after storing. Names that resolve to nothing are not
    // cached and go through resolve again next time.
    PyObject* capsule = PyCapsule_New(attribute, nullptr, nullptr);
    if (!capsule) return nullptr;
    const int stored = PyDict_SetItem(cache_, name, capsule);
    Py_DECREF(capsule);
    return stored == 0 ? attribute : nullptr;
}

Attribute* TypeTable::resolve(IDispatch* disp, const std::string& name) {
    const std::string lower = lowerAscii(name);
    // Spellings that differ only in case share one Attribute: after "Pixel", a lookup of "pixel"
    // misses the dict but is found here.
    if (const auto it = resolved_.find(lower); it != resolved_.end()) return it->second;
    Attribute* found = nullptr;
    if (typed_) {
        // A declared member goes first, so a real SetPixel hides the setter form of Pixel.
        if (const auto m = byLowerName_.find(lower); m != byLowerName_.end()) {
            found = &attributes_.emplace_back(Attribute{m->second, false});
        } else if (lower.size() > 3 && lower.compare(0, 3, "set") == 0) {
            // Set<Name> writes the indexed property <Name>.
            const auto p = byLowerName_.find(lower.substr(3));
            if (p != byLowerName_.end()) {
                const Shape* setter = p->second->setter();
                // The assigned value is itself a passed parameter, so a plain setter counts 1. A
                // put taking x, y and a value counts 3, and "setpixel" then resolves to Pixel.
                if (setter && setter->passedCount > 1) found = &attributes_.emplace_back(Attribute{p->second, true});
            }
        }
    } else {
        // The object is asked with the caller's spelling, not the lowercased one.
        std::u16string wide = ole::toUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        if (SUCCEEDED(disp->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
            Member& m = members_.emplace_back();
            m.id = id;
            m.name = name;
            m.typed = false;
            found = &attributes_.emplace_back(Attribute{&m, false});
        }
    }
    if (found) resolved_.emplace(lower, found);
    return found;
}

PyObject* TypeTable::names() const {
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    for (const Member& m : members_) {
        std::string entries[2] = {m.name, std::string()};
        // The same test as in resolve, so the Set names listed here are ones that find accepts.
        if (m.typed && m.setter() && m.setter()->passedCount > 1) entries[1] = "Set" + m.name;
        for (const std::string& e : entries) {
            if (e.empty()) continue;
            PyObject* s = PyUnicode_FromStringAndSize(e.data(), Py_ssize_t(e.size()));
            // PyList_Append takes its own reference, so s is released on both paths. It may be
            // null on the failing one.
            if (!s || PyList_Append(list, s) != 0) {
                Py_XDECREF(s);
                Py_DECREF(list);
                return nullptr;
            }
            Py_DECREF(s);
        }
    }
    return list;
}

}  // namespace pyx
