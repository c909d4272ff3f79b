// WScript.Arguments, .Named and .Unnamed. Each is a function (scripts call
// Arguments(0)) carrying its items: Item, Count and length work on it as on the
// Windows collections, and Arguments[i] reads as in plain JavaScript.
//
// A named argument is "/name" or "/name:value" whose name holds no "/", so a
// path such as /tmp/pictures stays unnamed; names are matched without regard to
// case, and a switch without a value reads as undefined.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "host/CallFailure.h"
#include "host/HostObjects.h"
#include "host/JsString.h"
#include "host/NativeCall.h"
#include "host/RuntimeError.h"

namespace host {

namespace {

constexpr char kNamedValues[] = DUK_HIDDEN_SYMBOL("pixmoraNamedValues");  // lower-cased name -> value

[[noreturn]] void raise(duk_context* ctx, RuntimeError code) {
    pushRuntimeError(ctx, code, kHostSource);
    throw JsPending{};
}

// Pushes the hidden value `key` of the running function.
void pushOwn(duk_context* ctx, const char* key) {
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, key);
    duk_remove(ctx, -2);
}

std::size_t indexArgument(duk_context* ctx, std::size_t count) {
    if (duk_get_top(ctx) < 1 || duk_is_undefined(ctx, 0)) raise(ctx, RuntimeError::InvalidCall);
    double d = NAN;
    if (duk_is_number(ctx, 0)) d = duk_get_number(ctx, 0);
    else if (duk_is_string(ctx, 0) && !duk_is_symbol(ctx, 0)) {
        duk_dup(ctx, 0);
        d = duk_to_number(ctx, -1);  // a string converts without running script code
        duk_pop(ctx);
    } else {
        raise(ctx, RuntimeError::TypeMismatch);
    }
    if (std::isnan(d)) raise(ctx, RuntimeError::TypeMismatch);
    d = std::trunc(d);
    if (d < 0 || d >= static_cast<double>(count)) raise(ctx, RuntimeError::SubscriptOutOfRange);
    return static_cast<std::size_t>(d);
}

duk_ret_t itemBody(duk_context* ctx) {
    pushOwn(ctx, kCollectionItems);
    const std::size_t i = indexArgument(ctx, duk_get_length(ctx, -1));
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
    return 1;
}

duk_ret_t countBody(duk_context* ctx) {
    pushOwn(ctx, kCollectionItems);
    duk_push_uint(ctx, static_cast<duk_uint_t>(duk_get_length(ctx, -1)));
    return 1;
}

std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The lower-cased name asked for, or nothing usable.
bool nameArgument(duk_context* ctx, std::string& key) {
    if (duk_get_top(ctx) < 1 || !duk_is_string(ctx, 0) || duk_is_symbol(ctx, 0)) return false;
    key = lowerAscii(getUtf8(ctx, 0));
    return true;
}

duk_ret_t namedItemBody(duk_context* ctx) {
    std::string key;
    if (!nameArgument(ctx, key)) raise(ctx, RuntimeError::TypeMismatch);
    pushOwn(ctx, kNamedValues);
    pushUtf8(ctx, key);
    duk_get_prop(ctx, -2);
    return 1;
}

duk_ret_t namedExistsBody(duk_context* ctx) {
    std::string key;
    if (!nameArgument(ctx, key)) raise(ctx, RuntimeError::TypeMismatch);
    pushOwn(ctx, kNamedValues);
    pushUtf8(ctx, key);
    duk_push_boolean(ctx, duk_has_prop(ctx, -2));
    return 1;
}

// Gives the function on the stack top the hidden values of the collection at idx.
void share(duk_context* ctx, duk_idx_t collection, const char* key) {
    duk_get_prop_string(ctx, collection, key);
    duk_put_prop_string(ctx, -2, key);
}

void putMethod(duk_context* ctx, duk_idx_t collection, const char* name, duk_c_function fn, bool named) {
    duk_push_c_function(ctx, fn, DUK_VARARGS);
    share(ctx, collection, kCollectionItems);
    if (named) share(ctx, collection, kNamedValues);
    duk_put_prop_string(ctx, collection, name);
}

// A collection function over the array on the stack top, which it takes.
void makeCollection(duk_context* ctx, bool named) {
    const duk_idx_t items = duk_normalize_index(ctx, -1);
    const auto n = static_cast<duk_uarridx_t>(duk_get_length(ctx, items));
    duk_push_c_function(ctx, named ? nativeEntry<namedItemBody> : nativeEntry<itemBody>, DUK_VARARGS);
    const duk_idx_t collection = duk_normalize_index(ctx, -1);
    duk_dup(ctx, items);
    duk_put_prop_string(ctx, collection, kCollectionItems);
    if (named) {
        duk_push_object(ctx);
        duk_put_prop_string(ctx, collection, kNamedValues);
    }
    duk_push_string(ctx, "length");
    duk_push_uint(ctx, n);
    duk_def_prop(ctx, collection, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
    putMethod(ctx, collection, "Item", named ? nativeEntry<namedItemBody> : nativeEntry<itemBody>, named);
    putMethod(ctx, collection, "Count", nativeEntry<countBody>, named);
    if (named) putMethod(ctx, collection, "Exists", nativeEntry<namedExistsBody>, true);
    if (!named)
        for (duk_uarridx_t i = 0; i < n; ++i) {
            duk_get_prop_index(ctx, items, i);
            duk_put_prop_index(ctx, collection, i);
        }
    duk_remove(ctx, items);
}

struct Switch {
    std::string name;
    bool hasValue = false;
    std::string value;
};

bool parseSwitch(const std::string& arg, Switch& out) {
    if (arg.size() < 2 || arg[0] != '/') return false;
    const auto colon = arg.find(':');
    out.name = arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    if (out.name.empty() || out.name.find('/') != std::string::npos) return false;
    out.hasValue = colon != std::string::npos;
    if (out.hasValue) out.value = arg.substr(colon + 1);
    return true;
}

void pushStrings(duk_context* ctx, const std::vector<std::string>& list) {
    duk_push_array(ctx);
    for (std::size_t i = 0; i < list.size(); ++i) {
        pushUtf8(ctx, list[i]);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
}

}  // namespace

void pushArguments(duk_context* ctx, const std::vector<std::string>& arguments) {
    std::vector<std::string> unnamed, names;
    std::vector<Switch> switches;
    for (const std::string& arg : arguments) {
        Switch s;
        if (!parseSwitch(arg, s)) {
            unnamed.push_back(arg);
            continue;
        }
        const std::string key = lowerAscii(s.name);
        const auto seen = std::find_if(switches.begin(), switches.end(),
                                       [&](const Switch& o) { return lowerAscii(o.name) == key; });
        if (seen != switches.end()) {
            *seen = s;  // the last one given counts
            continue;
        }
        switches.push_back(s);
        names.push_back(s.name);
    }

    pushStrings(ctx, arguments);
    makeCollection(ctx, false);
    const duk_idx_t all = duk_normalize_index(ctx, -1);

    pushStrings(ctx, names);
    makeCollection(ctx, true);
    duk_get_prop_string(ctx, -1, kNamedValues);
    for (const Switch& s : switches) {
        pushUtf8(ctx, lowerAscii(s.name));
        if (s.hasValue)
            pushUtf8(ctx, s.value);
        else
            duk_push_undefined(ctx);
        duk_put_prop(ctx, -3);
    }
    duk_pop(ctx);
    duk_put_prop_string(ctx, all, "Named");

    pushStrings(ctx, unnamed);
    makeCollection(ctx, false);
    duk_put_prop_string(ctx, all, "Unnamed");
}

}  // namespace host
