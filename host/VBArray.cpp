// JScript's VBArray over the arrays objects return. The host hands a
// SAFEARRAY to scripts as a plain array already (bytes as a Uint8Array); a
// VBArray adds the shape the plain array cannot tell: its dimensions and
// bounds, items by their indexes, and toArray() with every item in the
// array's own order (the first dimension running fastest).
#include <cmath>
#include <vector>

#include "host/CallFailure.h"
#include "host/HostObjects.h"
#include "host/NativeCall.h"
#include "host/RuntimeError.h"

namespace host {

namespace {

constexpr char kSource[] = DUK_HIDDEN_SYMBOL("vbarraySource");
constexpr char kShape[] = DUK_HIDDEN_SYMBOL("vbarrayShape");  // [lower, count] per dimension

[[noreturn]] void raise(duk_context* ctx, RuntimeError code) {
    pushRuntimeError(ctx, code, kHostSource);
    throw JsPending{};
}

struct Bound {
    double lower;
    double count;
};

// The shape of this VBArray; "VBArray expected" for anything else.
std::vector<Bound> shapeOf(duk_context* ctx, duk_idx_t self) {
    if (!duk_is_object(ctx, self) || !duk_get_prop_literal(ctx, self, kShape) || !duk_is_array(ctx, -1))
        raise(ctx, RuntimeError::VBArrayExpected);
    std::vector<Bound> shape;
    const auto n = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
    for (duk_uarridx_t d = 0; d < n; ++d) {
        duk_get_prop_index(ctx, -1, d);
        duk_get_prop_index(ctx, -1, 0);
        duk_get_prop_index(ctx, -2, 1);
        shape.push_back({duk_get_number(ctx, -2), duk_get_number(ctx, -1)});
        duk_pop_3(ctx);
    }
    duk_pop(ctx);
    return shape;
}

// The 1-based dimension argument (default 1).
std::size_t dimensionArgument(duk_context* ctx, std::size_t dims) {
    double d = 1;
    if (duk_get_top(ctx) > 0 && !duk_is_undefined(ctx, 0)) {
        if (!duk_is_number(ctx, 0)) raise(ctx, RuntimeError::TypeMismatch);
        d = std::trunc(duk_get_number(ctx, 0));
    }
    if (!(d >= 1 && d <= static_cast<double>(dims))) raise(ctx, RuntimeError::SubscriptOutOfRange);
    return static_cast<std::size_t>(d) - 1;
}

void pushSource(duk_context* ctx) {
    duk_push_this(ctx);
    duk_get_prop_literal(ctx, -1, kSource);
    duk_remove(ctx, -2);
}

duk_ret_t dimensionsBody(duk_context* ctx) {
    duk_push_this(ctx);
    duk_push_uint(ctx, static_cast<duk_uint_t>(shapeOf(ctx, -1).size()));
    return 1;
}

template <bool Upper>
duk_ret_t boundBody(duk_context* ctx) {
    duk_push_this(ctx);
    const auto shape = shapeOf(ctx, -1);
    const Bound& b = shape[dimensionArgument(ctx, shape.size())];
    duk_push_number(ctx, Upper ? b.lower + b.count - 1 : b.lower);
    return 1;
}

// The position in the source of the item the arguments name.
double flatIndex(duk_context* ctx, duk_idx_t nargs) {
    duk_push_this(ctx);
    const auto shape = shapeOf(ctx, -1);
    if (static_cast<std::size_t>(nargs) != shape.size()) raise(ctx, RuntimeError::SubscriptOutOfRange);
    double flat = 0, stride = 1;
    for (std::size_t d = 0; d < shape.size(); ++d) {
        if (!duk_is_number(ctx, static_cast<duk_idx_t>(d))) raise(ctx, RuntimeError::TypeMismatch);
        const double at = std::trunc(duk_get_number(ctx, static_cast<duk_idx_t>(d))) - shape[d].lower;
        if (!(at >= 0 && at < shape[d].count)) raise(ctx, RuntimeError::SubscriptOutOfRange);
        flat += at * stride;
        stride *= shape[d].count;
    }
    duk_pop(ctx);
    return flat;
}

// Reading the item may run script code (an accessor): nothing of C++ is
// alive by then.
duk_ret_t getItemBody(duk_context* ctx) {
    const double flat = flatIndex(ctx, duk_get_top(ctx));
    pushSource(ctx);
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(flat));
    return 1;
}

duk_ret_t toArrayBody(duk_context* ctx) {
    duk_push_this(ctx);
    shapeOf(ctx, -1);
    pushSource(ctx);
    const auto n = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
    duk_push_array(ctx);
    for (duk_uarridx_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, -2, i);
        duk_put_prop_index(ctx, -2, i);
    }
    return 1;
}

// The shape recorded with the array, when it holds together; else one
// dimension from 0.
void pushShape(duk_context* ctx, duk_idx_t source) {
    const double length = static_cast<double>(duk_get_length(ctx, source));
    if (duk_get_prop_literal(ctx, source, kArrayBounds) && duk_is_array(ctx, -1)) {
        double total = 1;
        const auto n = static_cast<duk_uarridx_t>(duk_get_length(ctx, -1));
        for (duk_uarridx_t d = 0; d < n; ++d) {
            duk_get_prop_index(ctx, -1, d);
            duk_get_prop_index(ctx, -1, 1);
            total *= duk_get_number_default(ctx, -1, NAN);
            duk_pop_2(ctx);
        }
        if (n > 0 && total == length) return;
    }
    duk_pop(ctx);
    duk_push_array(ctx);
    duk_push_array(ctx);
    duk_push_int(ctx, 0);
    duk_put_prop_index(ctx, -2, 0);
    duk_push_number(ctx, length);
    duk_put_prop_index(ctx, -2, 1);
    duk_put_prop_index(ctx, -2, 0);
}

// new VBArray(array), or VBArray(array) without new.
duk_ret_t constructBody(duk_context* ctx) {
    if (!duk_is_array(ctx, 0) && !duk_is_buffer_data(ctx, 0)) raise(ctx, RuntimeError::VBArrayExpected);
    pushConstructed(ctx);
    const duk_idx_t self = duk_normalize_index(ctx, -1);
    duk_dup(ctx, 0);
    duk_put_prop_literal(ctx, self, kSource);
    pushShape(ctx, 0);
    duk_put_prop_literal(ctx, self, kShape);
    return duk_is_constructor_call(ctx) ? 0 : 1;
}

void putMethod(duk_context* ctx, const char* name, duk_c_function fn, duk_idx_t nargs) {
    duk_push_c_function(ctx, fn, nargs);
    duk_put_prop_string(ctx, -2, name);
}

}  // namespace

void installVBArray(duk_context* ctx) {
    duk_push_c_function(ctx, nativeEntry<constructBody>, 1);
    duk_push_object(ctx);
    putMethod(ctx, "toArray", nativeEntry<toArrayBody>, 0);
    putMethod(ctx, "dimensions", nativeEntry<dimensionsBody>, 0);
    putMethod(ctx, "lbound", nativeEntry<boundBody<false>>, 1);
    putMethod(ctx, "ubound", nativeEntry<boundBody<true>>, 1);
    putMethod(ctx, "getItem", nativeEntry<getItemBody>, DUK_VARARGS);
    duk_dup_top(ctx);
    duk_put_prop_literal(ctx, -3, kConstructorPrototype);
    duk_put_prop_string(ctx, -2, "prototype");
    duk_put_global_string(ctx, "VBArray");
}

}  // namespace host
