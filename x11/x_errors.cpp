#include "x11/x_errors.h"

#include <cstdio>
#include <string>

#include "x11/stray_error.h"

namespace x11 {

namespace {

// Xlib's handlers take no context of their own: one display, one program.
struct ExtensionOpcode {
  const char* name;
  int major;
};
ExtensionOpcode extensions[] = {{"MIT-SHM", 0}, {"RANDR", 0}, {"XINERAMA", 0}};
bool patternLost = false;
int refusals = 0;

int ShmOpcode() {
  return extensions[0].major;
}

// The request's name from Xlib's error database, as Xlib's own handler
// looks it up; "" when the database has none.
std::string RequestName(Display* display, const XErrorEvent& event) {
  std::string key;
  if (event.request_code < 128) {
    key = std::to_string(event.request_code);
  } else {
    for (const ExtensionOpcode& extension : extensions) {
      if (extension.major == event.request_code)
        key = std::string(extension.name) + "." + std::to_string(event.minor_code);
    }
  }
  if (key.empty()) return "";
  char name[128] = "";
  XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", name, sizeof(name));
  return name;
}

// An X error is the server's answer to one request; it does not end the
// connection, and the other requests go on. The pattern is drawn here, in
// the program's own images, and each window takes it anew from them at
// every Expose. A refused hint, property, focus or configuration leaves
// what the monitors show as the pattern draws it; a window that another
// client destroyed leaves its monitor plainly without the pattern, as one
// whose picture cannot be made is left black. The program goes on. A
// refused put of the image or of its colours does not leave it so: a
// monitor would show part of the pattern, or the pattern in other colours,
// which a user who tests the monitor would take for the monitor's fault.
// Then the program ends.
int ReportError(Display* display, XErrorEvent* event) {
  StrayError error;
  char text[128] = "";
  XGetErrorText(display, event->error_code, text, sizeof(text));
  error.errorText = text;
  error.requestName = RequestName(display, *event);
  error.errorCode = event->error_code;
  error.requestCode = event->request_code;
  error.minorCode = event->minor_code;
  error.resource = event->resourceid;
  const bool ending = LeavesAFalsePicture(error, ShmOpcode());
  if (ending) patternLost = true;
  std::fputs(DescribeStrayError(error, ending).c_str(), stderr);
  return 0;
}

int CountRefusal(Display* /*display*/, XErrorEvent* /*event*/) {
  ++refusals;
  return 0;
}

}  // namespace

void ReportStrayErrors(Display* display) {
  for (ExtensionOpcode& extension : extensions) {
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, extension.name, &extension.major, &firstEvent, &firstError))
      extension.major = 0;
  }
  XSetErrorHandler(ReportError);
}

bool PatternLost() {
  return patternLost;
}

bool RefusedByServer(Display* display, const std::function<void()>& requests) {
  XSync(display, False);
  refusals = 0;
  const XErrorHandler before = XSetErrorHandler(CountRefusal);
  requests();
  XSync(display, False);
  XSetErrorHandler(before);
  return refusals > 0;
}

}  // namespace x11
