// Each CRTC of a card as the program found it (its mode, framebuffer,
// position and connectors), put back when the card is let go and from the
// handler of a fatal signal, before the seat is given up: a monitor the
// kernel's console showed shows it again, and one that was dark is dark,
// also where another program keeps the card open and the kernel would not
// set its console's modes again itself.
#ifndef PELCOR_CONSOLE_SAVED_CRTCS_H
#define PELCOR_CONSOLE_SAVED_CRTCS_H

namespace console {

// Puts every card's CRTCs back; safe in a signal handler.
void RestoreCrtcs();

class SavedCrtcs {
 public:
  // Reads the state of each CRTC of the card on `fd`, without probing a
  // connector; a CRTC beyond what the table holds is not kept.
  explicit SavedCrtcs(int fd);
  // Forgets the card without putting anything back.
  ~SavedCrtcs();
  SavedCrtcs(const SavedCrtcs&) = delete;
  SavedCrtcs& operator=(const SavedCrtcs&) = delete;

  // Sets each CRTC as it was found; one whose framebuffer has gone since
  // (its program ended) is turned off. Harmless where the card's display is
  // no longer the program's.
  void PutBack() const;

 private:
  int fd_;
};

}  // namespace console

#endif
