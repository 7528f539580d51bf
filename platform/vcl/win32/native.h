// The windows behind the form framework's controls, for tests and assistive technology.
#pragma once

#include "platform/vcl/forms.h"

#include <windows.h>

namespace vcl {

// The child window; null for a graphic control (a bevel, a picture), which the form draws.
HWND Handle(const TControl *control);
HWND Handle(const TForm *form);

} // namespace vcl
