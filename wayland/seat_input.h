// A seat's keyboard and pointer, watched for the two inputs that end the
// program: Esc and a left click.
#ifndef PELCOR_WAYLAND_SEAT_INPUT_H
#define PELCOR_WAYLAND_SEAT_INPUT_H

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace wayland {

// The keymap compiler, made at its first use: a keymap is compiled only
// when the first key comes, so that neither costs the start any time.
class KeyContext {
 public:
  KeyContext() = default;
  ~KeyContext();
  KeyContext(const KeyContext&) = delete;
  KeyContext& operator=(const KeyContext&) = delete;

  // Null when it cannot be made.
  xkb_context* Get();

 private:
  xkb_context* context_ = nullptr;
};

class SeatInput {
 public:
  // Takes the bound seat; `ended` is set on Esc or a left click.
  SeatInput(std::uint32_t globalName, wl_seat* seat, KeyContext* keys, bool* ended);
  ~SeatInput();
  SeatInput(const SeatInput&) = delete;
  SeatInput& operator=(const SeatInput&) = delete;

  std::uint32_t GlobalName() const { return globalName_; }

 private:
  static const wl_seat_listener kSeatListener;
  static const wl_keyboard_listener kKeyboardListener;
  static const wl_pointer_listener kPointerListener;
  static void OnCapabilities(void* data, wl_seat*, uint32_t capabilities);
  static void OnSeatName(void*, wl_seat*, const char*) {}
  static void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
  static void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
  static void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state);
  static void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group);
  static void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
  static void OnPointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
  static void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
  static void OnMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
  static void OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state);
  static void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void OnFrame(void*, wl_pointer*) {}
  static void OnAxisSource(void*, wl_pointer*, uint32_t) {}
  static void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void OnAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

  void ForgetKeymap();
  // Compiles the keymap the compositor sent, if not done yet, and gives
  // it the modifiers last reported.
  void CompileKeymap();

  std::uint32_t globalName_;
  wl_seat* seat_;
  KeyContext* keys_;
  bool* ended_;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  // The keymap's text as the compositor sent it, until it is compiled.
  int keymapFd_ = -1;
  std::uint32_t keymapSize_ = 0;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  // depressed, latched, locked, group
  std::uint32_t modifiers_[4] = {0, 0, 0, 0};
};

}  // namespace wayland

#endif
