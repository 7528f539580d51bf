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
    // The layout of the X display named by DISPLAY (over a connection of its own, or over `x`),
    // or none when there is no X display or it has no RandR 1.3.
    static std::unique_ptr<DesktopLayout> Read(::Display *x = nullptr);
    virtual ~DesktopLayout() = default;

    // Puts the layout back where it differs, over a connection of its own or over `x`, and
    // checks that it is back.
    virtual RestoreResult Restore(::Display *x = nullptr) const = 0;
    // "1024 x 768"
    virtual std::string ScreenSize() const = 0;

    // A record of the layout on the X server (a property of the root window, which the server
    // keeps until it is deleted or the server ends), so that the layout outlives the program and
    // the helper killed together: written before a test switches to its width x height mode,
    // and again once it has switched (`switched`: with the server's time of that change),
    // removed once the layout is back (ForgetRecord). Sealed as this user's (platform/unix/seal.h);
    // without a key for the seal there is no record. Over a connection of its own, or over `x`.
    virtual void Record(int width, int height, bool switched = false,
                        ::Display *x = nullptr) const = 0;
    // Removes the record, over a connection of its own or over `x`.
    static void ForgetRecord(::Display *x = nullptr);
    // Puts back the layout of a record that a killed test of this user's left behind when
    // nothing changed the screen's configuration since that test switched it (or, for a test
    // killed before its switch was recorded, when the screen still looks as that test made
    // it); a layout changed since is the player's and is left as it is. The record is removed.
    // A record without this user's seal is neither applied nor removed. Only for the holder of the
    // display lock, so that a running program's test is never undone under it. Says in plain words
    // what was done; empty when there was no record or the layout was already back.
    static std::string RecoverLeftBehind(::Display *x = nullptr);
    // What RecoverLeftBehind would find, changing nothing: empty when there is no record.
    static std::string LeftBehindRecord(::Display *x = nullptr);

    // For a connection kept open across several layouts: lets it hear of the screen's changes,
    // so that a layout read over it has the screen's size in millimetres as it is now.
    static void FollowScreenChanges(::Display *x);
    // When the screen's configuration last changed, by anyone: RandR's times of the last mode
    // set and of the last change of outputs, as one text; empty without RandR. Two equal
    // readings mean nothing was switched, plugged or unplugged in between.
    static std::string ChangeStamp(::Display *x);
};

// Whether the X display named by DISPLAY is Xwayland; false without an X display.
bool XServerIsXwayland();

// Whether the X display named by DISPLAY answers.
bool XDisplayReachable();

} // namespace sdldx
