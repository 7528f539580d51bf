// What the SDL backend found out about the machine: why a call failed, which renderer it met,
// which SDL drivers it ran on. For the device report; the dialog never asks.
#pragma once

#include "platform/directx/sdl/renderer.h"

#include <optional>
#include <string>
#include <vector>

namespace sdldx {

// Why a call failed, as far as the player can do something about it. Each failure carries one,
// from where it is found (in the program or in the display helper) to the device report, which
// picks its advice by it.
enum class Cause {
    None,               // the call did not fail
    SoftwareRenderer,   // OpenGL runs on the CPU
    No640x480,          // the display offers no full-screen 640 x 480
    DidNotSwitch,       // the display took the mode but did not show it full-screen
    NoGlLibrary,        // the OpenGL library (libGL.so.1) cannot be loaded
    NoGlx,              // no OpenGL on the display
    OverlappingScreens, // a separate X screen that a window cannot be put on
    DesktopDepth,       // the desktop runs below 16 bits per pixel
    NoDepthBuffer,      // no double-buffered OpenGL mode with a 16-bit depth buffer
    DriverCrashed,      // the display helper died inside the display driver
    DriverHung,         // the display helper did not answer in time
    NoDisplay,          // no display to open at all
    UnsafeHelper,       // the display helper lies where others could have replaced it
    Other,
};
inline constexpr int kCauseCount = static_cast<int>(Cause::Other) + 1;

// Plain words on the layer's most recent call (enumerations, DirectDrawCreate and the
// interface methods other than AddRef and Release): why it failed, or what it did.
std::string LastDetail();
// The cause of that call's failure; Cause::None when it succeeded.
Cause LastCause();

// What the driver reported of itself in the most recent CreateDevice; none when that call
// did not get as far as an OpenGL context.
std::optional<RendererReport> LastRenderer();

// The SDL video and audio drivers the layer last started ("x11", "pulseaudio"), or empty.
std::string VideoDriver();
std::string AudioDriver();

// What the start of SDL's video did about a desktop layout that a display test, killed
// together with its program, left behind ("... its layout was put back first (1024 x 768)");
// empty when there was none.
std::string LeftBehindLayout();
// Whether the start of SDL's video puts such a layout back (it does unless told otherwise): a
// report that promises not to switch the screen only says that a record is there.
void PutBackLeftBehindLayouts(bool putBack);

// Starts the display helper and SDL's video in it for the display tests to come, and returns at
// once: both start while the program sets up its window. For a program whose start-up tests the
// displays; the first test takes over the started video (or learns why it did not start).
void StartDisplayTestsEarly();

// Whether SDL is running: only while an object of the layer lives or an enumeration runs.
bool SdlRunning();

// SDL's log messages go nowhere unless this lets them through to standard error.
void ShowSdlLog(bool show);

// SDL's version as linked, and as built against when they differ: "2.26.5".
std::string SdlVersion();

// Whether an X display answers for the window the report's probes need; without one the
// report is made without a window system.
bool XDisplayAnswers();

// The kind of graphical session: "X11", "Xwayland", "Wayland with Xwayland", "Wayland",
// or "none".
std::string SessionType();

// What the OpenGL driver says of itself on the desktop, asked in the display helper without
// switching the screen (a small hidden window and a context).
struct GlDriverInfo {
    bool read = false;
    std::string error; // why it could not be read
    RendererReport renderer;
    std::string version; // GL_VERSION
};
GlDriverInfo ReadGlDriver();

// Each display as the display enumeration describes it, with the full-screen modes it offers
// ("1024x768x24@60"); no mode switch.
struct DisplayModes {
    std::string description;
    std::vector<std::string> modes;
};
std::vector<DisplayModes> ListDisplayModes();

} // namespace sdldx
