// Windows and their messages: a per-thread message queue with timers, the
// stand-in for the platform's window messages. A window is a handle owned by
// the thread that created it, with a procedure that receives its messages.
// Any thread may post to any window; the messages are dispatched on the owning
// thread when it pumps (pumpMessages). Timers fire as WM_TIMER messages
// (wParam = timer id) on the owning thread, after the posted messages.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ole/Export.h"

namespace ole {

using HWND = std::uintptr_t;  // 0 is no window
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
constexpr UINT USER_TIMER_MINIMUM = 10;  // ms; shorter intervals are raised to this

// A new window owned by the calling thread.
PIX_EXPORT HWND createWindow(WindowProc proc);
// Sends WM_DESTROY (on the calling thread), then forgets the window: its timers
// stop and its pending messages are dropped. Unknown handles are ignored.
PIX_EXPORT void destroyWindow(HWND hwnd);
PIX_EXPORT bool isWindow(HWND hwnd);

// Queues a message for the window's thread; false when the window is unknown.
// Safe from any thread.
PIX_EXPORT bool postMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly, on the calling thread; 0 when the
// window is unknown.
PIX_EXPORT LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Starts or restarts timer id of the window (interval in ms); returns id, or 0
// when the window is unknown or id is 0. Call from the owning thread or any
// other: the timer always fires on the owner.
PIX_EXPORT std::uintptr_t setTimer(HWND hwnd, std::uintptr_t id, UINT intervalMs);
// Stops the timer; false when there was none. No WM_TIMER for it follows.
PIX_EXPORT bool killTimer(HWND hwnd, std::uintptr_t id);

// Dispatches the calling thread's posted messages and due timers, waiting for
// more for up to timeoutMs milliseconds (0: only what is due now). Returns the
// number of messages dispatched.
PIX_EXPORT int pumpMessages(int timeoutMs);

}  // namespace ole
