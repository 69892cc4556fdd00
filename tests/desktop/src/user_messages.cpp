// Message queues (one per thread), the message loop calls and scripted input.
#include "state.h"

namespace desktop {

namespace {

// The queue is created on a thread's first use. Map references stay valid when other threads add
// theirs.
MessageQueue& QueueOf(std::thread::id thread) {
  return TheProcess().queues[thread];
}

// Finds the first visible window whose rectangle equals the monitor's exactly; one that covers
// only part of it, or reaches beyond it, gets no input.
HWND WindowOnMonitor(int monitor) {
  const std::vector<RECT>& monitors = TheMachine().config.monitors;
  if (monitor < 0 || monitor >= static_cast<int>(monitors.size())) {
    return nullptr;
  }
  const RECT& area = monitors[monitor];
  for (const auto& entry : TheProcess().windows) {
    const Window& window = *entry.second;
    if (window.visible && window.rect.left == area.left && window.rect.top == area.top &&
        window.rect.right == area.right && window.rect.bottom == area.bottom) {
      return window.handle;
    }
  }
  return nullptr;
}

// Feeds the next scripted event into the queues. Returns false when the
// script is used up.
bool DeliverNextInput() {
  Process& process = TheProcess();
  if (process.input.empty()) {
    return false;
  }
  // The event is copied and removed before it is acted on, so a scripted call that itself runs a
  // message loop does not meet the same event again.
  InputEvent event = process.input.front();
  process.input.pop_front();
  if (event.kind == InputKind::Call) {
    event.call();
    return true;
  }
  HWND target = WindowOnMonitor(event.monitor);
  if (target == nullptr) {
    // An event without a target is counted and used up; returning true lets the loop go on to the
    // next one.
    ++process.undeliveredInput;
    return true;
  }
  switch (event.kind) {
    case InputKind::Key:
      // Input goes through PostMessageA, so it appears in the call log as well. The final 1 is the
      // repeat count.
      PostMessageA(target, WM_KEYDOWN, event.key, 1);
      break;
    case InputKind::LeftClick:
      // The 1 is MK_LBUTTON: the button is held in the first message and released in the second.
      PostMessageA(target, WM_LBUTTONDOWN, 1, 0);
      PostMessageA(target, WM_LBUTTONUP, 0, 0);
      break;
    case InputKind::Close:
      // Bit 29 of lParam says that Alt is down. The window gets the keystroke, not a ready-made
      // WM_CLOSE.
      PostMessageA(target, WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29);
      break;
    case InputKind::Repaint:
      // Posts nothing itself; the paint reaches the loop through WindowNeedingPaint.
      InvalidateRect(target, nullptr, TRUE);
      break;
    case InputKind::Call:
      break;
  }
  return true;
}

// Leaves needsPaint set, so GetMessageA gives WM_PAINT again and again until painting clears the
// flag.
HWND WindowNeedingPaint(std::thread::id thread) {
  for (const auto& entry : TheProcess().windows) {
    const Window& window = *entry.second;
    if (window.thread == thread && window.visible && window.needsPaint) {
      return window.handle;
    }
  }
  return nullptr;
}

}  // namespace

}  // namespace desktop

using namespace desktop;

// Posted messages come first, then the quit request, then paints, then the
// next scripted input: the simulated user acts on what the screen shows. A
// loop that would have to wait for the user ends with kStarvedLoopExitCode.
BOOL WINAPI GetMessageA(LPMSG msg, HWND, UINT, UINT) {
  const std::thread::id thread = std::this_thread::get_id();
  for (;;) {
    // Each round starts again from the top, so whatever the last input posted, invalidated or
    // ended is handled before more input is fed in.
    MessageQueue& queue = QueueOf(thread);
    if (!queue.posted.empty()) {
      *msg = queue.posted.front();
      queue.posted.pop_front();
      return TRUE;
    }
    if (queue.quitPosted) {
      // The request is cleared as it is taken, so one PostQuitMessage ends one loop.
      queue.quitPosted = false;
      *msg = MSG();
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(queue.quitCode);
      return FALSE;
    }
    if (HWND window = WindowNeedingPaint(thread)) {
      *msg = MSG();
      msg->hwnd = window;
      msg->message = WM_PAINT;
      return TRUE;
    }
    if (!DeliverNextInput()) {
      TheProcess().loopStarved = true;
      *msg = MSG();
      msg->message = WM_QUIT;
      msg->wParam = kStarvedLoopExitCode;
      return FALSE;
    }
  }
}

// Looks at the posted messages only: paints and scripted input come through
// GetMessageA.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
  Log("PeekMessageA");
  MessageQueue& queue = QueueOf(std::this_thread::get_id());
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    // A range of 0 to 0 means no filter, as in Windows.
    const bool anyMessage = filterMin == 0 && filterMax == 0;
    if ((hwnd != nullptr && it->hwnd != hwnd) ||
        (!anyMessage && (it->message < filterMin || it->message > filterMax))) {
      continue;
    }
    *msg = *it;
    // Erasing invalidates the iterator, which is harmless only because the function returns at
    // once. Without PM_REMOVE the message stays in its place.
    if (removeMessage & PM_REMOVE) queue.posted.erase(it);
    return TRUE;
  }
  return FALSE;
}

// No character messages are made from key presses; a program sees WM_KEYDOWN alone.
BOOL WINAPI TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) {
    return 0;
  }
  // The window is looked up at dispatch, so a message whose window can no longer be found is
  // dropped with result 0.
  Window* window = LookUpWindow(msg->hwnd);
  return window != nullptr ? window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log("PostMessageA " + std::to_string(message));
  std::thread::id thread = std::this_thread::get_id();
  if (hwnd != nullptr) {
    Window* window = LookUpWindow(hwnd);
    if (window == nullptr) {
      return FALSE;
    }
    // A message for a window goes to the queue of the window's thread, whichever thread posts it;
    // one without a window stays with the caller's thread.
    thread = window->thread;
  }
  MSG msg = {};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  QueueOf(thread).posted.push_back(msg);
  return TRUE;
}

// Runs the window procedure directly on the calling thread, past the queues, and unlike
// PostMessageA leaves no log entry.
LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = LookUpWindow(hwnd);
  return window != nullptr ? window->proc(hwnd, message, wParam, lParam) : 0;
}

void WINAPI PostQuitMessage(int exitCode) {
  Log("PostQuitMessage " + std::to_string(exitCode));
  MessageQueue& queue = QueueOf(std::this_thread::get_id());
  // Only sets a flag, so messages already posted are still delivered first. A second call before
  // the loop sees the flag replaces the exit code.
  queue.quitPosted = true;
  queue.quitCode = exitCode;
}
