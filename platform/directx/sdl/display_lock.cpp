// The display lock as an X selection, taken with the server grabbed so that looking for an
// owner and becoming it are one step.
#include "platform/directx/sdl/display_lock.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace sdldx {
namespace {
// Each attempt runs over a connection that the lock object owns, so a failed return and the
// destructor both release everything by closing it.
constexpr const char *kSelection = "_KORVANE_SETUP_DISPLAY_TEST";
}

std::unique_ptr<DisplayLock> DisplayLock::Acquire(int waitMs, std::string *error) {
    std::unique_ptr<DisplayLock> lock(new DisplayLock());
    const char *name = std::getenv("DISPLAY");
    // Here x_ stays null: the caller gets a lock that holds nothing, and the destructor has
    // nothing to close.
    if (!name || !*name)
        return lock;
    lock->x_ = XOpenDisplay(nullptr);
    ::Display *x = lock->x_;
    if (!x) {
        *error = std::string("cannot connect to the X display \"") + name + "\"";
        return nullptr;
    }
    const Atom selection = XInternAtom(x, kSelection, False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Never mapped: the window exists only because a selection needs a window as its owner.
    const Window owner = XCreateWindow(x, DefaultRootWindow(x), -10, -10, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, CWOverrideRedirect, &attributes);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        XGrabServer(x);
        const bool free = XGetSelectionOwner(x, selection) == None;
        if (free)
            XSetSelectionOwner(x, selection, owner, CurrentTime);
        XUngrabServer(x);
        // Xlib buffers the ungrab; without this flush the server could stay grabbed, and other
        // clients stalled, through the sleep below.
        XSync(x, False);
        if (free && XGetSelectionOwner(x, selection) == owner)
            return lock;
        // Tested after the attempt, so a waitMs of 0 still tries once. The message rounds down:
        // 1500 ms reads as 1 s.
        if (std::chrono::steady_clock::now() >= until) {
            *error = "another Korvane Setup program is testing the displays of \"" +
                     std::string(name) + "\" and did not finish within " +
                     std::to_string(waitMs / 1000) + " s";
            return nullptr;
        }
        lock->waited_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

DisplayLock::~DisplayLock() {
    if (x_)
        XCloseDisplay(x_); // the server lets go of the selection with the connection
}

} // namespace sdldx
