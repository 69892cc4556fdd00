// The active virtual terminal's own modes, put back however the program
// ends. The seat's backends turn the terminal to graphics and its keyboard
// off while the program holds the display, and turn them back when it
// lets go; the program does the same itself, for a backend that leaves the
// terminal as it is, and keeps its own copy of what the modes were, put
// back also where the backend would put back something else, and from the
// handler of a fatal signal, so that a crash never leaves a console that
// shows and takes nothing. Where no seat manager runs, the program also
// handles the switches to and from other terminals itself.
#ifndef PELCOR_CONSOLE_VIRTUAL_TERMINAL_H
#define PELCOR_CONSOLE_VIRTUAL_TERMINAL_H

namespace console {

// Installs the handlers of fatal signals that put back the cards' CRTCs,
// the framebuffers' colours and the remembered terminal's modes before the
// process ends as the signal would have it.
void PutBackOnFatalSignals();

// Finds the active virtual terminal through /dev/tty0 (not the program's
// own terminal, which may be a serial line, ssh, or none), or, for a user
// who may not open that, the virtual terminal that is the program's
// controlling terminal, and notes its display and keyboard modes. Does
// nothing where neither can be opened: a user who is not root reaches the
// console through logind or seatd, which put the terminal back themselves.
void RememberVirtualTerminal();
bool VirtualTerminalRemembered();

// Turns the remembered terminal to graphics, so that the kernel's console
// draws nothing over the pattern, and its keyboard off, so that nothing
// typed reaches the shell beneath.
void TakeVirtualTerminal();

// Puts the modes back, and the switching to the kernel; safe in a signal
// handler, and harmless when nothing was remembered.
void RestoreVirtualTerminal();

// Switches of the remembered terminal handled by the program: the kernel
// sends `releaseSignal` before it switches away, and waits for
// LetTerminalGo; it sends `acquireSignal` once the terminal is back, which
// TerminalBack acknowledges. False where the terminal is not the
// program's to hold (not its controlling terminal, and no privilege).
bool HoldTerminalSwitches(int releaseSignal, int acquireSignal);
void LetTerminalGo();
void TerminalBack();
// Asks for the switch to virtual terminal `number`; false where refused.
bool ActivateTerminal(int number);

}  // namespace console

#endif
