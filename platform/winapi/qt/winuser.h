// The window lookup of the platform: handles of the application's top-level windows.
#pragma once

#include <cstdint>

struct HWND__;
using HWND = HWND__ *;

// The top-level window, hidden ones included, whose title equals windowName ignoring letter
// case; null when there is none. Only windows whose native window exists are found. The class
// name is not used by this program and must be null.
HWND FindWindowA(const char *className, const char *windowName);

// True while the handle names an existing top-level window of this application.
bool IsWindow(HWND window);

// Brings the window to the front and gives it the keyboard focus it had.
bool SetForegroundWindow(HWND window);
