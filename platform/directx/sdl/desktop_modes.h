// The X desktop's screen layout (RandR: screen size, and each CRTC's mode, position, rotation,
// panning and outputs, so also which outputs are on; the primary output), read before a display
// test switches a mode and put back when the test ends, when the program ends and should the
// display helper die. SDL's own mode restore sets only the mode and resizes the screen to it,
// which loses a second monitor's place, panning and a screen larger than the mode. Only X has
// modes that outlive the program that set them; on Wayland a client's full-screen mode ends
// with the client.
#pragma once

#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace sdldx {

struct RestoreResult {
    bool ok = true;
    std::string what; // in plain words: what was done, or why it failed
};

class DesktopLayout {
  public:
    // The layout of the X display named by DISPLAY, or none when there is no X display or it
    // has no RandR 1.3.
    static std::unique_ptr<DesktopLayout> Read();
    virtual ~DesktopLayout() = default;

    // Puts the layout back where it differs, over a connection of its own or over `x`, and
    // checks that it is back.
    virtual RestoreResult Restore(::Display *x = nullptr) const = 0;
    // "1024 x 768"
    virtual std::string ScreenSize() const = 0;
};

// Whether the X display named by DISPLAY is Xwayland; false without an X display.
bool XServerIsXwayland();

// Whether the X display named by DISPLAY answers.
bool XDisplayReachable();

} // namespace sdldx
