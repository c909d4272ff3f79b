/*
 * Exercises the window and message emulation: posted messages wait in a queue until the owning
 * thread calls pumpMessages, while sendMessage runs the handler at once and returns its result.
 * Timers are delivered by the same pump, behind posted messages. Most tests use a Recorder window,
 * which logs what its handler receives so that order and count can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ole/MessageQueue.h"

namespace {

using namespace ole;

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

class Recorder {
public:
    // The handler captures this, so a Recorder must stay where it was built. The vector is
    // declared before the handle and so exists before createWindow runs; the destructor body
    // destroys the window while the vector is still alive, so a final message has somewhere to go.
    Recorder() : hwnd(createWindow([this](HWND h, UINT m, WPARAM w, LPARAM l) {
        seen.push_back({h, m, w, l});
        // A result derived from the message shows that sendMessage returns the handler's own
        // value: WM_APP is 32768, so 33768 comes back.
        return LRESULT(m + 1000);
    })) {}
    ~Recorder() { destroyWindow(hwnd); }
    std::vector<Seen> seen;
    HWND hwnd;
};

TEST(MessageQueue, PostedMessagesArriveInOrderWhenPumped) {
    Recorder w;
    EXPECT_TRUE(postMessage(w.hwnd, WM_USER, 1, 2));
    EXPECT_TRUE(postMessage(w.hwnd, WM_USER + 1, 3, 4));
    EXPECT_TRUE(w.seen.empty());  // nothing happens until the thread pumps
    EXPECT_EQ(pumpMessages(0), 2);
    EXPECT_EQ(w.seen, (std::vector<Seen>{{w.hwnd, WM_USER, 1, 2}, {w.hwnd, WM_USER + 1, 3, 4}}));
    EXPECT_EQ(sendMessage(w.hwnd, WM_APP, 5, 6), LRESULT(WM_APP + 1000));
    EXPECT_EQ(w.seen.back(), (Seen{w.hwnd, WM_APP, 5, 6}));
    EXPECT_FALSE(postMessage(0, WM_USER, 0, 0));
    EXPECT_EQ(sendMessage(12345678, WM_USER, 0, 0), 0);
}

TEST(MessageQueue, TimersFireInDueOrderAfterPostedMessages) {
    Recorder w;
    // Set in the opposite order to their due times. Within 200 ms timer 1 is due at about 30, 60,
    // 90 and so on, and timer 2 at 120 but not again until 240. The checks ask for just two
    // firings of timer 1, leaving slack for a slow machine.
    setTimer(w.hwnd, 2, 120);
    setTimer(w.hwnd, 1, 30);
    pumpMessages(200);
    std::vector<WPARAM> ids;
    for (const auto& s : w.seen) {
        EXPECT_EQ(s.msg, WM_TIMER);
        ids.push_back(s.wParam);
    }
    // Timer 1 is due first and keeps firing; timer 2 fires once in the time.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), WPARAM(2)), 1);
    EXPECT_GE(std::count(ids.begin(), ids.end(), WPARAM(1)), 2);

    // A posted message goes before a timer that is already due.
    w.seen.clear();
    killTimer(w.hwnd, 2);
    // Sleeping 40 ms passes timer 1's 30 ms interval, so it is already due when the message is
    // posted. Timer 2 was killed so it can't add a third entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    postMessage(w.hwnd, WM_USER, 0, 0);
    pumpMessages(0);
    ASSERT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.seen[0].msg, WM_USER);
    EXPECT_EQ(w.seen[1].msg, WM_TIMER);
}

TEST(MessageQueue, KilledTimerFiresNoMore) {
    Recorder w;
    EXPECT_EQ(setTimer(w.hwnd, 7, 10), 7u);
    EXPECT_TRUE(killTimer(w.hwnd, 7));
    // A second kill finds no timer and says so.
    EXPECT_FALSE(killTimer(w.hwnd, 7));
    pumpMessages(30);
    EXPECT_TRUE(w.seen.empty());
    // Zero is the failure result, so it can't serve as a timer id; an unknown window fails the
    // same way.
    EXPECT_EQ(setTimer(w.hwnd, 0, 10), 0u);
    EXPECT_EQ(setTimer(999999, 1, 10), 0u);
}

TEST(MessageQueue, PumpReturnsAtItsTimeout) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pumpMessages(30), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // One millisecond of tolerance, since duration_cast truncates.
    EXPECT_GE(ms.count(), 29);
    EXPECT_LT(ms.count(), 1000);
}

TEST(MessageQueue, OtherThreadsPostToTheOwner) {
    Recorder w;
    std::thread::id handledOn;
    HWND h = createWindow([&](HWND, UINT, WPARAM, LPARAM) {
        handledOn = std::this_thread::get_id();
        return LRESULT(0);
    });
    std::thread([&] {
        for (int i = 0; i < 50; ++i) postMessage(w.hwnd, WM_USER, i, 0);
        postMessage(h, WM_USER, 0, 0);
    }).join();
    // The join above means all 50 + 1 messages are already queued, so a pump that doesn't wait
    // must handle 51, and on this thread rather than the one that posted.
    EXPECT_EQ(pumpMessages(0), 51);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(w.seen[i].wParam, WPARAM(i));

    // A post from another thread wakes a waiting pump early.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        postMessage(h, WM_USER, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    pumpMessages(2000);
    // Joined before the window is destroyed, because the thread posts to it.
    late.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2100));
    destroyWindow(h);
}

TEST(MessageQueue, DestroyedWindowGetsNothingMore) {
    std::vector<UINT> got;
    HWND h = createWindow([&](HWND, UINT m, WPARAM, LPARAM) {
        got.push_back(m);
        return LRESULT(0);
    });
    postMessage(h, WM_USER, 0, 0);
    setTimer(h, 1, 10);
    // Destroying the window drops both the queued message and the pending timer; the pump then
    // runs past the 10 ms interval to prove it. WM_DESTROY is the one message the handler sees.
    destroyWindow(h);
    EXPECT_FALSE(isWindow(h));
    pumpMessages(30);
    EXPECT_EQ(got, std::vector<UINT>{WM_DESTROY});
    EXPECT_FALSE(postMessage(h, WM_USER, 0, 0));
}

}  // namespace
