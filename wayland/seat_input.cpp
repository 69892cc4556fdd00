/*
 * Raises the flag behind ended_ when Esc or the left button goes down; the main loop looks at it
 * after dispatching. A button press is tested directly, while a key press needs the keymap:
 * OnKeymap keeps its descriptor, OnModifiers keeps the latest masks, and the first press has
 * CompileKeymap turn both into state_. From then on OnModifiers updates state_ as well, until a
 * new keymap starts this over.
 */
#include "wayland/seat_input.h"

#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

namespace {

// Linux input event codes (linux/input-event-codes.h), which Wayland
// passes on unchanged.
constexpr uint32_t kButtonLeft = 0x110;
constexpr uint32_t kKeyEscape = 1;
// XKB numbers keys 8 above the kernel.
constexpr uint32_t kXkbKeyOffset = 8;

}  // namespace

const wl_seat_listener SeatInput::kSeatListener = {OnCapabilities, OnSeatName};
const wl_keyboard_listener SeatInput::kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                           OnKey,    OnModifiers,     OnRepeatInfo};
const wl_pointer_listener SeatInput::kPointerListener = {
    OnPointerEnter, OnPointerLeave, OnMotion,   OnButton,       OnAxis,
    OnFrame,        OnAxisSource,   OnAxisStop, OnAxisDiscrete, OnAxisValue120};

KeyContext::~KeyContext() {
  if (context_ != nullptr) xkb_context_unref(context_);
}

// The context stays this object's and serves every seat given it; if it cannot be made, the next
// call tries again.
xkb_context* KeyContext::Get() {
  if (context_ == nullptr) context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  return context_;
}

SeatInput::SeatInput(std::uint32_t globalName, wl_seat* seat, KeyContext* keys, bool* ended)
    : globalName_(globalName), seat_(seat), keys_(keys), ended_(ended) {
  // The listener holds this object's address, so the object must not move while the seat lives.
  wl_seat_add_listener(seat_, &kSeatListener, this);
}

SeatInput::~SeatInput() {
  ForgetKeymap();
  // One test serves both, as the two release requests came with the same version, 3, while the
  // seat's own came with 5: at version 4 the keyboard is released but the seat only destroyed.
  const bool canRelease = wl_seat_get_version(seat_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
  if (keyboard_ != nullptr) canRelease ? wl_keyboard_release(keyboard_) : wl_keyboard_destroy(keyboard_);
  if (pointer_ != nullptr) canRelease ? wl_pointer_release(pointer_) : wl_pointer_destroy(pointer_);
  if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat_);
  } else {
    wl_seat_destroy(seat_);
  }
}

void SeatInput::ForgetKeymap() {
  if (keymapFd_ >= 0) close(keymapFd_);
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  // Reset so that a second call, from OnKeymap or the destructor, closes and frees nothing twice.
  keymapFd_ = -1;
  state_ = nullptr;
  keymap_ = nullptr;
}

void SeatInput::CompileKeymap() {
  if (keymapFd_ < 0) return;
  xkb_context* context = keys_->Get();
  void* text =
      context != nullptr ? mmap(nullptr, keymapSize_, PROT_READ, MAP_PRIVATE, keymapFd_, 0) : MAP_FAILED;
  if (text != MAP_FAILED) {
    // The keymap is a string of `size` bytes, its terminating zero
    // included.
    keymap_ = xkb_keymap_new_from_buffer(context, static_cast<const char*>(text), keymapSize_ - 1,
                                         XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, keymapSize_);
  }
  // Closed even if compiling failed, so a bad keymap is tried once and not at each press; OnKey
  // then goes by the key's place.
  close(keymapFd_);
  keymapFd_ = -1;
  if (keymap_ != nullptr) state_ = xkb_state_new(keymap_);
  if (state_ != nullptr) {
    // Modifiers reported before the state existed are applied here. Wayland gives a single group,
    // passed as the locked layout with the other two at 0.
    xkb_state_update_mask(state_, modifiers_[0], modifiers_[1], modifiers_[2], 0, 0, modifiers_[3]);
  }
}

void SeatInput::OnCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  SeatInput* self = static_cast<SeatInput*>(data);
  // This event comes again when the seat's devices change; the null tests keep it from asking for
  // a second keyboard or pointer.
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->keyboard_ == nullptr) {
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &kKeyboardListener, self);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && self->pointer_ == nullptr) {
    self->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(self->pointer_, &kPointerListener, self);
  }
}

void SeatInput::OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  SeatInput* self = static_cast<SeatInput*>(data);
  self->ForgetKeymap();
  // Kept, not compiled: the keymap comes while the first pictures are
  // still to be shown, and is needed only for the first key.
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    self->keymapFd_ = fd;
    self->keymapSize_ = size;
  } else {
    // The descriptor is the client's to close, whether or not its format can be used.
    close(fd);
  }
}

void SeatInput::OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                            uint32_t locked, uint32_t group) {
  SeatInput* self = static_cast<SeatInput*>(data);
  self->modifiers_[0] = depressed;
  self->modifiers_[1] = latched;
  self->modifiers_[2] = locked;
  self->modifiers_[3] = group;
  if (self->state_ != nullptr) xkb_state_update_mask(self->state_, depressed, latched, locked, 0, 0, group);
}

void SeatInput::OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  SeatInput* self = static_cast<SeatInput*>(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // Where the keymap puts Escape on Caps Lock, key 58 is looked up as 66 and counts as Esc.
  self->CompileKeymap();
  // Esc as the keymap has it; the key in Esc's usual place where there is
  // no keymap to ask.
  const bool escape = self->state_ != nullptr
                          ? xkb_state_key_get_one_sym(self->state_, key + kXkbKeyOffset) == XKB_KEY_Escape
                          : key == kKeyEscape;
  if (escape) *self->ended_ = true;
}

void SeatInput::OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
  if (button == kButtonLeft && state == WL_POINTER_BUTTON_STATE_PRESSED)
    *static_cast<SeatInput*>(data)->ended_ = true;
}

}  // namespace wayland
