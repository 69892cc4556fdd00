#include "console/terminal_number.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

std::string Stat(const std::string& command, long terminal) {
  return "1234 (" + command + ") S 1 1234 1234 " + std::to_string(terminal) + " 1234 4194560 0 0 0 0";
}

TEST(TerminalNumber, OnlyTheVirtualTerminalsOneToSixtyThreeCount) {
  struct Case {
    long ttyNr;
    int number;
  };
  const Case cases[] = {
      {0, 0},                       // no controlling terminal
      {(4 << 8) | 1, 1},            // /dev/tty1
      {(4 << 8) | 3, 3},            // /dev/tty3
      {(4 << 8) | 63, 63},          // the last virtual terminal
      {(4 << 8) | 0, 0},            // /dev/tty0 is no terminal of its own
      {(4 << 8) | 64, 0},           // /dev/ttyS0
      {(4 << 8) | 65, 0},           // /dev/ttyS1, the rig's shell
      {(136 << 8) | 2, 0},          // /dev/pts/2, ssh
      {(136 << 8) | (1 << 20), 0},  // a pseudo-terminal with a high minor
      {(5 << 8) | 1, 0},            // /dev/console
  };
  for (const Case& c : cases)
    EXPECT_EQ(ControllingVirtualTerminal(Stat("pelcor", c.ttyNr)), c.number) << c.ttyNr;
}

TEST(TerminalNumber, ACommandNameWithSpacesAndParenthesesIsSkippedWhole) {
  EXPECT_EQ(ControllingVirtualTerminal(Stat("a) S 1 1 1 1025 (b", (4 << 8) | 2)), 2);
  EXPECT_EQ(ControllingVirtualTerminal(Stat("my prog", (4 << 8) | 5)), 5);
}

TEST(TerminalNumber, TextThatCannotBeReadGivesNone) {
  EXPECT_EQ(ControllingVirtualTerminal(""), 0);
  EXPECT_EQ(ControllingVirtualTerminal("1234 pelcor S 1 1 1 1025"), 0);
  EXPECT_EQ(ControllingVirtualTerminal("1234 (pelcor) S 1"), 0);
  EXPECT_EQ(ControllingVirtualTerminal("1234 (pelcor) S x y z w"), 0);
}

}  // namespace
}  // namespace console
