// The extended-precision functions of the x87 unit, as the effect
// arithmetic has always used them: sine, cosine and arctangent in one
// instruction each, far quicker than the library's fully reduced long double
// versions and equal to them well beyond the single precision the results
// are rounded to. Arguments stay far below 2^63, the instructions' limit.
#pragma once

namespace effects::x87 {

inline long double sin(long double x) {
    asm("fsin" : "+t"(x));
    return x;
}

inline long double cos(long double x) {
    asm("fcos" : "+t"(x));
    return x;
}

// arctan(y / x) in the quadrant of (x, y).
inline long double atan2(long double y, long double x) {
    long double r;
    asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

}  // namespace effects::x87
