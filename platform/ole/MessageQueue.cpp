// Per-thread message queues with timers.
#include "platform/ole/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ole {
namespace {

using Clock = std::chrono::steady_clock;

// A message waiting in a queue. It names its window by handle, not by pointer, so one left behind
// for a destroyed window finds nothing in findWindow and reaches no procedure.
struct Message {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct Timer {
    HWND hwnd;
    std::uintptr_t id;
    std::chrono::milliseconds interval;
    Clock::time_point due;
    std::uint64_t order;  // ties between equally due timers go to the older one
};

// One thread's queue. Other threads post into it; only its thread pumps it.
struct Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> posted;
    std::vector<Timer> timers;
};

// The procedure and the queue of the thread that created the window. Posts and timers from other
// threads reach that thread through this queue reference.
struct Window {
    WindowProc proc;
    std::shared_ptr<Queue> queue;
};

std::mutex gLock;  // guards gWindows and gNext
std::map<HWND, std::shared_ptr<Window>> gWindows;
// Handles count up from 1 and are not handed out again, so a stale handle cannot name a newer
// window, and 0 stays free for "no window".
HWND gNext = 1;
std::atomic<std::uint64_t> gTimerOrder{0};

// Windows share ownership of the queue, so it outlives its thread for as long as a window still
// refers to it.
std::shared_ptr<Queue> threadQueue() {
    thread_local std::shared_ptr<Queue> q = std::make_shared<Queue>();
    return q;
}

// The shared pointer keeps the window and its queue alive for the caller even if destroyWindow
// runs meanwhile. gLock is free again on return, so callers take a queue's lock or run a procedure
// without holding it.
std::shared_ptr<Window> findWindow(HWND hwnd) {
    std::lock_guard<std::mutex> hold(gLock);
    const auto it = gWindows.find(hwnd);
    return it == gWindows.end() ? nullptr : it->second;
}

// The next message to dispatch: posted messages first, then the most overdue
// timer (which is re-armed from now). False when nothing is due.
bool nextMessage(Queue& q, Message& out) {
    std::lock_guard<std::mutex> hold(q.lock);
    if (!q.posted.empty()) {
        out = q.posted.front();
        q.posted.pop_front();
        return true;
    }
    const auto now = Clock::now();
    Timer* best = nullptr;
    for (Timer& t : q.timers)
        if (t.due <= now && (!best || t.due < best->due || (t.due == best->due && t.order < best->order))) best = &t;
    if (!best) return false;
    out = {best->hwnd, WM_TIMER, best->id, 0};
    // Counting from now drops missed beats: a 10 ms timer found 35 ms late gives one message, and
    // its next is due 10 ms from now.
    best->due = now + best->interval;
    return true;
}

}  // namespace

HWND createWindow(WindowProc proc) {
    auto w = std::make_shared<Window>(Window{std::move(proc), threadQueue()});
    std::lock_guard<std::mutex> hold(gLock);
    const HWND h = gNext++;
    gWindows.emplace(h, std::move(w));
    return h;
}

void destroyWindow(HWND hwnd) {
    const auto w = findWindow(hwnd);
    if (!w) return;
    // The window is still registered here, so the procedure can use its own handle. No lock is
    // held, and whatever it posts or sets for this window is swept out below.
    if (w->proc) w->proc(hwnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> hold(gLock);
        gWindows.erase(hwnd);
    }
    std::lock_guard<std::mutex> hold(w->queue->lock);
    auto& posted = w->queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const Message& m) { return m.hwnd == hwnd; }),
                 posted.end());
    auto& timers = w->queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

bool isWindow(HWND hwnd) { return findWindow(hwnd) != nullptr; }

bool postMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto w = findWindow(hwnd);
    if (!w) return false;
    {
        std::lock_guard<std::mutex> hold(w->queue->lock);
        w->queue->posted.push_back({hwnd, msg, wParam, lParam});
    }
    w->queue->wake.notify_all();
    return true;
}

LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto w = findWindow(hwnd);
    return w && w->proc ? w->proc(hwnd, msg, wParam, lParam) : 0;
}

std::uintptr_t setTimer(HWND hwnd, std::uintptr_t id, UINT intervalMs) {
    const auto w = findWindow(hwnd);
    if (!w || id == 0) return 0;
    // An interval of 3 becomes 10; one of 25 stays 25.
    const auto interval = std::chrono::milliseconds(std::max(intervalMs, USER_TIMER_MINIMUM));
    {
        std::lock_guard<std::mutex> hold(w->queue->lock);
        auto& timers = w->queue->timers;
        const auto it = std::find_if(timers.begin(), timers.end(),
                                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        // A restart replaces the whole entry, so the timer counts from now and takes a new order,
        // behind older timers due at the same instant.
        const Timer t{hwnd, id, interval, Clock::now() + interval, gTimerOrder++};
        if (it != timers.end()) *it = t;
        else timers.push_back(t);
    }
    w->queue->wake.notify_all();
    return id;
}

bool killTimer(HWND hwnd, std::uintptr_t id) {
    const auto w = findWindow(hwnd);
    if (!w) return false;
    std::lock_guard<std::mutex> hold(w->queue->lock);
    auto& timers = w->queue->timers;
    const auto it =
        std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) return false;
    timers.erase(it);
    return true;
}

int pumpMessages(int timeoutMs) {
    const auto q = threadQueue();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int dispatched = 0;
    for (;;) {
        Message m;
        if (nextMessage(*q, m)) {
            // The window may have gone between posting and now.
            if (const auto w = findWindow(m.hwnd); w && w->proc) w->proc(m.hwnd, m.msg, m.wParam, m.lParam);
            ++dispatched;
            continue;
        }
        // The deadline is tested only once nothing is due, so a timeout of 0 still dispatches what
        // is already waiting.
        if (Clock::now() >= deadline) return dispatched;
        std::unique_lock<std::mutex> hold(q->lock);
        // A post may have arrived after nextMessage let go of the lock. Its notification has
        // already passed, so waiting now would sleep through it.
        if (!q->posted.empty()) continue;
        // Timers may have been set from another thread since nextMessage looked.
        auto until = deadline;
        for (const Timer& t : q->timers) until = std::min(until, t.due);
        // Waiting releases the lock so that others can post. With a timeout of 50 ms and a timer
        // due in 20, this sleeps at most 20, and the loop then looks again, which also covers
        // wake-ups without cause.
        q->wake.wait_until(hold, until);
    }
}

}  // namespace ole
