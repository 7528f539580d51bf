// The program's X connection for the layer, and the dialog's X input focus after a display test.
#include "platform/directx/sdl/desktop_modes.h"
#include "platform/directx/sdl/sdl_objects.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>

namespace sdldx::detail {
namespace {

int IgnoreXError(::Display *, XErrorEvent *) {
    return 0;
}

} // namespace

::Display *ProgramX() {
    static ::Display *const x = [] {
        const char *name = std::getenv("DISPLAY");
        ::Display *opened = name && *name ? XOpenDisplay(nullptr) : nullptr;
        DesktopLayout::FollowScreenChanges(opened);
        return opened;
    }();
    return x;
}

// The full-screen window took the X input focus at the server's current time. The toolkit
// asks for it back with the time of the last event it saw, which the server ignores as
// older; a request at the current time is not. On X the handle is the window's X id.
void GiveXFocusBack(HWND hwnd, const std::string &videoDriver) {
    if (videoDriver != "x11")
        return;
    ::Display *x = ProgramX();
    if (!x)
        return;
    // The handle may name no X window at all (another toolkit platform): errors are ignored.
    const auto previous = XSetErrorHandler(IgnoreXError);
    const auto w = static_cast<Window>(reinterpret_cast<std::uintptr_t>(hwnd));
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(x, w, &attrs) && attrs.map_state == IsViewable)
        XSetInputFocus(x, w, RevertToParent, CurrentTime);
    XSync(x, False);
    XSetErrorHandler(previous);
}

} // namespace sdldx::detail
