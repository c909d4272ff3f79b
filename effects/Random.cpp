#include "effects/Random.h"

namespace effects {

Random& Random::shared() {
    static Random generator;
    return generator;
}

void Random::skip(std::uint64_t count) {
    // Square the step x → a·x + c while walking the bits of count.
    std::uint32_t a = 134775813u, c = 1u;
    std::uint32_t state = state_;
    while (count) {
        if (count & 1) state = a * state + c;
        c = a * c + c;
        a = a * a;
        count >>= 1;
    }
    state_ = state;
}

}  // namespace effects
