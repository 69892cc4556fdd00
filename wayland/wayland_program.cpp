#include "wayland/wayland_program.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux_common/failed_poll.h"
#include "linux_common/one_copy_guard.h"
#include "linux_common/side_by_side.h"
#include "wayland/draw_order.h"
#include "wayland/globals.h"
#include "wayland/guard_name.h"
#include "wayland/outputs.h"
#include "wayland/pattern_window.h"
#include "wayland/seat_input.h"

namespace wayland {

namespace {

// The versions this program speaks; a compositor's older ones are taken.
constexpr uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr uint32_t kOutputVersion = 4;      // the output's name
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kXdgOutputVersion = 3;

// One output the compositor lists: what it says of the output, and the
// window that covers it. The window is declared after the output, so that
// it goes first: it refers to the output.
struct OutputRecord {
  uint32_t globalName = 0;
  uint32_t version = 0;
  // Null until bound: outputs are bound once every global is known, so
  // that each gets its xdg-output whatever order they are listed in.
  std::unique_ptr<Output> output;
  std::unique_ptr<PatternWindow> window;
  // The compositor has taken the output back.
  bool gone = false;
};

class Program {
 public:
  explicit Program(wl_display* display);
  ~Program() { wl_registry_destroy(registry_); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False, having said why, when the compositor lacks what a window needs.
  bool BindGlobals();
  // Until an ending; the exit status.
  int Run(int endingSignalFd);

 private:
  static const wl_registry_listener kRegistryListener;
  static const xdg_wm_base_listener kWmBaseListener;
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry*, uint32_t name);
  static void OnPing(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }

  void BindOutputs();
  // One pass over the records after the compositor's news: the outputs
  // it took back go with their windows, those it lists are bound, each
  // window answers its configure, and each output described gets a window
  // or, if it changed, has its window marked stale. The pictures are
  // drawn afterwards, by DrawOnePicture.
  void BringInLine();
  // Drops the outputs the compositor took back, with their windows;
  // whether a window went.
  bool DropGoneOutputs();
  // The picture of one stale window, if any is. One a pass, so that what
  // the compositor has said meanwhile, such as the configure that lets a
  // drawn picture be shown or a newer change, is read before the next is
  // drawn: the compositor then shows each picture while the next is
  // drawn, and each is drawn for its output as it is by then.
  void DrawOnePicture();
  bool PictureLeft() const;
  bool Ending() const { return ended_ || closed_; }
  // The connection failed: say how, once.
  int ConnectionLost() const;

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  // Declared before what uses them, so that they are released after.
  Globals globals_;
  KeyContext keys_;
  std::vector<OutputRecord> outputs_;
  std::vector<std::unique_ptr<SeatInput>> seats_;
  // The output whose window's picture was drawn last, where the next
  // pass's turn starts.
  std::optional<uint32_t> drawnLast_;
  bool ended_ = false;
  bool closed_ = false;
};

const wl_registry_listener Program::kRegistryListener = {OnGlobal, OnGlobalRemove};
const xdg_wm_base_listener Program::kWmBaseListener = {OnPing};

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

Program::Program(wl_display* display) : display_(display) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
}

void Program::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
  Program* self = static_cast<Program*>(data);
  Globals& g = self->globals_;
  const std::string which = interface;
  if (which == wl_compositor_interface.name && g.compositor == nullptr) {
    g.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, kCompositorVersion);
  } else if (which == wl_shm_interface.name && g.shm == nullptr) {
    g.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (which == xdg_wm_base_interface.name && g.wmBase == nullptr) {
    g.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, self);
  } else if (which == zxdg_output_manager_v1_interface.name && g.xdgOutputs == nullptr) {
    g.xdgOutputs = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version,
                                                kXdgOutputVersion);
  } else if (which == wp_viewporter_interface.name && g.viewporter == nullptr) {
    g.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (which == wp_fractional_scale_manager_v1_interface.name && g.fractionalScales == nullptr) {
    g.fractionalScales = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (which == wl_output_interface.name) {
    OutputRecord record;
    record.globalName = name;
    record.version = version;
    self->outputs_.push_back(std::move(record));
  } else if (which == wl_seat_interface.name) {
    wl_seat* seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
    self->seats_.push_back(std::make_unique<SeatInput>(name, seat, &self->keys_, &self->ended_));
  }
}

void Program::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  Program* self = static_cast<Program*>(data);
  for (OutputRecord& record : self->outputs_) {
    if (record.globalName == name) record.gone = true;
  }
  auto& seats = self->seats_;
  seats.erase(std::remove_if(seats.begin(), seats.end(),
                             [name](const std::unique_ptr<SeatInput>& s) { return s->GlobalName() == name; }),
              seats.end());
}

void Program::BindOutputs() {
  for (OutputRecord& record : outputs_) {
    if (record.output != nullptr || record.gone) continue;
    // The output's names need xdg-output before wl_output version 4; its
    // logical size needs xdg-output in any case.
    wl_output* output =
        Bind<wl_output>(registry_, record.globalName, &wl_output_interface, record.version, kOutputVersion);
    record.output = std::make_unique<Output>(record.globalName, output, globals_.xdgOutputs, display_);
  }
}

bool Program::DropGoneOutputs() {
  // A window whose output has gone goes with it; the compositor would
  // otherwise move it onto another output, over that one's own window.
  const auto kept = std::stable_partition(outputs_.begin(), outputs_.end(),
                                          [](const OutputRecord& record) { return !record.gone; });
  const bool windowWent =
      std::any_of(kept, outputs_.end(), [](const OutputRecord& record) { return record.window != nullptr; });
  outputs_.erase(kept, outputs_.end());
  return windowWent;
}

void Program::BringInLine() {
  const bool windowWent = DropGoneOutputs();
  BindOutputs();
  for (OutputRecord& record : outputs_) {
    if (record.window != nullptr) record.window->AnswerConfigure();
    if (record.output == nullptr || !record.output->TakeChange()) continue;
    if (record.window != nullptr) {
      // A new mode, scale or turn: the pattern for the new pixels, in
      // the window's turn.
      record.window->MarkStale();
    } else if (record.output->Report().modeWidth > 0 && record.output->Report().modeHeight > 0) {
      record.window = std::make_unique<PatternWindow>(globals_, record.output.get(), &closed_);
    }
  }
  // A compositor moves what the gone output showed onto another one (sway
  // brings its workspace, in front and focused), which would hide that
  // output's own window and leave the keyboard to nobody: each window asks
  // again for its output.
  if (windowWent) {
    for (OutputRecord& record : outputs_) {
      if (record.window != nullptr) record.window->AskFullscreenAgain();
    }
  }
}

void Program::DrawOnePicture() {
  // What is ready is sent first: new windows, for the compositor to
  // configure, and a picture to show, while the next one is drawn. A
  // buffer that is full now is sent by the main loop's flush.
  wl_display_flush(display_);
  std::vector<bool> stale;
  std::optional<std::size_t> drawnLast;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    stale.push_back(outputs_[i].window != nullptr && outputs_[i].window->IsStale());
    if (outputs_[i].globalName == drawnLast_) drawnLast = i;
  }
  // The first in turn that draw, one a CPU the process may use, drawn side
  // by side: a stale window whose picture still shows its output as it is
  // (a change that came back to where it was) takes no turn. Their buffers
  // are made in turn before any is drawn.
  const int threads = linux_common::UsableCpus();
  std::vector<std::size_t> chosen;
  for (std::size_t i : DrawOrder(stale, drawnLast)) {
    if (static_cast<int>(chosen.size()) == threads) break;
    if (outputs_[i].window->PrepareRefresh()) chosen.push_back(i);
  }
  linux_common::DrawSideBySide(
      chosen.size(), threads, [&](std::size_t k) { return outputs_[chosen[k]].window->DrawNext(); },
      [&](std::size_t k, bool drawn) { outputs_[chosen[k]].window->FinishRefresh(drawn); });
  if (!chosen.empty()) drawnLast_ = outputs_[chosen.back()].globalName;
}

bool Program::PictureLeft() const {
  return std::any_of(outputs_.begin(), outputs_.end(), [](const OutputRecord& record) {
    return record.window != nullptr && record.window->IsStale();
  });
}

bool Program::BindGlobals() {
  // The first round trip lists the globals, the second describes the
  // outputs bound in the first.
  if (wl_display_roundtrip(display_) < 0) {
    std::fputs("pelcor: the Wayland display closed the connection\n", stderr);
    return false;
  }
  if (globals_.compositor == nullptr || globals_.shm == nullptr || globals_.wmBase == nullptr) {
    std::fputs("pelcor: the Wayland compositor offers no xdg-shell windows\n", stderr);
    return false;
  }
  BindOutputs();
  if (wl_display_roundtrip(display_) < 0) {
    std::fputs("pelcor: the Wayland display closed the connection\n", stderr);
    return false;
  }
  return true;
}

int Program::ConnectionLost() const {
  const int error = wl_display_get_error(display_);
  if (error == EPROTO) {
    std::fputs("pelcor: the Wayland display closed the connection on a protocol error\n", stderr);
  } else {
    std::fputs("pelcor: lost the connection to the Wayland display\n", stderr);
  }
  return 1;
}

int Program::Run(int endingSignalFd) {
  BringInLine();
  DrawOnePicture();
  while (!Ending()) {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return ConnectionLost();
      BringInLine();
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return ConnectionLost();
    }
    // While a picture is still to be drawn, only what has come is read.
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {endingSignalFd, POLLIN, 0}};
    if (poll(fds, 2, PictureLeft() ? 0 : -1) < 0) {
      const int error = errno;
      wl_display_cancel_read(display_);
      if (error == EINTR) continue;
      return linux_common::EndOnFailedPoll(error);
    }
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      if (wl_display_read_events(display_) < 0) return ConnectionLost();
    } else {
      wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) return ConnectionLost();
    BringInLine();
    if ((fds[1].revents & POLLIN) != 0) ended_ = true;
    if (!Ending()) DrawOnePicture();
  }
  return 0;
}

}  // namespace

std::optional<int> RunOnWayland(int endingSignalFd) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "pelcor: cannot reach the Wayland display \"%s\"; trying X11\n", name);
    return std::nullopt;
  }
  linux_common::OneCopyGuard guard;
  const std::string guardName = GuardName(DisplaySocketPath(name, std::getenv("XDG_RUNTIME_DIR")));
  const linux_common::OneCopyGuard::Result guarded = guard.Take(guardName);
  if (guarded == linux_common::OneCopyGuard::Result::kHeldByAnother) {
    wl_display_disconnect(display);
    return 0;
  }
  if (guarded == linux_common::OneCopyGuard::Result::kFailed) {
    // Running is still of use; the user only loses the check for a copy
    // already on this display.
    std::fputs("pelcor: cannot tell whether another copy runs on this Wayland display; going on\n", stderr);
  }
  std::optional<int> status;
  {
    Program program(display);
    if (program.BindGlobals()) {
      status = program.Run(endingSignalFd);
    } else {
      std::fputs("pelcor: trying X11\n", stderr);
    }
  }
  wl_display_flush(display);
  wl_display_disconnect(display);
  return status;
}

}  // namespace wayland
