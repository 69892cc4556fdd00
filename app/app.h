// Start-up: one pattern window per monitor, the message loop and teardown.
#ifndef PELCOR_APP_H
#define PELCOR_APP_H

#include <windows.h>

class PatternWindow;

extern HINSTANCE g_instance;
extern PatternWindow* g_mainWindow;

int CreateMainWindow(HINSTANCE instanceHandle);
int SupportsMultipleMonitors();
BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC hdc, LPRECT monitorRect, LPARAM data);
void CreateMonitorWindows();
void DestroyMonitorWindows();

#endif
