// The display lock as an X selection, taken with the server grabbed so that looking for an
// owner and becoming it are one step. Any X client can own a selection of any name, so the
// holder's window carries a seal (platform/unix/seal.h) of its own id: a copy of ours of this user
// proves itself with it, and only such a holder is waited for.
#include "platform/directx/sdl/display_lock.h"

#include "platform/unix/seal.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sdldx {
namespace {
constexpr const char *kSelection = "_KORVANE_SETUP_DISPLAY_TEST";
constexpr const char *kSealProperty = "_KORVANE_SETUP_DISPLAY_TEST_SEAL";

int IgnoreXError(::Display *, XErrorEvent *) {
    return 0;
}

std::string OwnerText(Window owner) {
    return "display-test-owner " + std::to_string(owner);
}

// Whether the selection's owner window carries this user's seal of its id.
bool ProvedOurs(::Display *x, Window owner, Atom property) {
    const auto previous = XSetErrorHandler(IgnoreXError); // the owner may be gone meanwhile
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::string seal;
    if (XGetWindowProperty(x, owner, property, 0, 64, False, XA_STRING, &type, &format, &items,
                           &after, &data) == Success &&
        type == XA_STRING && format == 8 && data)
        seal.assign(reinterpret_cast<const char *>(data), items);
    if (data)
        XFree(data);
    XSync(x, False);
    XSetErrorHandler(previous);
    return !seal.empty() && userseal::Sealed(OwnerText(owner), seal);
}
} // namespace

std::unique_ptr<DisplayLock> DisplayLock::Acquire(int waitMs, std::string *error) {
    std::unique_ptr<DisplayLock> lock(new DisplayLock());
    const char *name = std::getenv("DISPLAY");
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
    const Window owner = XCreateWindow(x, DefaultRootWindow(x), -10, -10, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, CWOverrideRedirect, &attributes);
    const Atom sealProperty = XInternAtom(x, kSealProperty, False);
    // Sealed before it owns the selection: a waiter never sees it without its proof.
    if (const std::optional<std::string> seal = userseal::Seal(OwnerText(owner)))
        XChangeProperty(x, owner, sealProperty, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(seal->data()),
                        static_cast<int>(seal->size()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // The holder is asked for its proof with the server grabbed: a holder that lets go
        // meanwhile (its window gone) would otherwise read as one without a proof.
        XGrabServer(x);
        const Window holder = XGetSelectionOwner(x, selection);
        const bool provedOurs = holder != None && ProvedOurs(x, holder, sealProperty);
        if (holder == None)
            XSetSelectionOwner(x, selection, owner, CurrentTime);
        XUngrabServer(x);
        XSync(x, False);
        if (holder == None && XGetSelectionOwner(x, selection) == owner)
            return lock;
        if (holder != None && !provedOurs) {
            // Not a copy of ours of this user: nothing to wait for, and nothing to trust.
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", holder);
            lock->held_ = false;
            lock->note_ = "the display tests' lock (the X selection " + std::string(kSelection) +
                          ") is held by an X client that is not a Korvane Setup program of this "
                          "user (window " +
                          id + "): the displays are tested without waiting for it";
            return lock;
        }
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
