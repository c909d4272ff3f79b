// Splits a range of rows over the machine's cores for the routines whose rows
// are independent. Small jobs stay on the calling thread: starting a thread
// costs more than they take.
#pragma once

#include <cstddef>
#include <functional>

namespace effects {

// Calls work(begin, end) on consecutive parts of [0, count) that together
// cover it, in parallel when `cost` (roughly the bytes touched) is large
// enough to pay for the threads. `grain` keeps every part boundary a
// multiple of it. Exceptions from any part are rethrown on the caller's thread.
void parallelFor(int count, std::size_t cost, const std::function<void(int, int)>& work,
                 int grain = 1);

// How many threads parallelFor uses at most (the cores, at least 1).
int workerCount();
// Tests set this to force one thread (1) or the default (0).
void setWorkerLimit(int limit);

}  // namespace effects
