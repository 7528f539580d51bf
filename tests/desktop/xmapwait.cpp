// Waits until a top-level X window with the given name is mapped and drawn: the pixel at
// (430, 4), in the dialog's top margin, is no longer black (a new window's content). Prints the
// wall-clock time in nanoseconds and ends. Started before the program it waits for, so that
// nothing is missed.
//   xmapwait NAME [SECONDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace {

bool Named(Display *x, Window w, const char *name) {
    char *found = nullptr;
    const bool same = XFetchName(x, w, &found) && found && std::strcmp(found, name) == 0;
    if (found)
        XFree(found);
    return same;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xmapwait NAME [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    Display *x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "xmapwait: no X display\n");
        return 1;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    std::puts("ready");
    std::fflush(stdout);
    Window mapped = 0;
    const time_t end = std::time(nullptr) + seconds;
    while (std::time(nullptr) < end) {
        if (!XPending(x)) {
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == CreateNotify)
            XSelectInput(x, e.xcreatewindow.window, ExposureMask | StructureNotifyMask);
        if (e.type == MapNotify && !mapped && Named(x, e.xmap.window, argv[1]))
            mapped = e.xmap.window;
        if (e.type == Expose && mapped && e.xexpose.window == mapped) {
            for (;;) { // drawn: polled, since drawing sends no event
                XImage *pixel = XGetImage(x, mapped, 430, 4, 1, 1, AllPlanes, ZPixmap);
                const unsigned long value = pixel ? XGetPixel(pixel, 0, 0) : 0;
                if (pixel)
                    XDestroyImage(pixel);
                if (value != 0 || std::time(nullptr) >= end)
                    break;
                const timespec pause{0, 500000};
                nanosleep(&pause, nullptr);
            }
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            return 0;
        }
    }
    std::fprintf(stderr, "xmapwait: no window named %s within %d s\n", argv[1], seconds);
    return 1;
}
