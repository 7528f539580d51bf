// Floor of the start-up on a desktop that switches modes: in one process, the least that the
// dialog's start-up is made of, in its order. The toolkit is started; SDL's video once; each
// display gets one 640 x 480 full-screen OpenGL test at 16 bits, then the first display one at 16
// and one at 32 bits; after each test the X screen's layout is put back where it differs (RandR,
// over one connection for the whole run); SDL's sound outputs are listed; then a window of the
// dialog's client size with one text label is shown, and stays until the program is ended.
// What each test found goes to standard output ("test DISPLAY BITS ok"), and a failed one ends
// the program with status 1.
//   bench-desktop-floor
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <vector>

namespace {

struct Crtc {
    RRCrtc id = 0;
    RRMode mode = None;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    bool operator==(const Crtc &) const = default;
};

struct Layout {
    int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
    std::vector<Crtc> crtcs;
};

Layout ReadLayout(Display *x) {
    const Window root = DefaultRootWindow(x);
    Layout layout;
    XWindowAttributes a{};
    XGetWindowAttributes(x, root, &a);
    layout.width = a.width;
    layout.height = a.height;
    layout.mmWidth = DisplayWidthMM(x, DefaultScreen(x));
    layout.mmHeight = DisplayHeightMM(x, DefaultScreen(x));
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
    if (!res)
        return layout;
    for (int i = 0; i < res->ncrtc; ++i) {
        XRRCrtcInfo *info = XRRGetCrtcInfo(x, res, res->crtcs[i]);
        if (!info)
            continue;
        layout.crtcs.push_back(
            {res->crtcs[i], info->mode, info->x, info->y, info->rotation,
             std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return layout;
}

// The CRTCs that differ go off, the screen gets its size back, and they are set as they were.
void PutBack(Display *x, const Layout &saved) {
    const Layout now = ReadLayout(x);
    const Window root = DefaultRootWindow(x);
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
    if (!res)
        return;
    std::vector<const Crtc *> changed;
    for (const Crtc &old : saved.crtcs)
        for (const Crtc &c : now.crtcs)
            if (c.id == old.id && !(c == old)) {
                if (c.mode != None)
                    XRRSetCrtcConfig(x, res, c.id, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr,
                                     0);
                changed.push_back(&old);
            }
    if (now.width != saved.width || now.height != saved.height)
        XRRSetScreenSize(x, root, saved.width, saved.height, saved.mmWidth, saved.mmHeight);
    for (const Crtc *old : changed)
        if (old->mode != None)
            XRRSetCrtcConfig(x, res, old->id, CurrentTime, old->x, old->y, old->mode, old->rotation,
                             const_cast<RROutput *>(old->outputs.data()),
                             static_cast<int>(old->outputs.size()));
    XRRFreeScreenResources(res);
    XSync(x, False);
}

// One full-screen OpenGL test of the display at 640 x 480 and the given bits per pixel.
bool Test(int display, int bpp) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bpp == 32 ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bpp == 32 ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bpp == 32 ? 8 : 5);
    SDL_Window *window = SDL_CreateWindow(
        "Korvane bench desktop floor: test", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
        SDL_WINDOWPOS_CENTERED_DISPLAY(display), 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return false;
    SDL_DisplayMode want{};
    want.w = 640;
    want.h = 480;
    SDL_DisplayMode current{};
    bool ok = SDL_SetWindowDisplayMode(window, &want) == 0 &&
              SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
    if (ok) {
        SDL_ShowWindow(window);
        SDL_PumpEvents();
        ok = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &current) == 0 &&
             current.w == want.w && current.h == want.h &&
             (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    }
    if (ok) {
        SDL_GLContext context = SDL_GL_CreateContext(window);
        ok = context != nullptr;
        if (context)
            SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    std::printf("test %d %d %s\n", display, bpp, ok ? "ok" : SDL_GetError());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Display *x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "bench-desktop-floor: no X display\n");
        return 1;
    }
    const Layout desktop = ReadLayout(x);

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench-desktop-floor: %s\n", SDL_GetError());
        return 1;
    }
    struct Run {
        int display, bpp;
    };
    std::vector<Run> tests;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i)
        tests.push_back({i, 16});
    tests.push_back({0, 16});
    tests.push_back({0, 32});
    bool ok = true;
    for (const Run &t : tests) {
        ok = Test(t.display, t.bpp) && ok;
        PutBack(x, desktop);
    }
    std::fflush(stdout);
    if (!ok)
        return 1;

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        const int outputs = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < outputs; ++i)
            std::printf("sound %s\n", SDL_GetAudioDeviceName(i, 0));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::fflush(stdout);

    QWidget window;
    window.setFixedSize(434, 326);
    window.setWindowTitle("Korvane bench desktop floor");
    (new QLabel("3D-Grafikkarten", &window))->setGeometry(8, 168, 129, 25);
    window.show();
    const int status = QApplication::exec();
    SDL_Quit();
    XCloseDisplay(x);
    return status;
}
