// Reading and putting back the X screen layout with RandR, as a display configuration tool does:
// CRTCs that do not fit the old screen size are switched off first, then the size is set, then
// each CRTC gets its old mode back.
#include "platform/directx/sdl/desktop_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <vector>

namespace sdldx {
namespace {

int IgnoreXError(::Display *, XErrorEvent *) {
    return 0;
}

struct Crtc {
    RRCrtc id;
    RRMode mode;
    int x, y;
    unsigned width, height;
    Rotation rotation;
    std::vector<RROutput> outputs;

    bool operator==(const Crtc &o) const {
        return id == o.id && mode == o.mode && x == o.x && y == o.y && rotation == o.rotation &&
               outputs == o.outputs;
    }
};

struct Screen {
    int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
    std::vector<Crtc> crtcs;
};

Screen ReadScreen(::Display *x, Window root) {
    Screen s;
    s.width = DisplayWidth(x, DefaultScreen(x));
    s.height = DisplayHeight(x, DefaultScreen(x));
    s.mmWidth = DisplayWidthMM(x, DefaultScreen(x));
    s.mmHeight = DisplayHeightMM(x, DefaultScreen(x));
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
    if (!res)
        return s;
    for (int i = 0; i < res->ncrtc; ++i) {
        XRRCrtcInfo *info = XRRGetCrtcInfo(x, res, res->crtcs[i]);
        if (!info)
            continue;
        s.crtcs.push_back({res->crtcs[i], info->mode, info->x, info->y, info->width, info->height,
                           info->rotation,
                           std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return s;
}

class XDesktopLayout : public DesktopLayout {
  public:
    explicit XDesktopLayout(Screen saved) : saved_(std::move(saved)) {}

    std::string Restore() const override {
        ::Display *x = XOpenDisplay(nullptr);
        if (!x)
            return "cannot reach the X display to put the desktop mode back";
        const auto previous = XSetErrorHandler(IgnoreXError);
        const Window root = DefaultRootWindow(x);
        XGrabServer(x);
        const Screen now = ReadScreen(x, root);
        std::string done;
        const bool sizeDiffers = now.width != saved_.width || now.height != saved_.height;
        XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
        if (res) {
            // A CRTC that is to change, or that would not fit the old size, goes off first.
            for (const Crtc &c : now.crtcs) {
                const auto old = std::find_if(saved_.crtcs.begin(), saved_.crtcs.end(),
                                              [&](const Crtc &o) { return o.id == c.id; });
                const bool changes = old == saved_.crtcs.end() || !(*old == c);
                const bool fits = c.x + static_cast<int>(c.width) <= saved_.width &&
                                  c.y + static_cast<int>(c.height) <= saved_.height;
                if (c.mode != None && (changes || !fits))
                    XRRSetCrtcConfig(x, res, c.id, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr,
                                     0);
            }
            if (sizeDiffers) {
                XRRSetScreenSize(x, root, saved_.width, saved_.height, saved_.mmWidth,
                                 saved_.mmHeight);
                done = "screen " + ScreenSize();
            }
            for (const Crtc &old : saved_.crtcs) {
                const auto c = std::find_if(now.crtcs.begin(), now.crtcs.end(),
                                            [&](const Crtc &n) { return n.id == old.id; });
                if (c != now.crtcs.end() && *c == old)
                    continue;
                XRRSetCrtcConfig(x, res, old.id, CurrentTime, old.x, old.y, old.mode, old.rotation,
                                 const_cast<RROutput *>(old.outputs.data()),
                                 static_cast<int>(old.outputs.size()));
                if (done.empty())
                    done = "desktop mode put back";
            }
            XRRFreeScreenResources(res);
        }
        XUngrabServer(x);
        XSync(x, False);
        XSetErrorHandler(previous);
        XCloseDisplay(x);
        return done.empty() ? "the desktop was already in its mode" : done;
    }

    std::string ScreenSize() const override {
        return std::to_string(saved_.width) + " x " + std::to_string(saved_.height);
    }

  private:
    Screen saved_;
};

} // namespace

bool XDisplayReachable() {
    ::Display *x = XOpenDisplay(nullptr);
    if (x)
        XCloseDisplay(x);
    return x != nullptr;
}

bool XServerIsXwayland() {
    ::Display *x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    // Newer Xwayland has an extension of its name; older ones name their RandR outputs so.
    int opcode = 0, event = 0, error = 0;
    bool xwayland = XQueryExtension(x, "XWAYLAND", &opcode, &event, &error);
    if (!xwayland && XRRQueryExtension(x, &event, &error)) {
        const auto previous = XSetErrorHandler(IgnoreXError);
        if (XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x))) {
            for (int i = 0; i < res->noutput && !xwayland; ++i)
                if (XRROutputInfo *info = XRRGetOutputInfo(x, res, res->outputs[i])) {
                    xwayland = std::string(info->name, static_cast<size_t>(info->nameLen))
                                   .rfind("XWAYLAND", 0) == 0;
                    XRRFreeOutputInfo(info);
                }
            XRRFreeScreenResources(res);
        }
        XSync(x, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(x);
    return xwayland;
}

std::unique_ptr<DesktopLayout> DesktopLayout::Read() {
    ::Display *x = XOpenDisplay(nullptr);
    if (!x)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    std::unique_ptr<DesktopLayout> layout;
    if (XRRQueryExtension(x, &event, &error) && XRRQueryVersion(x, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 2))) {
        const auto previous = XSetErrorHandler(IgnoreXError);
        layout = std::make_unique<XDesktopLayout>(ReadScreen(x, DefaultRootWindow(x)));
        XSync(x, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(x);
    return layout;
}

} // namespace sdldx
