// Prints the X screen's size, then a line each time it changes ("640x480"), until killed: the
// record of every mode switch that a display test makes.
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
    std::printf("%dx%d\n", DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x)));
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == event + RRScreenChangeNotify) {
            const auto *change = reinterpret_cast<XRRScreenChangeNotifyEvent *>(&e);
            std::printf("%dx%d\n", change->width, change->height);
            std::fflush(stdout);
        }
    }
}
