/*
 * Splits [0, count) into one consecutive range per thread and runs the caller's function on each,
 * the calling thread taking the first range itself. Jobs below the cost bound, or with a single
 * chunk, run as one plain call. A process-wide atomic limit overrides the core count while it is
 * positive.
 */
#include "effects/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace effects {

namespace {

std::atomic<int> workerLimit{0};

// Below about a megabyte of pixels one core is as quick as two.
constexpr std::size_t kParallelCost = std::size_t(1) << 20;

}  // namespace

int workerCount() {
    const int limit = workerLimit.load();
    if (limit > 0) return limit;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return int(std::clamp(cores, 1u, 8u));
}

void setWorkerLimit(int limit) { workerLimit.store(limit); }

void parallelFor(int count, std::size_t cost, const std::function<void(int, int)>& work,
                 int grain) {
    if (count <= 0) return;
    grain = std::max(grain, 1);
    const int chunks = (count + grain - 1) / grain;
    const int threads = cost < kParallelCost ? 1 : std::min(workerCount(), chunks);
    if (threads <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(threads);
    auto part = [&](int t) {
        // Boundaries are counted in chunks, then scaled by grain: count 10, grain 4 and two
        // threads give 3 chunks and the ranges 0-4 and 4-10.
        const int begin = std::min(count, int(std::int64_t(chunks) * t / threads) * grain);
        const int end = std::min(count, int(std::int64_t(chunks) * (t + 1) / threads) * grain);
        try {
            if (begin < end) work(begin, end);
        } catch (...) {
            // An exception leaving a thread's function would end the process, so each part keeps
            // its own in its own slot, which needs no lock.
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
        for (int t = 1; t < threads; ++t) pool.emplace_back(part, t);
    } catch (...) {
        // No thread to be had: do the remaining parts here.
        for (int t = int(pool.size()) + 1; t < threads; ++t) part(t);
    }
    part(0);
    // Every thread is joined before anything is rethrown, since the parts refer to locals of this
    // call. The lowest-numbered failure wins.
    for (auto& th : pool) th.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace effects
