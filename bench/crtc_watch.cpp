// Prints each output's mode as RandR tells of its changes, until killed: "DUMMY0 1024x768" for
// every output that is on at the start, then a line each time the CRTC that drives it is set
// ("DUMMY0 640x480", "DUMMY0 off"): the record of the mode switches on every monitor, which the
// screen's size alone does not show when there are several. A CRTC that drove no output at the
// start is named by its id. Setting the root window's property _KORVANE_BENCH_MARK (a 32-bit
// number N) puts the line "mark N" into the record: the X server sends a client its events in
// order, so every change before that moment is above it.
//   bench-crtc-watch
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

void Say(const std::string &output, int width, int height, bool on) {
    if (on)
        std::printf("%s %dx%d\n", output.c_str(), width, height);
    else
        std::printf("%s off\n", output.c_str());
    std::fflush(stdout);
}

} // namespace

int main() {
    Display *x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "bench-crtc-watch: no X display\n");
        return 1;
    }
    int event = 0, error = 0;
    if (!XRRQueryExtension(x, &event, &error)) {
        std::fprintf(stderr, "bench-crtc-watch: no RandR\n");
        return 1;
    }
    const Window root = DefaultRootWindow(x);
    XRRSelectInput(x, root, RRCrtcChangeNotifyMask);
    const Atom mark = XInternAtom(x, "_KORVANE_BENCH_MARK", False);
    XSelectInput(x, root, PropertyChangeMask);
    XSync(x, False);

    std::map<RRCrtc, std::string> names;
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
    for (int i = 0; res && i < res->ncrtc; ++i) {
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(x, res, res->crtcs[i]);
        if (!crtc)
            continue;
        if (crtc->noutput > 0) {
            XRROutputInfo *output = XRRGetOutputInfo(x, res, crtc->outputs[0]);
            if (output) {
                names[res->crtcs[i]] = output->name;
                XRRFreeOutputInfo(output);
            }
            Say(names[res->crtcs[i]], static_cast<int>(crtc->width), static_cast<int>(crtc->height),
                crtc->mode != None);
        }
        XRRFreeCrtcInfo(crtc);
    }
    if (res)
        XRRFreeScreenResources(res);
    std::puts("ready");
    std::fflush(stdout);

    for (;;) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == event + RRNotify &&
            reinterpret_cast<XRRNotifyEvent *>(&e)->subtype == RRNotify_CrtcChange) {
            const auto *change = reinterpret_cast<XRRCrtcChangeNotifyEvent *>(&e);
            auto known = names.find(change->crtc);
            const std::string name =
                known != names.end() ? known->second : "crtc " + std::to_string(change->crtc);
            Say(name, static_cast<int>(change->width), static_cast<int>(change->height),
                change->mode != None);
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
