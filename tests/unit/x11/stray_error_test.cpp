// What the program says of an X error it was not waiting for, and which
// errors end it: those that leave a monitor showing a false pattern.
#include "x11/stray_error.h"

#include <gtest/gtest.h>

namespace {

using x11::DescribeStrayError;
using x11::LeavesAFalsePicture;
using x11::StrayError;

// The protocol's numbers as a server sends them, from X11/X.h, Xproto.h
// and MIT-SHM's shm.h and shmproto.h (whose None googletest cannot take):
// errors, core requests, and MIT-SHM's requests, whose major opcode and
// first error the server chooses (here as one server does); and another
// extension's opcode.
enum {
  BadValue = 2,
  BadWindow = 3,
  BadMatch = 8,
  BadDrawable = 9,
  BadAccess = 10,
  BadAlloc = 11,
  BadColor = 12
};
enum {
  X_CreateWindow = 1,
  X_DestroyWindow = 4,
  X_ConfigureWindow = 12,
  X_ChangeProperty = 18,
  X_SetInputFocus = 42,
  X_ClearArea = 61,
  X_PutImage = 72,
  X_InstallColormap = 81,
  X_StoreColors = 89
};
enum { X_ShmAttach = 1, X_ShmDetach = 2, X_ShmPutImage = 3 };
constexpr int kShm = 130;
constexpr int BadShmSeg = 128;
constexpr int kOther = 140;

StrayError Failed(int error, int request, int minor) {
  StrayError failed;
  failed.errorCode = error;
  failed.requestCode = request;
  failed.minorCode = minor;
  return failed;
}

TEST(StrayError, OnlyARefusedPutOfThePatternEndsTheProgram) {
  const struct {
    int error;
    int request;
    int minor;
    int shmOpcode;
    bool ends;
  } cases[] = {
      {BadMatch, X_PutImage, 0, kShm, true},
      {BadAlloc, X_PutImage, 0, kShm, true},
      {BadShmSeg, kShm, X_ShmPutImage, kShm, true},
      {BadValue, kShm, X_ShmPutImage, kShm, true},
      // The colormap gone: the windows show the pattern in other colours.
      {BadColor, X_StoreColors, 0, kShm, true},
      {BadAccess, X_StoreColors, 0, kShm, true},
      // A put into a window that another client destroyed.
      {BadDrawable, X_PutImage, 0, kShm, false},
      {BadDrawable, kShm, X_ShmPutImage, kShm, false},
      // The attach is caught where it is made; a stray one leaves the
      // image in the program, put over the connection.
      {BadAccess, kShm, X_ShmAttach, kShm, false},
      {BadValue, kShm, X_ShmDetach, kShm, false},
      // Another extension's requests with the put's and StoreColors' codes
      // as their minor codes.
      {BadValue, kOther, X_ShmPutImage, kShm, false},
      {BadValue, kOther, X_StoreColors, kShm, false},
      // No MIT-SHM: no request is its, whatever the server numbers it.
      {BadValue, kShm, X_ShmPutImage, 0, false},
      {BadWindow, X_ConfigureWindow, 0, kShm, false},
      {BadWindow, X_DestroyWindow, 0, kShm, false},
      {BadWindow, X_ChangeProperty, 0, kShm, false},
      {BadMatch, X_SetInputFocus, 0, kShm, false},
      {BadColor, X_InstallColormap, 0, kShm, false},
      {BadWindow, X_ClearArea, 0, kShm, false},
      {BadAlloc, X_CreateWindow, 0, kShm, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeavesAFalsePicture(Failed(c.error, c.request, c.minor), c.shmOpcode), c.ends)
        << "error " << c.error << " of request " << c.request << "." << c.minor << " with MIT-SHM at "
        << c.shmOpcode;
  }
}

TEST(StrayError, OneLineNamingTheErrorTheRequestAndTheResource) {
  const struct {
    StrayError error;
    bool ending;
    const char* line;
  } cases[] = {
      {{"BadWindow (invalid Window parameter)", "X_DestroyWindow", BadWindow, X_DestroyWindow, 0, 0x400007},
       false,
       "pelcor: X error BadWindow (invalid Window parameter) in X_DestroyWindow on 0x400007\n"},
      {{"BadMatch (invalid parameter attributes)", "X_ShmPutImage", BadMatch, kShm, X_ShmPutImage, 0x200002},
       true,
       "pelcor: X error BadMatch (invalid parameter attributes) in X_ShmPutImage on 0x200002; a monitor may "
       "not show the pattern as it is, so pelcor ends\n"},
      // A request the error database does not name: its numbers.
      {{"BadValue (integer parameter out of range for operation)", "", BadValue, kOther, 17, 0},
       false,
       "pelcor: X error BadValue (integer parameter out of range for operation) in request 140.17 on 0x0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeStrayError(c.error, c.ending), c.line);
}

}  // namespace
