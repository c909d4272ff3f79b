#!/usr/bin/env python3
"""Type library generator.

Reads the MIDL subset the server is written in (one library block with dual
interfaces and coclasses) and writes four C++ files into an output folder:

  <Lib>.h            IIDs, CLSIDs, the LIBID and one abstract struct per interface
  <Lib>Impl.h        one CRTP template per interface turning ABI calls into typed bodies
  <Lib>TypeInfo.h    declarations of the type-information tables
  <Lib>TypeInfo.cpp  the tables and one call adapter per member for the standard dispatch

Usage: tlbgen.py FILE.idl OUTPUT_DIR
Standard library only. Files are rewritten only when their text changes.
"""

import os
import re
import sys

MAX_PARAMS = 16
FIRST_MEMBER_SLOT = 7  # IUnknown (3) + IDispatch (4)

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq
""".split())

# Names that system headers define as macros (X11: None, Status, Bool ...): a
# parameter of that name would not survive such a header included first.
MACRO_NAMES = {"None", "Status", "Bool", "True", "False", "Success", "Always", "Complex", "Convex"}

# Base types: IDL name -> (VARTYPE name, ABI C++ type, body result type, VARIANT field)
BASE_TYPES = {
    "long": ("VT_I4", "std::int32_t", "std::int32_t", "lVal"),
    "unsigned long": ("VT_UI4", "std::uint32_t", "std::uint32_t", "ulVal"),
    "short": ("VT_I2", "std::int16_t", "std::int16_t", "iVal"),
    "unsigned short": ("VT_UI2", "std::uint16_t", "std::uint16_t", "uiVal"),
    "single": ("VT_R4", "float", "float", "fltVal"),
    "float": ("VT_R4", "float", "float", "fltVal"),
    "double": ("VT_R8", "double", "double", "dblVal"),
    "char": ("VT_I1", "signed char", "signed char", "cVal"),
    "unsigned char": ("VT_UI1", "std::uint8_t", "std::uint8_t", "bVal"),
    "CURRENCY": ("VT_CY", "CY", "CY", "cyVal"),
    "BSTR": ("VT_BSTR", "BSTR", "std::string", "bstrVal"),
    "VARIANT_BOOL": ("VT_BOOL", "VARIANT_BOOL", "bool", "boolVal"),
    "VARIANT": ("VT_VARIANT", "VARIANT", "ole::Variant", None),
}
INTEGER_TYPES = {"long", "unsigned long", "short", "unsigned short", "char", "unsigned char"}
REAL_TYPES = {"single", "float", "double"}

INTERFACE_ATTRS = {"uuid", "version", "helpstring", "dual", "oleautomation", "hidden", "nonextensible",
                   "object"}
METHOD_ATTRS = {"id", "propget", "propput", "propputref", "helpstring", "hidden", "restricted"}
PARAM_ATTRS = {"in", "out", "retval", "optional", "defaultvalue"}
LIBRARY_ATTRS = {"uuid", "version", "helpstring", "lcid"}
COCLASS_ATTRS = {"uuid", "version", "helpstring", "noncreatable", "hidden"}


class IdlError(Exception):
    pass


# --------------------------------------------------------------------------- lexer

TOKEN_RE = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<uuid>[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})
  | (?P<number>-?(?:0[xX][0-9A-Fa-f]+|\d+(?:\.\d+)?(?:[eE][-+]?\d+)?))
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[\[\](){};,:*=])
""", re.VERBOSE | re.DOTALL)


class Token:
    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return f"{self.kind}:{self.text}@{self.line}"


def tokenize(text):
    tokens, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise IdlError(f"line {line}: unexpected character {text[pos]!r}")
        kind = m.lastgroup
        if kind not in ("ws", "comment"):
            tokens.append(Token(kind, m.group(), line))
        line += m.group().count("\n")
        pos = m.end()
    tokens.append(Token("eof", "", line))
    return tokens


def unquote(s):
    body = s[1:-1]
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            out.append(escapes.get(body[i + 1], body[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


# --------------------------------------------------------------------------- model

class Guid:
    def __init__(self, text):
        t = text.strip("{}")
        parts = t.split("-")
        self.text = t.upper()
        self.d1 = int(parts[0], 16)
        self.d2 = int(parts[1], 16)
        self.d3 = int(parts[2], 16)
        rest = parts[3] + parts[4]
        self.d4 = [int(rest[i:i + 2], 16) for i in range(0, 16, 2)]

    def initializer(self):
        return "0x%08X, 0x%04X, 0x%04X, %s" % (self.d1, self.d2, self.d3,
                                                ", ".join("0x%02X" % b for b in self.d4))


class TypeRef:
    """A parameter type: base name plus pointer depth."""

    def __init__(self, base, pointers, interface=None):
        self.base, self.pointers, self.interface = base, pointers, interface

    @property
    def is_interface(self):
        return self.base in ("IDispatch", "IUnknown") or self.interface is not None

    def abi(self):
        if self.is_interface:
            return self.base + "*" * self.pointers
        return BASE_TYPES[self.base][1] + "*" * self.pointers

    def value_vt(self):
        """VARTYPE of the value (one pointer level removed for interfaces)."""
        if self.base == "IUnknown":
            return "VT_UNKNOWN"
        if self.is_interface:
            return "VT_DISPATCH"
        return BASE_TYPES[self.base][0]

    def value_depth(self):
        """Pointer depth beyond the value itself."""
        return self.pointers - 1 if self.is_interface else self.pointers


class Param:
    def __init__(self, name, type_, attrs, line):
        self.name, self.type, self.attrs, self.line = name, type_, attrs, line
        self.is_in = "in" in attrs or ("out" not in attrs)
        self.is_out = "out" in attrs
        self.retval = "retval" in attrs
        self.optional = "optional" in attrs
        self.default = attrs.get("defaultvalue")
        self.has_default = "defaultvalue" in attrs


class Member:
    def __init__(self, name, kind, dispid, params, attrs, line):
        self.name, self.kind, self.dispid, self.params = name, kind, dispid, params
        self.help = attrs.get("helpstring")
        self.hidden = "hidden" in attrs
        self.restricted = "restricted" in attrs
        self.line = line

    @property
    def args(self):
        return [p for p in self.params if not p.retval]

    @property
    def retval(self):
        rv = [p for p in self.params if p.retval]
        return rv[0] if rv else None


class Interface:
    def __init__(self, name, base, attrs, members, line):
        self.name, self.base, self.members, self.line = name, base, members, line
        self.uuid = Guid(attrs["uuid"])
        self.version = attrs.get("version", "0.0")
        self.help = attrs.get("helpstring")
        self.dual = "dual" in attrs
        self.oleautomation = "oleautomation" in attrs
        self.hidden = "hidden" in attrs
        self.nonextensible = "nonextensible" in attrs
        self.coclass = None


class Coclass:
    def __init__(self, name, attrs, default, line):
        self.name, self.default, self.line = name, default, line
        self.uuid = Guid(attrs["uuid"])
        self.version = attrs.get("version", "0.0")
        self.help = attrs.get("helpstring")
        self.noncreatable = "noncreatable" in attrs


class Library:
    def __init__(self, name, attrs):
        self.name = name
        self.uuid = Guid(attrs["uuid"])
        self.version = attrs.get("version", "0.0")
        self.help = attrs.get("helpstring")
        self.lcid = int(attrs.get("lcid", "0"), 0)
        self.interfaces = []
        self.coclasses = []
        self.forward = set()


# --------------------------------------------------------------------------- parser

class Parser:
    def __init__(self, text):
        self.toks = tokenize(text)
        self.i = 0

    def peek(self, k=0):
        return self.toks[self.i + k]

    def next(self):
        t = self.toks[self.i]
        self.i += 1
        return t

    def fail(self, msg, tok=None):
        tok = tok or self.peek()
        raise IdlError(f"line {tok.line}: {msg}")

    def expect(self, text):
        t = self.next()
        if t.text != text:
            self.fail(f"expected {text!r}, found {t.text or 'end of file'!r}", t)
        return t

    def ident(self):
        t = self.next()
        if t.kind != "ident":
            self.fail(f"expected a name, found {t.text or 'end of file'!r}", t)
        return t.text

    def accept(self, text):
        if self.peek().text == text:
            self.i += 1
            return True
        return False

    def attributes(self, allowed):
        """[name, name(value), ...] -> dict name -> value (None for flags)."""
        attrs = {}
        if not self.accept("["):
            return attrs
        while True:
            tok = self.peek()
            name = self.ident()
            if name not in allowed:
                self.fail(f"attribute {name!r} is not supported here", tok)
            value = None
            if self.accept("("):
                v = self.next()
                if v.kind == "string":
                    value = ("string", unquote(v.text))
                elif v.kind in ("number", "uuid", "ident"):
                    value = v.text
                else:
                    self.fail(f"bad value for attribute {name!r}", v)
                self.expect(")")
            if name in attrs:
                self.fail(f"attribute {name!r} given twice", tok)
            attrs[name] = value
            if self.accept("]"):
                return attrs
            self.expect(",")

    def parse(self):
        while self.peek().text == "import":
            self.next()
            if self.next().kind != "string":
                self.fail("import needs a file name")
            self.expect(";")
        attrs = self.attributes(LIBRARY_ATTRS)
        self.expect("library")
        name = self.ident()
        lib = Library(name, self._plain(attrs, "library"))
        self.expect("{")
        while not self.accept("}"):
            self.library_item(lib)
        self.accept(";")
        if self.peek().kind != "eof":
            self.fail("text after the library block")
        resolve(lib)
        return lib

    def _plain(self, attrs, what):
        """Attribute values as plain strings; uuid is required."""
        out = {}
        for k, v in attrs.items():
            out[k] = v[1] if isinstance(v, tuple) else v
        if "uuid" not in out:
            self.fail(f"{what} without uuid")
        return out

    def library_item(self, lib):
        if self.peek().text == "importlib":
            self.next()
            self.expect("(")
            if self.next().kind != "string":
                self.fail("importlib needs a file name")
            self.expect(")")
            self.expect(";")
            return
        start = self.peek()
        if start.text == "interface" and self.peek(2).text == ";":
            self.next()
            lib.forward.add(self.ident())
            self.expect(";")
            return
        attrs = self.attributes(INTERFACE_ATTRS | COCLASS_ATTRS)
        kw = self.next()
        if kw.text == "interface":
            bad = set(attrs) - INTERFACE_ATTRS
            if bad:
                self.fail(f"attribute {sorted(bad)[0]!r} is not supported on an interface", start)
            lib.interfaces.append(self.interface(self._plain(attrs, "interface"), kw.line))
        elif kw.text == "coclass":
            bad = set(attrs) - COCLASS_ATTRS
            if bad:
                self.fail(f"attribute {sorted(bad)[0]!r} is not supported on a coclass", start)
            lib.coclasses.append(self.coclass(self._plain(attrs, "coclass"), kw.line))
        else:
            self.fail(f"expected interface or coclass, found {kw.text!r}", kw)

    def interface(self, attrs, line):
        name = self.ident()
        self.expect(":")
        base = self.ident()
        if base != "IDispatch":
            self.fail(f"interface {name} must derive from IDispatch")
        self.expect("{")
        members = []
        while not self.accept("}"):
            members.append(self.method())
        self.accept(";")
        return Interface(name, base, attrs, members, line)

    def method(self):
        start = self.peek()
        raw = self.attributes(METHOD_ATTRS)
        attrs = {k: (v[1] if isinstance(v, tuple) else v) for k, v in raw.items()}
        if "id" not in attrs:
            self.fail("member without id", start)
        kinds = [k for k in ("propget", "propput", "propputref") if k in attrs]
        if len(kinds) > 1:
            self.fail("a member is one of propget, propput and propputref", start)
        kind = kinds[0] if kinds else "func"
        if self.ident() != "HRESULT":
            self.fail("members return HRESULT", start)
        name = self.ident()
        self.expect("(")
        params = []
        if self.peek().text == "void" and self.peek(1).text == ")":
            self.next()
        while not self.accept(")"):
            if params:
                self.expect(",")
            params.append(self.param())
        self.expect(";")
        try:
            dispid = int(attrs["id"], 0)
        except (TypeError, ValueError):
            self.fail(f"bad id for {name}", start)
        if dispid >= 0x80000000:
            dispid -= 0x100000000
        return Member(name, kind, dispid, params, attrs, start.line)

    def param(self):
        start = self.peek()
        attrs = self.attributes(PARAM_ATTRS)
        words = [self.ident()]
        if words[0] == "unsigned":
            words.append(self.ident())
        base = " ".join(words)
        pointers = 0
        while self.accept("*"):
            pointers += 1
        name = self.ident()
        return Param(name, TypeRef(base, pointers), attrs, start.line)

    def coclass(self, attrs, line):
        name = self.ident()
        self.expect("{")
        default = None
        first = None
        while not self.accept("}"):
            a = self.attributes({"default", "source"})
            self.expect("interface")
            iname = self.ident()
            self.expect(";")
            if "source" in a:
                continue
            first = first or iname
            if "default" in a:
                default = iname
        self.accept(";")
        default = default or first
        if not default:
            self.fail(f"coclass {name} implements no interface")
        return Coclass(name, attrs, default, line)


def resolve(lib):
    """Checks names and types across the library."""
    names = {i.name: i for i in lib.interfaces}
    if len(names) != len(lib.interfaces):
        raise IdlError("an interface is defined twice")
    for f in lib.forward:
        if f not in names:
            raise IdlError(f"interface {f} is declared but never defined")
    for itf in lib.interfaces:
        check_interface(itf, names)
    for co in lib.coclasses:
        if co.default not in names:
            raise IdlError(f"line {co.line}: coclass {co.name} names unknown interface {co.default}")
        target = names[co.default]
        if target.coclass is None:
            target.coclass = co


def check_interface(itf, names):
    seen = {}
    for m in itf.members:
        key = (m.dispid, m.kind)
        if key in seen:
            raise IdlError(f"line {m.line}: {itf.name}.{m.name}: id {m.dispid} is used twice for the same kind")
        seen[key] = m
        same_id = [o for o in itf.members if o.dispid == m.dispid and o.name != m.name]
        if same_id:
            raise IdlError(f"line {m.line}: {itf.name}: {m.name} and {same_id[0].name} share id {m.dispid}")
        if len(m.params) > MAX_PARAMS:
            raise IdlError(f"line {m.line}: {m.name} has more than {MAX_PARAMS} parameters")
        for p in m.params:
            check_param(itf, m, p, names)
        rvs = [p for p in m.params if p.retval]
        if len(rvs) > 1 or (rvs and m.params[-1] is not rvs[0]):
            raise IdlError(f"line {m.line}: {m.name}: the retval parameter must be the last one")
        if m.kind == "propget" and not rvs:
            raise IdlError(f"line {m.line}: property getter {m.name} needs an [out, retval] parameter")
        if m.kind in ("propput", "propputref") and (rvs or not m.args):
            raise IdlError(f"line {m.line}: property setter {m.name} takes its value as the last [in] parameter")
        optional_seen = False
        for p in m.args:
            if p.optional or p.has_default:
                optional_seen = True
            elif optional_seen and not (m.kind != "func" and p is m.args[-1]):
                raise IdlError(f"line {p.line}: {m.name}: required parameter {p.name} follows an optional one")


def check_param(itf, m, p, names):
    t = p.type
    where = f"line {p.line}: {itf.name}.{m.name}({p.name})"
    if t.base in names:
        t.interface = names[t.base]
    elif t.base not in BASE_TYPES and t.base not in ("IDispatch", "IUnknown"):
        raise IdlError(f"{where}: unknown type {t.base}")
    depth = t.value_depth()
    if t.is_interface and t.pointers == 0:
        raise IdlError(f"{where}: interfaces are passed by pointer")
    if p.retval:
        if not p.is_out or depth != 1:
            raise IdlError(f"{where}: a retval parameter is [out, retval] T*")
    elif p.is_out:
        if not (t.base == "VARIANT" and depth == 1):
            raise IdlError(f"{where}: only VARIANT* may be an [out] parameter besides the retval")
    else:
        if depth == 1 and t.base != "VARIANT":
            raise IdlError(f"{where}: only VARIANT may be passed by reference")
        if depth > 1:
            raise IdlError(f"{where}: too many pointer levels")
    if p.has_default:
        if p.retval or p.is_out:
            raise IdlError(f"{where}: a default needs an [in] parameter")
        if t.is_interface or depth:
            raise IdlError(f"{where}: a default needs a value type")
        p.default_value = parse_default(where, t.base, p.default)
    if p.optional and not p.has_default and not (t.base == "VARIANT" and depth == 0):
        raise IdlError(f"{where}: an optional {t.base} needs a defaultvalue")


def parse_default(where, base, raw):
    """-> (vartype, integer, real, text) for the table."""
    if isinstance(raw, tuple):
        if base not in ("BSTR", "VARIANT"):
            raise IdlError(f"{where}: text default for a {base}")
        return ("VT_BSTR", 0, 0.0, raw[1])
    if raw is None:
        raise IdlError(f"{where}: defaultvalue needs a value")
    try:
        number = int(raw, 0)
        is_int = True
    except ValueError:
        try:
            number = float(raw)
            is_int = False
        except ValueError:
            raise IdlError(f"{where}: bad default {raw}")
    if base == "BSTR":
        raise IdlError(f"{where}: number default for a BSTR")
    if base == "VARIANT":
        return ("VT_I4", number, 0.0, None) if is_int else ("VT_R8", 0, number, None)
    vt = BASE_TYPES[base][0]
    if base in REAL_TYPES:
        return (vt, 0, float(number), None)
    if base == "CURRENCY":
        return (vt, int(round(number * 10000)), 0.0, None)
    if not is_int:
        raise IdlError(f"{where}: a {base} default must be an integer")
    return (vt, number, 0.0, None)


# --------------------------------------------------------------------------- naming

def lower_first(name):
    return name[:1].lower() + name[1:]


def safe(name):
    return name + "_" if name in CPP_KEYWORDS or name in MACRO_NAMES else name


def abi_name(m):
    return {"func": m.name, "propget": "get_" + m.name, "propput": "put_" + m.name,
            "propputref": "putref_" + m.name}[m.kind]


def body_name(m):
    name = m.name
    internal = name.startswith("__")
    if internal:
        name = "Internal" + name[2:]
    if m.kind == "propget":
        return "get" + name
    if m.kind == "propput":
        return "set" + name
    if m.kind == "propputref":
        return "setRef" + name
    return safe(lower_first(name))


def cpp_string(text, prefix="u"):
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        if ch in "\\\"":
            out.append("\\" + ch)
        elif ord(ch) < 0x20:
            out.append("\\%03o" % ord(ch))
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        else:
            out.append(ch)
    return prefix + '"' + "".join(out) + '"'


def version_parts(v):
    parts = str(v).split(".")
    return int(parts[0]), int(parts[1]) if len(parts) > 1 else 0


def prog_id(lib, itf):
    co = itf.coclass
    return f"{lib.name}.{co.name}" if co else f"{lib.name}.{itf.name[1:] if itf.name.startswith('I') else itf.name}"


def ns(lib):
    return lib.name.lower() + "_tlb"


HEADER = "// Generated by server/tlbgen.py from {src}. Do not edit: change the IDL instead.\n"


# --------------------------------------------------------------------------- <Lib>.h

def gen_interface_header(lib, src):
    o = [HEADER.format(src=src), "#pragma once\n\n#include <cstdint>\n\n",
         '#include "platform/ole/ComPtr.h"\n#include "platform/ole/Interfaces.h"\n\n']
    o.append(f"PIX_DEFINE_IID(LIBID_{lib.name}, {lib.uuid.initializer()});\n")
    for itf in lib.interfaces:
        o.append(f"PIX_DEFINE_IID(IID_{itf.name}, {itf.uuid.initializer()});\n")
    for co in lib.coclasses:
        o.append(f"PIX_DEFINE_IID(CLSID_{co.name}, {co.uuid.initializer()});\n")
    o.append("\n")
    for itf in lib.interfaces:
        o.append(f"struct {itf.name};\n")
    for itf in lib.interfaces:
        o.append("\n")
        if itf.help:
            o.append(f"// {itf.help}\n")
        o.append(f"struct {itf.name} : IDispatch {{\n")
        for m in itf.members:
            params = ", ".join(f"{p.type.abi()} {safe(p.name)}" for p in m.params)
            o.append(f"    virtual HRESULT {abi_name(m)}({params}) = 0;\n")
        o.append("};\n")
    o.append("\nnamespace ole {\n")
    for itf in lib.interfaces:
        o.append(f"template <>\nstruct InterfaceId<{itf.name}> {{\n"
                 f"    static constexpr const IID& value = IID_{itf.name};\n}};\n")
    o.append("}  // namespace ole\n")
    return "".join(o)


# --------------------------------------------------------------------------- <Lib>Impl.h

def body_arg_type(p):
    t = p.type
    if t.is_interface:
        return t.base + "*"
    if t.base == "VARIANT" and t.pointers == 1:
        return "VARIANT&"
    if t.base == "VARIANT":
        return "const VARIANT&"
    if t.base == "BSTR":
        return "const std::string&"
    if t.base == "VARIANT_BOOL":
        return "bool"
    return BASE_TYPES[t.base][1]


def body_result_type(p):
    if p is None:
        return "void"
    t = p.type
    if t.is_interface:
        return f"ole::ComPtr<{t.base}>"
    return BASE_TYPES[t.base][2]


# Members that write the file their FileName names; every other FileName is read.
WRITING_MEMBERS = ("Save", "StartCapture", "CopyExifTo")
# Members for which a file that cannot be opened is no failure (the GDI object's
# CreateFromFile leaves the empty image): they get the name as it is and refuse
# a NUL inside it themselves.
QUIET_READERS = ("CreateFromFile",)


def body_arg_expr(p, m=None):
    n, t = safe(p.name), p.type
    if t.is_interface:
        return n
    if t.base == "VARIANT" and t.pointers == 1:
        return "*" + n
    if t.base == "BSTR" and p.name.endswith("FileName") and m is not None and m.name not in QUIET_READERS:
        writing = p.name.startswith("Dst") or m.name.startswith(WRITING_MEMBERS)
        return f"ole::fileNameOf({n}, {'true' if writing else 'false'})"
    if t.base == "BSTR":
        return f"ole::toUtf8({n})"
    if t.base == "VARIANT_BOOL":
        return f"{n} != VARIANT_FALSE"
    return n


def gen_impl_method(lib, itf, m):
    o = []
    params = ", ".join(f"{p.type.abi()} {safe(p.name)}" for p in m.params)
    o.append(f"    HRESULT {abi_name(m)}({params}) override {{\n")
    pointers = [p for p in m.params if p.retval or p.type.pointers == 1 and p.type.base == "VARIANT"]
    for p in pointers:
        o.append(f"        if (!{safe(p.name)}) return E_POINTER;\n")
    rv = m.retval
    if rv is not None:
        n, t = safe(rv.name), rv.type
        if t.base == "VARIANT":
            o.append(f"        VariantInit({n});\n")
        elif t.is_interface or t.base == "BSTR":
            o.append(f"        *{n} = nullptr;\n")
        else:
            o.append(f"        *{n} = {{}};\n")
    o.append(f"        return ole::guard(IID_{itf.name}, progId(), [&] {{\n")
    for p in m.args:
        if p.is_out:
            o.append(f"            ole::clearOutVariant({safe(p.name)});\n")
    call = f"object_().{body_name(m)}({', '.join(body_arg_expr(p, m) for p in m.args)})"
    if rv is None:
        o.append(f"            {call};\n")
    else:
        n, t = safe(rv.name), rv.type
        if t.is_interface:
            o.append(f"            *{n} = {call}.detach();\n")
        elif t.base == "VARIANT":
            o.append(f"            {call}.detach({n});\n")
        elif t.base == "BSTR":
            o.append(f"            *{n} = ole::allocBstr({call});\n")
        elif t.base == "VARIANT_BOOL":
            o.append(f"            *{n} = {call} ? VARIANT_TRUE : VARIANT_FALSE;\n")
        else:
            o.append(f"            *{n} = {call};\n")
    o.append("        });\n    }\n")
    return "".join(o)


def gen_impl_header(lib, src):
    o = [HEADER.format(src=src), "#pragma once\n\n#include <cstdint>\n#include <string>\n\n",
         f'#include "{lib.name}.h"\n#include "{lib.name}TypeInfo.h"\n',
         '#include "platform/ole/Bstr.h"\n#include "platform/ole/ComPtr.h"\n',
         '#include "platform/ole/Error.h"\n#include "platform/ole/Guard.h"\n',
         '#include "platform/ole/Variant.h"\n\n']
    for itf in lib.interfaces:
        check_body_names(itf)
        o.append(f"// {itf.name}: the method table of an object whose members are the bodies of T.\n"
                 f"// Each body below is the default: it fails with \"Not implemented\"; T hides it with\n"
                 f"// its own public member of the same name and signature.\n")
        o.append(f"template <class T>\nclass {itf.name}Impl : public {itf.name} {{\npublic:\n")
        o.append(f"    using Interface = {itf.name};\n")
        o.append(f"    static const IID& interfaceId() noexcept {{ return IID_{itf.name}; }}\n")
        o.append(f"    static const char16_t* progId() noexcept {{ return {cpp_string(prog_id(lib, itf))}; }}\n")
        o.append(f"    static const ole::InterfaceDesc& typeDesc() noexcept {{ return {ns(lib)}::info_{itf.name}; }}\n\n")
        for m in itf.members:
            o.append(gen_impl_method(lib, itf, m))
        o.append("\n    // Bodies\n")
        for m in itf.members:
            types = ", ".join(body_arg_type(p) for p in m.args)
            o.append(f"    {body_result_type(m.retval)} {body_name(m)}({types}) {{ throw ole::NotImplemented(); }}\n")
        o.append("\nprivate:\n    T& object_() noexcept { return static_cast<T&>(*this); }\n};\n\n")
    return "".join(o)


def check_body_names(itf):
    seen = {}
    for m in itf.members:
        key = (body_name(m), tuple(body_arg_type(p) for p in m.args))
        if key in seen:
            raise IdlError(f"line {m.line}: {itf.name}.{m.name} and {seen[key]} need the same body {key[0]}")
        seen[key] = m.name
        abi_types = tuple(p.type.abi() for p in m.params)
        if body_name(m) == abi_name(m) and abi_types == key[1]:
            raise IdlError(f"line {m.line}: {itf.name}.{m.name}: the body would hide the method itself")


# --------------------------------------------------------------------------- <Lib>TypeInfo.h / .cpp

def gen_typeinfo_header(lib, src):
    o = [HEADER.format(src=src), '#pragma once\n\n#include "platform/ole/TypeInfo.h"\n\n',
         f"namespace {ns(lib)} {{\n\n", "extern const ole::LibraryDesc library;\n"]
    for itf in lib.interfaces:
        o.append(f"extern const ole::InterfaceDesc info_{itf.name};\n")
    for co in lib.coclasses:
        o.append(f"extern const ole::CoclassDesc coclass_{co.name};\n")
    o.append(f"\n}}  // namespace {ns(lib)}\n")
    return "".join(o)


INVOKE_KIND = {"func": "INVOKE_FUNC", "propget": "INVOKE_PROPERTYGET", "propput": "INVOKE_PROPERTYPUT",
               "propputref": "INVOKE_PROPERTYPUTREF"}


def param_vt(p):
    t = p.type
    vt = t.value_vt()
    return vt if t.value_depth() == 0 else f"VT_BYREF | {vt}"


def param_flags(p):
    flags = []
    if p.is_in and not p.retval:
        flags.append("PARAMFLAG_FIN")
    if p.is_out:
        flags.append("PARAMFLAG_FOUT")
    if p.retval:
        flags.append("PARAMFLAG_FRETVAL")
    if p.optional:
        flags.append("PARAMFLAG_FOPT")
    if p.has_default:
        flags.append("PARAMFLAG_FHASDEFAULT")
    return " | ".join(flags) or "PARAMFLAG_NONE"


def param_iid(p):
    t = p.type
    if t.interface is not None:
        return f"&IID_{t.base}"
    if t.base == "IDispatch":
        return "&IID_IDispatch"
    if t.base == "IUnknown":
        return "&IID_IUnknown"
    return "nullptr"


def default_init(p):
    if not p.has_default:
        return "{}"
    vt, integer, real, text = p.default_value
    return f"{{{vt}, {integer}, {real!r}, {cpp_string(text)}}}"


def adapter_arg(i, p):
    t = p.type
    a = f"a[{i}]"
    if t.base == "VARIANT" and t.pointers == 1:
        return f"{a}.pvarVal"
    if t.base == "VARIANT":
        return a
    if t.base == "IUnknown":
        return f"{a}.punkVal"
    if t.base == "IDispatch":
        return f"{a}.pdispVal"
    if t.interface is not None:
        return f"static_cast<{t.base}*>({a}.pdispVal)"
    if t.base == "char":
        return f"static_cast<signed char>({a}.cVal)"
    return f"{a}.{BASE_TYPES[t.base][3]}"


def gen_adapter(itf, m, fname):
    o = [f"HRESULT {fname}(IDispatch* self, VARIANTARG* a, VARIANT* r) {{\n"]
    args = [adapter_arg(i, p) for i, p in enumerate(m.args)]
    target = f"static_cast<::{itf.name}*>(self)->{abi_name(m)}"
    if not m.args:
        o.append("    (void)a;\n")
    rv = m.retval
    if rv is None:
        o.append("    (void)r;\n")
        o.append(f"    return {target}({', '.join(args)});\n")
    else:
        t = rv.type
        if t.base == "VARIANT":
            args.append("r")
            o.append(f"    return {target}({', '.join(args)});\n")
        elif t.is_interface:
            o.append(f"    ::{t.base}* p = nullptr;\n")
            args.append("&p")
            o.append(f"    HRESULT hr = {target}({', '.join(args)});\n")
            field = "punkVal" if t.base == "IUnknown" else "pdispVal"
            o.append(f"    r->vt = {t.value_vt()};\n    r->{field} = p;\n    return hr;\n")
        else:
            vt, _, _, field = BASE_TYPES[t.base]
            o.append(f"    r->vt = {vt};\n")
            if t.base == "char":
                args.append("reinterpret_cast<signed char*>(&r->cVal)")
            else:
                args.append(f"&r->{field}")
            o.append(f"    return {target}({', '.join(args)});\n")
    o.append("}\n\n")
    return "".join(o)


def gen_typeinfo_source(lib, src):
    n = ns(lib)
    o = [HEADER.format(src=src), f'#include "{lib.name}TypeInfo.h"\n\n#include "{lib.name}.h"\n\n',
         "using namespace ole;\n\nnamespace {\n\n"]
    # call adapters and parameter tables
    for itf in lib.interfaces:
        for k, m in enumerate(itf.members):
            o.append(gen_adapter(itf, m, f"call_{itf.name}_{k}"))
            if m.params:
                o.append(f"constexpr ParamDesc params_{itf.name}_{k}[] = {{\n")
                for p in m.params:
                    o.append(f"    {{{cpp_string(p.name)}, {param_vt(p)}, {param_flags(p)}, {param_iid(p)}, "
                             f"{default_init(p)}}},\n")
                o.append("};\n\n")
    for itf in lib.interfaces:
        o.append(f"constexpr FuncDesc funcs_{itf.name}[] = {{\n")
        for k, m in enumerate(itf.members):
            params = f"params_{itf.name}_{k}" if m.params else "nullptr"
            nopt = sum(1 for p in m.args if p.optional or p.has_default)
            rv = m.retval
            vt_result = rv.type.value_vt() if rv else "VT_EMPTY"
            flags = []
            if m.hidden:
                flags.append("FUNCFLAG_FHIDDEN")
            if m.restricted:
                flags.append("FUNCFLAG_FRESTRICTED")
            o.append(f"    {{{cpp_string(m.name)}, {m.dispid}, {INVOKE_KIND[m.kind]}, {' | '.join(flags) or '0'}, "
                     f"{params}, {len(m.params)}, {len(m.args)}, {nopt}, {vt_result}, {cpp_string(m.help)}, "
                     f"{FIRST_MEMBER_SLOT + k}, call_{itf.name}_{k}}},\n")
        o.append("};\n\n")
        # dense table of member slots by DISPID
        ids = [m.dispid for m in itf.members]
        lo, hi = (min(ids), max(ids)) if ids else (0, -1)
        if ids and lo >= -64 and hi - lo < 4096:
            slots = {d: [-1, -1, -1, -1] for d in range(lo, hi + 1)}
            order = {"func": 0, "propget": 1, "propput": 2, "propputref": 3}
            for k, m in enumerate(itf.members):
                slots[m.dispid][order[m.kind]] = k
            o.append(f"constexpr MemberSlots slots_{itf.name}[] = {{\n")
            for d in range(lo, hi + 1):
                o.append("    {%d, %d, %d, %d},\n" % tuple(slots[d]))
            o.append("};\n\n")
            itf.slot_info = (f"slots_{itf.name}", lo, hi - lo + 1)
        else:
            itf.slot_info = ("nullptr", 0, 0)
    o.append("}  // namespace\n\n")
    o.append(f"namespace {n} {{\n\n")
    for itf in lib.interfaces:
        flags = ["TYPEFLAG_FDISPATCHABLE"]
        if itf.dual:
            flags.append("TYPEFLAG_FDUAL")
        if itf.oleautomation or itf.dual:
            flags.append("TYPEFLAG_FOLEAUTOMATION")
        if itf.hidden:
            flags.append("TYPEFLAG_FHIDDEN")
        if itf.nonextensible:
            flags.append("TYPEFLAG_FNONEXTENSIBLE")
        major, minor = version_parts(itf.version)
        funcs = f"funcs_{itf.name}" if itf.members else "nullptr"
        slots, base, count = itf.slot_info
        o.append(f"constinit const InterfaceDesc info_{itf.name} = {{{cpp_string(itf.name)}, &IID_{itf.name}, "
                 f"{cpp_string(itf.help)}, {' | '.join(flags)}, {major}, {minor}, {funcs}, {len(itf.members)}, "
                 f"{slots}, {base}, {count}, &library, {cpp_string(prog_id(lib, itf))}}};\n")
    o.append("\n")
    for co in lib.coclasses:
        major, minor = version_parts(co.version)
        flags = "0" if co.noncreatable else "TYPEFLAG_FCANCREATE"
        o.append(f"constinit const CoclassDesc coclass_{co.name} = {{{cpp_string(co.name)}, &CLSID_{co.name}, "
                 f"{cpp_string(co.help)}, {flags}, {major}, {minor}, &info_{co.default}}};\n")
    o.append("\nnamespace {\n")
    o.append("constexpr const InterfaceDesc* interfaces[] = {" +
             ", ".join(f"&info_{i.name}" for i in lib.interfaces) + "};\n")
    if lib.coclasses:
        o.append("constexpr const CoclassDesc* coclasses[] = {" +
                 ", ".join(f"&coclass_{c.name}" for c in lib.coclasses) + "};\n")
    o.append("}  // namespace\n\n")
    major, minor = version_parts(lib.version)
    cos = "coclasses" if lib.coclasses else "nullptr"
    o.append(f"constinit const LibraryDesc library = {{{cpp_string(lib.name)}, &LIBID_{lib.name}, {major}, {minor}, "
             f"{lib.lcid}, {cpp_string(lib.help)}, interfaces, {len(lib.interfaces)}, {cos}, "
             f"{len(lib.coclasses)}}};\n")
    o.append(f"\n}}  // namespace {n}\n")
    return "".join(o)


# --------------------------------------------------------------------------- main

def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def generate(idl_path, out_dir):
    with open(idl_path, encoding="utf-8") as f:
        lib = Parser(f.read()).parse()
    src = os.path.basename(idl_path)
    outputs = {
        f"{lib.name}.h": gen_interface_header(lib, src),
        f"{lib.name}Impl.h": gen_impl_header(lib, src),
        f"{lib.name}TypeInfo.h": gen_typeinfo_header(lib, src),
        f"{lib.name}TypeInfo.cpp": gen_typeinfo_source(lib, src),
    }
    os.makedirs(out_dir, exist_ok=True)
    for name, text in outputs.items():
        write_if_changed(os.path.join(out_dir, name), text)
    return lib


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: tlbgen.py FILE.idl OUTPUT_DIR\n")
        return 2
    try:
        generate(argv[1], argv[2])
    except IdlError as e:
        sys.stderr.write(f"{argv[1]}: {e}\n")
        return 1
    except OSError as e:
        sys.stderr.write(f"tlbgen: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
