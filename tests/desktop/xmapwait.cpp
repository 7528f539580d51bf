// Waits for the first frame of a top-level X window with the given name: the window is
// viewable, its size is the given client size, the screen is at the size it had when the wait
// began (a full-screen test window of the same name on a switched screen does not count), and
// it is drawn: the pixel at (width - 4, 4), in the dialog's top margin, is no longer black (a new
// window's content). Prints the wall-clock time in nanoseconds and ends. Started before the
// program it waits for, so that nothing is missed; prints "ready" once it listens.
//   xmapwait NAME [SECONDS] [WIDTHxHEIGHT]   (default size 434x326)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>

namespace {

// A window can be gone by the time it is asked about (Wine destroys and remakes its X windows):
// the call that failed answers "no", it does not end the wait.
int IgnoreGoneWindows(Display *x, XErrorEvent *e) {
    if (e->error_code == BadWindow || e->error_code == BadMatch || e->error_code == BadDrawable)
        return 0;
    char text[256];
    XGetErrorText(x, e->error_code, text, sizeof text);
    std::fprintf(stderr, "xmapwait: X error %s (request %d)\n", text, e->request_code);
    std::exit(1);
}

bool Named(Display *x, Window w, const char *name) {
    char *found = nullptr;
    const bool same = XFetchName(x, w, &found) && found && std::strcmp(found, name) == 0;
    if (found)
        XFree(found);
    return same;
}

struct Size {
    unsigned width = 0, height = 0;
    bool operator==(const Size &) const = default;
};

// Asked of the server each time: Xlib's DisplayWidth keeps the size the connection began with.
Size RootSize(Display *x) {
    Window root;
    int px, py;
    unsigned w = 0, h = 0, border, depth;
    if (!XGetGeometry(x, DefaultRootWindow(x), &root, &px, &py, &w, &h, &border, &depth))
        return {};
    return {w, h};
}

bool Mapped(Display *x, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(x, w, &a) && a.map_state != IsUnmapped;
}

bool Placed(Display *x, Window w, Size client, Size desktop) {
    XWindowAttributes a{};
    return XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable &&
           Size{static_cast<unsigned>(a.width), static_cast<unsigned>(a.height)} == client &&
           RootSize(x) == desktop;
}

// False too when the window is gone (XGetImage fails).
bool Drawn(Display *x, Window w, Size client) {
    XImage *pixel =
        XGetImage(x, w, static_cast<int>(client.width) - 4, 4, 1, 1, AllPlanes, ZPixmap);
    if (!pixel)
        return false;
    const unsigned long value = XGetPixel(pixel, 0, 0);
    XDestroyImage(pixel);
    return value != 0;
}

} // namespace

int main(int argc, char **argv) {
    Size client{434, 326};
    if (argc < 2 ||
        (argc > 3 && std::sscanf(argv[3], "%ux%u", &client.width, &client.height) != 2)) {
        std::fprintf(stderr, "usage: xmapwait NAME [SECONDS] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    Display *x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "xmapwait: no X display\n");
        return 1;
    }
    const std::unique_ptr<Display, int (*)(Display *)> closed(x, XCloseDisplay); // on each return
    XSetErrorHandler(IgnoreGoneWindows);
    // The root's own ConfigureNotify tells of a mode switch.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask | StructureNotifyMask);
    XSync(x, False);
    const Size desktop = RootSize(x);
    std::puts("ready");
    std::fflush(stdout);

    Window candidate = 0; // the last window of that name seen mapped
    bool placed = false, changed = false;
    const time_t end = std::time(nullptr) + seconds;
    while (std::time(nullptr) < end) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            switch (e.type) {
            case CreateNotify:
                XSelectInput(x, e.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
                // Mapped before the selection took effect: its MapNotify went to the window
                // manager's frame only.
                if (Mapped(x, e.xcreatewindow.window) && Named(x, e.xcreatewindow.window, argv[1]))
                    candidate = e.xcreatewindow.window;
                changed = true;
                break;
            case MapNotify:
                if (e.xmap.window != candidate && Named(x, e.xmap.window, argv[1]))
                    candidate = e.xmap.window;
                changed = true;
                break;
            case PropertyNotify: // named after it was mapped
                if (e.xproperty.atom == XA_WM_NAME && e.xproperty.window != candidate &&
                    Mapped(x, e.xproperty.window) && Named(x, e.xproperty.window, argv[1])) {
                    candidate = e.xproperty.window;
                    changed = true;
                }
                break;
            case UnmapNotify:
            case DestroyNotify:
            case ConfigureNotify:
                changed = true;
                break;
            default:
                break;
            }
        }
        if (candidate && changed) {
            placed = Placed(x, candidate, client, desktop);
            changed = false;
        }
        if (candidate && placed) {
            // Drawing sends no event, nor need the window get an Expose (a child window of Wine's
            // may cover it): polled, and the place checked again when the pixel is drawn.
            if (Drawn(x, candidate, client) && Placed(x, candidate, client, desktop)) {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::printf("%lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                return 0;
            }
            if (!XPending(x)) {
                const timespec pause{0, 500000};
                nanosleep(&pause, nullptr);
            }
            continue;
        }
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, 100);
    }
    std::fprintf(stderr, "xmapwait: no frame of a window named %s at %ux%u within %d s\n", argv[1],
                 client.width, client.height, seconds);
    if (candidate) { // what was missing
        XWindowAttributes a{};
        XGetWindowAttributes(x, candidate, &a);
        const Size screen = RootSize(x);
        std::fprintf(
            stderr, "xmapwait: the last one seen mapped, 0x%lx: %s, %dx%d, screen %ux%u, %s\n",
            candidate, a.map_state == IsViewable ? "viewable" : "not viewable", a.width, a.height,
            screen.width, screen.height, Drawn(x, candidate, client) ? "drawn" : "not drawn");
    }
    return 1;
}
