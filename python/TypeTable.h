// What the module knows of an interface's members, read once from the
// object's type information and shared by every object of that interface;
// and the attribute names already resolved against it.
#pragma once

#include <Python.h>

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ole/TypeInfo.h"

namespace pyx {

struct ParamInfo {
    std::string name;  // as declared
    VARTYPE vt = VT_EMPTY;
    std::uint16_t flags = 0;
    bool named = true;  // false: known only by position ("argument N")

    // [out]-only parameters are not passed by the caller: their values come back.
    bool passed() const noexcept { return (flags & PARAMFLAG_FIN) || !(flags & PARAMFLAG_FOUT); }
    bool returned() const noexcept { return flags & PARAMFLAG_FOUT; }
    bool optional() const noexcept { return flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT); }
};

// One way of calling a member: as a method, a getter or a setter.
struct Shape {
    std::vector<ParamInfo> params;  // declared order, the retval excluded
    bool hasResult = false;
    std::size_t passedCount = 0;    // parameters the caller gives
    std::size_t returnedCount = 0;  // [out] parameters that come back
};

struct Member {
    DISPID id = DISPID_UNKNOWN;
    std::string name;  // as declared (or as first asked for, untyped)
    std::optional<Shape> func, get, put, putref;
    bool typed = true;

    // Read as an attribute value: a getter without arguments.
    bool readsAsValue() const noexcept { return get && get->passedCount == 0 && !func; }
    // The setter an indexed write goes through.
    const Shape* setter() const noexcept { return put ? &*put : putref ? &*putref : nullptr; }
};

// What an attribute name stands for.
struct Attribute {
    Member* member;
    bool indexedSetter;  // "SetPixel" for the indexed property Pixel
};

class TypeTable {
public:
    // The shared table of the object's interface (built on first use), or a
    // table of the object's own when it offers no type information. Null
    // with a Python exception set on failure; owned says whether the caller
    // must delete it.
    static TypeTable* forObject(IDispatch* disp, bool& owned);
    ~TypeTable();

    // The attribute name resolved against the members: null (no exception)
    // when it names none.
    Attribute* find(IDispatch* disp, PyObject* name);
    const std::string& interfaceName() const noexcept { return interfaceName_; }
    bool typed() const noexcept { return typed_; }
    // Member names for dir(): each member, and Set<Name> for indexed setters.
    PyObject* names() const;

private:
    TypeTable() = default;
    bool load(ITypeInfo* info);
    Attribute* resolve(IDispatch* disp, const std::string& name);

    bool typed_ = false;
    std::string interfaceName_;
    std::deque<Member> members_;
    std::deque<Attribute> attributes_;
    std::unordered_map<std::string, Member*> byLowerName_;
    std::unordered_map<std::string, Attribute*> resolved_;  // lower name -> attribute
    PyObject* cache_ = nullptr;  // dict: attribute name as written -> capsule of Attribute*
};

}  // namespace pyx
