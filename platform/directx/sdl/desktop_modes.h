// The X desktop's screen layout (RandR: screen size and each CRTC's mode, position, rotation
// and outputs), read before a display test switches a mode and put back should the display
// helper die with a mode of ours in force. Only X has modes that outlive the program that set
// them; on Wayland a client's full-screen mode ends with the client.
#pragma once

#include <memory>
#include <string>

namespace sdldx {

class DesktopLayout {
  public:
    // The layout of the X display named by DISPLAY, or none when there is no X display or it
    // has no RandR 1.2.
    static std::unique_ptr<DesktopLayout> Read();
    virtual ~DesktopLayout() = default;

    // Puts the layout back where it differs; returns what it did, in plain words.
    virtual std::string Restore() const = 0;
    // "1024 x 768"
    virtual std::string ScreenSize() const = 0;
};

// Whether the X display named by DISPLAY is Xwayland; false without an X display.
bool XServerIsXwayland();

// Whether the X display named by DISPLAY answers.
bool XDisplayReachable();

} // namespace sdldx
