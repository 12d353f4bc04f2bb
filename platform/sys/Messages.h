// Window messages and the application's message loop, headless.
//
// A window handle belongs to the thread that allocated it; that thread's
// loop dispatches the messages for it. PostMessage is thread-safe and
// returns at once. SendMessage from the owning thread calls the handler
// directly; from any other thread it queues the message and blocks until
// the owner has handled it. A thread blocked in SendMessage, or waiting in
// WaitServicingSends, keeps handling messages sent to its own windows, so
// a GUI thread that waits for a worker which is sending to it cannot
// deadlock.
//
// Order of work in the loop: messages sent from other threads first, then
// a waiting tick (UM_TICK) ahead of every other posted message, then the
// other posted messages in posting order, then due timers, and only when
// none of these is waiting the idle handler. The tick goes first because
// the console's surface and engine work rides on it and must keep its 10 ms
// beat while screens paint; it never starves the rest, for the timer thread
// posts one tick a beat and a handled tick leaves the loop to the others
// until the next.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace sys {

using HWND = uint32_t;  // 0 = no window; handles are never reused
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// Message numbers the program uses between its threads and forms.
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT UM_OVERLOAD = 1297;          // an overload code, posted once per code
constexpr UINT UM_SURFACE_INPUT = 1301;    // a surface switch or rotary for the screen owning it
constexpr UINT UM_TICK = 1305;              // the 10 ms tick of the timer thread
constexpr UINT UM_TOUCH = 1315;             // a touch event
constexpr UINT UM_CONTINUE_STARTUP = 1325;  // the engine link has connected
constexpr UINT UM_LOG = 2279;               // a log text, sent synchronously

using TWndMethod = std::function<void(TMessage&)>;

// Allocates a window handle for the calling thread with its message
// procedure. The procedure runs on this thread only.
HWND AllocateHWnd(TWndMethod proc);
// Releases the handle; messages still queued for it are dropped, and a
// thread blocked sending to it is released with the result 0.
void DeallocateHWnd(HWND wnd);
bool IsWindow(HWND wnd);
// Sends from other threads waiting in the window owner's queue (diagnostics).
size_t PendingSends(HWND wnd);

// False when the window does not exist (the message is dropped).
bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Gives the handler's Result; 0 when the window does not exist or is
// released before its owner handled the message. From another thread an
// exception in the handler goes to the owner's exception handler (result
// 0); on the owning thread the call is direct and the exception reaches
// the caller.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The calling thread's loop ------------------------------------------------

// Handles one waiting message (sent, posted or timer); false when none.
bool ProcessMessage();
// Handles every waiting message, without calling the idle handler.
void ProcessMessages();
// Handles the ticks waiting in the calling thread's queue, nothing else;
// true when it handled one. Long work of the thread (painting the screens
// one after another) calls it between its steps so that a tick falling due
// meanwhile does not wait for the whole of it.
bool ProcessWaitingTicks();
// While a posted message is handled: when it was posted (sys::MicroTicks);
// 0 outside a posted message's handler.
uint64_t HandlingPostedAt();
// True when sent or posted messages wait in the calling thread's queue
// (the input-pending test of long idle work).
bool MessagesWaiting();
// Handles one message; when none is waiting, calls the idle handler and,
// when it reports done, waits (at most maxWaitMs) for the next message.
void HandleMessage(uint32_t maxWaitMs = UINT32_MAX);
// Runs HandleMessage until TerminateMessageLoop is called on this thread
// (from a handler, a timer or the idle handler); then clears the request.
void RunMessageLoop();
void TerminateMessageLoop();
bool MessageLoopTerminated();

// The idle handler of the calling thread's loop: called when no message
// waits. Done starts true; leaving it false asks for another call at once
// (when no message has arrived meanwhile) instead of waiting.
using TIdleHandler = std::function<void(bool& done)>;
void SetIdleHandler(TIdleHandler handler);

// Called with an exception that escaped a message handler, a timer or the
// idle handler of this thread; the loop goes on. Without a handler the
// exception's text goes to stderr.
void SetExceptionHandler(std::function<void(std::exception_ptr)> handler);

// Runs this thread's loop (messages, timers, idle) until cond() is true or
// timeoutMs has passed; gives cond()'s last value. cond is checked after
// every message and at least every few milliseconds. For tests and for
// start-up waits.
bool RunUntil(const std::function<bool()>& cond, uint32_t timeoutMs);

// Waits until done() is true or timeoutMs has passed, handling only the
// messages that other threads send to this thread's windows (no posted
// messages, no timers, no idle). For a thread that must wait for a worker
// which may send to it.
bool WaitServicingSends(const std::function<bool()>& done, uint32_t timeoutMs);

// A form timer: OnTimer runs on the thread that created the timer, from its
// message loop, every Interval milliseconds while Enabled. The beats keep
// to the schedule set when the timer was enabled or given its interval, so
// the time a handler takes and the loop's wake-up delay do not stretch the
// period; a beat missed altogether is skipped, never made up.
class TTimer {
public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetInterval(uint32_t ms);
  uint32_t Interval() const;
  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetOnTimer(std::function<void()> handler);

  struct State;

private:
  std::shared_ptr<State> state_;
};

// When a timer that fired for the beat due at `due` fires next: the first
// beat of its schedule after `now`.
std::chrono::steady_clock::time_point NextTimerBeat(std::chrono::steady_clock::time_point due, uint32_t intervalMs,
                                                    std::chrono::steady_clock::time_point now);

}  // namespace sys
