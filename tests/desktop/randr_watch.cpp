// Prints the X screen's size, then a line each time it changes ("640x480"), until killed: the
// record of every mode switch that a display test makes. A test that sets the root window's
// property _KORVANE_TEST_MARK (a 32-bit number N) gets the line "mark N" in the record: the X
// server sends a client its events in order, so every switch before that moment is above it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>

int main() {
    Display *x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "randr_watch: no X display\n");
        return 1;
    }
    int event = 0, error = 0;
    if (!XRRQueryExtension(x, &event, &error)) {
        std::fprintf(stderr, "randr_watch: no RandR\n");
        return 1;
    }
    const Window root = DefaultRootWindow(x);
    XRRSelectInput(x, root, RRScreenChangeNotifyMask);
    const Atom mark = XInternAtom(x, "_KORVANE_TEST_MARK", False);
    XSelectInput(x, root, PropertyChangeMask);
    std::printf("%dx%d\n", DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x)));
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == event + RRScreenChangeNotify) {
            const auto *change = reinterpret_cast<XRRScreenChangeNotifyEvent *>(&e);
            std::printf("%dx%d\n", change->width, change->height);
            std::fflush(stdout);
        } else if (e.type == PropertyNotify && e.xproperty.atom == mark &&
                   e.xproperty.state == PropertyNewValue) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(x, root, mark, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                   &after, &data) == Success &&
                data && type == XA_CARDINAL && format == 32 && count == 1)
                std::printf("mark %lu\n", *reinterpret_cast<unsigned long *>(data));
            if (data)
                XFree(data);
            std::fflush(stdout);
        }
    }
}
