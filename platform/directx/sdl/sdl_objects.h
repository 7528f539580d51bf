// Inside the SDL backend: the displays as the layer lists them, the DirectDraw object, and the
// dialog's focus after a display test.
#pragma once

#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/display_helper.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace sdldx::detail {

struct DisplayDriver {
    int index; // SDL's display index
    std::string description;
    std::string name;
    GUID guid;
    bool primary;
};

// SDL's video must be running in the helper. On failure the result and its reason are noted.
std::vector<DisplayDriver> ListDisplays(DisplayHelper &helper, HRESULT *result);

// A DirectDraw object for the display; it keeps SDL's video running in the helper while it
// lives.
IDirectDraw *NewDirectDraw(std::unique_ptr<VideoUse> video, DisplayDriver display);

// The full-screen window took the X input focus; gives it back to the window of that handle.
void GiveXFocusBack(HWND hwnd, const std::string &videoDriver);

// The program's own X connection for the layer's X work around the tests (the layout kept for
// a helper that dies, the focus given back): opened at its first use and kept, so that a test
// costs no connection of its own. Null without an X display.
::Display *ProgramX();

} // namespace sdldx::detail
