// The library's one pseudo-random generator: a 32-bit linear congruential
// state, 0 when the library is loaded, never reseeded by the library itself.
// Every user in the process shares it, so a picture that depends on it is
// reproducible only from a known state.
#pragma once

#include <cstdint>

namespace effects {

class Random {
public:
    explicit Random(std::uint32_t state = 0) : state_(state) {}

    // The process-wide generator. Objects are used from their apartment thread
    // only, so it takes no lock.
    static Random& shared();

    // Advances the state and returns a number in 0 to n − 1 (0 when n is 0):
    // the upper half of the 64-bit product of the new state and n.
    std::uint32_t draw(std::uint32_t n) {
        state_ = state_ * 134775813u + 1u;
        return std::uint32_t((std::uint64_t(state_) * n) >> 32);
    }

    // Advances the state as `count` draws would, in logarithmic time.
    void skip(std::uint64_t count);

    std::uint32_t state() const { return state_; }
    void setState(std::uint32_t state) { state_ = state; }

private:
    std::uint32_t state_;
};

}  // namespace effects
