// The form framework the dialog is written against: the application object, the form and the
// standard controls. Native Win32 controls on Windows, Qt 6 Widgets elsewhere; both give the
// list and button behaviour the program relies on.
#pragma once

#ifdef _WIN32
#include "platform/vcl/win32/forms.h"
#else
#include "platform/vcl/qt/forms.h"
#endif
