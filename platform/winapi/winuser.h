// The window lookup: FindWindowA and the window handle. On Windows it is user32's own;
// elsewhere the top-level windows of the application's form framework stand in.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/winapi/qt/winuser.h"
#endif
