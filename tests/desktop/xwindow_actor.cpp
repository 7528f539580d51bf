// Plays a program's window for xmapwait's test: a top-level window with the given name and
// client size, mapped, black at first, then painted grey.
//   xwindow_actor flash NAME W H        maps and destroys such a window 20 times, as fast as it can
//   xwindow_actor show NAME W H MS      maps one, paints it after MS ms, prints the wall-clock
//                                       time in ns just before painting, and stays until killed
// and plays another X client for the display tests' lock:
//   xwindow_actor hold SELECTION        owns the selection with a window of its own, prints
//                                       "held", and stays until killed
//   xwindow_actor owner SELECTION       prints the window that owns the selection, or "none"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

Window Create(Display *x, const char *name, unsigned width, unsigned height) {
    const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, width, height, 0, 0,
                                         BlackPixel(x, DefaultScreen(x)));
    XStoreName(x, w, name);
    XMapWindow(x, w);
    return w;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        Display *x = XOpenDisplay(nullptr);
        if (!x)
            return 1;
        const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(x, XInternAtom(x, argv[2], False), w, CurrentTime);
        XSync(x, False);
        std::printf("held\n");
        std::fflush(stdout);
        pause();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "owner") == 0) {
        Display *x = XOpenDisplay(nullptr);
        if (!x)
            return 1;
        const Window owner = XGetSelectionOwner(x, XInternAtom(x, argv[2], False));
        if (owner == None)
            std::printf("none\n");
        else
            std::printf("0x%lx\n", owner);
        XCloseDisplay(x);
        return 0;
    }
    if (argc < 5 || (std::strcmp(argv[1], "show") == 0 && argc < 6)) {
        std::fprintf(stderr, "usage: xwindow_actor flash|show NAME W H [MS]\n");
        return 2;
    }
    Display *x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "xwindow_actor: no X display\n");
        return 1;
    }
    const std::unique_ptr<Display, int (*)(Display *)> closed(x, XCloseDisplay); // on each return
    const auto width = static_cast<unsigned>(std::atoi(argv[3]));
    const auto height = static_cast<unsigned>(std::atoi(argv[4]));
    if (std::strcmp(argv[1], "flash") == 0) {
        for (int i = 0; i < 20; ++i)
            XDestroyWindow(x, Create(x, argv[2], width, height));
        XSync(x, False);
        return 0;
    }
    const Window w = Create(x, argv[2], width, height);
    XSync(x, False);
    const long ms = std::atol(argv[5]);
    const timespec black{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&black, nullptr);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    XSetWindowBackground(x, w, 0x808080);
    XClearWindow(x, w);
    XSync(x, False);
    pause();
    return 0;
}
