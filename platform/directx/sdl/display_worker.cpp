// SDL's video and OpenGL for the backend: each SDL display is a display driver, a mode is a
// full-screen OpenGL window of ours on it, and the 3D device is an OpenGL context on that window.
#include "platform/directx/sdl/display_worker.h"

#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/desktop_modes.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/display_lock.h"
#include "platform/directx/sdl/sdl_runtime.h"

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdlib>

namespace sdldx::video {
namespace {

using detail::Size;

std::string SdlError() {
    const char *e = SDL_GetError();
    return e && *e ? e : "no reason given";
}

// Why SDL could not load OpenGL. On X, SDL opens libGL.so.1 (or the library SDL_OPENGL_LIBRARY
// names) by name when OpenGL starts, so nothing that links the program brings it: when that
// library cannot be opened, it is missing; when it can, the display offers no GLX.
Outcome NoOpenGl(const std::string &what) {
    const char *driver = SDL_GetCurrentVideoDriver();
    const bool x11 = driver && std::string(driver) == "x11";
    const std::string why = SdlError();
    if (x11) {
        const char *named = std::getenv("SDL_OPENGL_LIBRARY");
        const std::string library = named && *named ? named : "libGL.so.1";
        if (void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            dlclose(handle);
        } else {
            const char *error = dlerror();
            return Failed(DDERR_UNSUPPORTEDMODE, Cause::NoGlLibrary,
                          "the OpenGL library " + library +
                              " cannot be loaded: " + (error ? error : why.c_str()));
        }
    }
    return Failed(DDERR_UNSUPPORTEDMODE, Cause::NoGlx,
                  "no OpenGL " + std::string(x11 ? "(GLX) " : "") + what + ": " + why);
}

const char *BackBufferFormat(long long bpp) {
    return bpp == 16 ? "5-6-5 (16 bits)" : "8-8-8-8 (32 bits)";
}

// What the driver of the current context says of itself.
RendererReport ReadRenderer() {
    RendererReport report;
    auto text = [](GLenum name) {
        const GLubyte *s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char *>(s)) : std::string();
    };
    report.renderer = text(GL_RENDERER);
    report.vendor = text(GL_VENDOR);
    // Only a GLX context can be asked; EGL has no counterpart.
    ::Display *x = glXGetCurrentContext() ? glXGetCurrentDisplay() : nullptr;
    const char *extensions = x ? glXQueryExtensionsString(x, DefaultScreen(x)) : nullptr;
    if (extensions &&
        std::string(extensions).find("GLX_MESA_query_renderer") != std::string::npos) {
        auto query =
            reinterpret_cast<PFNGLXQUERYCURRENTRENDERERINTEGERMESAPROC>(glXGetProcAddressARB(
                reinterpret_cast<const GLubyte *>("glXQueryCurrentRendererIntegerMESA")));
        unsigned int accelerated = 0;
        if (query && query(GLX_RENDERER_ACCELERATED_MESA, &accelerated))
            report.accelerated = accelerated ? 1 : 0;
    }
    return report;
}

// X errors on the helper's own windows are races with the window manager (a window already
// gone when an event about it is handled); SDL's handler would end the helper for them.
int IgnoreXError(::Display *, XErrorEvent *) {
    return 0;
}

} // namespace

// A window of ours, full-screen in the mode asked for. Destroying it gives the desktop its
// mode back.
struct DisplayWorker::Window {
    explicit Window(SDL_Window *w) : window(w) {}
    ~Window() { SDL_DestroyWindow(window); }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Gives the desktop its mode back at once, even while a context still uses the window.
    void Leave() {
        if (left)
            return;
        left = true;
        SDL_SetWindowFullscreen(window, 0);
        SDL_HideWindow(window);
        SDL_PumpEvents();
    }

    SDL_Window *window;
    bool left = false;
};

DisplayWorker::DisplayWorker(std::string version, bool keepVideo)
    : version_(std::move(version)), keepVideo_(keepVideo) {}

DisplayWorker::~DisplayWorker() {
    Shutdown();
}

void DisplayWorker::CloseAll() {
    for (auto &[id, context] : contexts_)
        SDL_GL_DeleteContext(context);
    contexts_.clear();
    for (auto &[id, window] : windows_)
        window->Leave();
    PutLayoutBack();
    windows_.clear();
}

void DisplayWorker::Shutdown() {
    CloseAll();
    kept_ = false;
    if (glLoaded_)
        SDL_GL_UnloadLibrary();
    glLoaded_ = false;
    sdl_.reset();
    lock_.reset();
}

// The OpenGL library, loaded at the first test and kept while SDL's video runs: each window
// would otherwise load it and its driver again, and unload them as it goes.
bool DisplayWorker::LoadGl() {
    if (!glLoaded_)
        glLoaded_ = SDL_GL_LoadLibrary(nullptr) == 0;
    return glLoaded_;
}

::Display *DisplayWorker::LayoutX() const {
    return lock_ ? lock_->Connection() : nullptr;
}

std::shared_ptr<const DesktopLayout> DisplayWorker::LayoutInForce() const {
    std::lock_guard<std::mutex> hold(layoutMutex_);
    return layout_;
}

bool DisplayWorker::WindowInForce() const {
    for (const auto &[id, window] : windows_)
        if (!window->left)
            return true;
    return false;
}

// SDL gives each display its desktop mode back but not the rest of the layout: put that back
// too once no mode of ours is in force any more.
void DisplayWorker::PutLayoutBack() {
    std::shared_ptr<const DesktopLayout> layout = LayoutInForce();
    if (!layout || WindowInForce())
        return;
    if (layout->Restore(LayoutX()).ok)
        DesktopLayout::ForgetRecord(LayoutX());
    std::lock_guard<std::mutex> hold(layoutMutex_);
    layout_.reset();
}

std::string DisplayWorker::Handle(const Request &request) {
    return std::visit([this](const auto &r) { return Encode(Handle(r)); }, request);
}

// A helper of another build would misread the messages: it says so and does nothing else.
Answer<Hello> DisplayWorker::Handle(const Hello &request) {
    if (request.version != version_)
        return {Failed(DDERR_GENERIC, Cause::Other,
                       "the display helper is of Korvane Setup " + version_ + ", the program of " +
                           request.version)};
    return {Fine(), {version_}};
}

Answer<Stop> DisplayWorker::Handle(const Stop &) {
    if (!keepVideo_ || !sdl_) {
        Shutdown();
        return {Fine()};
    }
    CloseAll();
    kept_ = true;
    stampWhenKept_ = DesktopLayout::ChangeStamp(LayoutX());
    return {Fine()};
}

namespace {
template <class R> Answer<R> NotStarted() {
    return {Failed(DDERR_GENERIC, Cause::Other, "SDL's video is not started")};
}
} // namespace

Answer<SetMode> DisplayWorker::Handle(const SetMode &request) {
    if (!sdl_)
        return NotStarted<SetMode>();
    std::shared_ptr<const DesktopLayout> recorded;
    if (!WindowInForce() && !LayoutInForce() && VideoDriver() == "x11") {
        std::shared_ptr<const DesktopLayout> layout = DesktopLayout::Read(LayoutX());
        // Should the helper and the program be killed together, the next start of either
        // puts the layout back from this record.
        if (layout)
            layout->Record(request.width, request.height, false, LayoutX());
        recorded = layout;
        std::lock_guard<std::mutex> hold(layoutMutex_);
        layout_ = std::move(layout);
    }
    Answer<SetMode> answer = OpenFullScreen(request);
    // The record gets the server's time of the switch: a later change by anyone moves it.
    if (recorded && answer.outcome.Ok())
        recorded->Record(request.width, request.height, true, LayoutX());
    PutLayoutBack(); // when the mode was not taken
    return answer;
}

Answer<Leave> DisplayWorker::LeaveWindow(long long id, bool close) {
    if (!sdl_)
        return NotStarted<Leave>();
    auto it = windows_.find(id);
    if (it == windows_.end())
        return {Failed(DDERR_INVALIDPARAMS, Cause::Other, "no such window")};
    it->second->Leave();
    if (close)
        windows_.erase(it);
    PutLayoutBack();
    return {Fine()};
}

Answer<Leave> DisplayWorker::Handle(const Leave &request) {
    return LeaveWindow(request.window, false);
}

Answer<Close> DisplayWorker::Handle(const Close &request) {
    return {LeaveWindow(request.window, true).outcome};
}

Answer<NoContext> DisplayWorker::Handle(const NoContext &request) {
    if (!sdl_)
        return NotStarted<NoContext>();
    auto it = contexts_.find(request.context);
    if (it == contexts_.end())
        return {Failed(DDERR_INVALIDPARAMS, Cause::Other, "no such context")};
    SDL_GL_DeleteContext(it->second);
    contexts_.erase(it);
    return {Fine()};
}

Answer<Start> DisplayWorker::Handle(const Start &request) {
    ShowSdlLog(request.showSdlLog);
    if (sdl_ && kept_) {
        // SDL's picture of the displays and their desktop modes is the one it took when its
        // video started. Nothing of ours changed the screen since the Stop, as the lock is still
        // ours; anybody else's change (a mode set, a monitor plugged) takes a fresh start.
        kept_ = false;
        if (DesktopLayout::ChangeStamp(LayoutX()) != stampWhenKept_)
            Shutdown();
    }
    if (sdl_)
        return {Fine(), {VideoDriver(), ""}};
    // The dialog's window, which the tests take exclusive mode through, is an X window
    // wherever there is an X display (Xwayland in a Wayland session): the tests belong on the
    // same window system, whatever SDL_VIDEODRIVER asks for. Only SDL's window-less test
    // drivers are left as asked.
    const char *display = std::getenv("DISPLAY");
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    const std::string askedDriver = asked ? asked : "";
    if (display && *display && askedDriver != "dummy" && askedDriver != "offscreen")
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    // SDL takes its picture of each display's desktop mode when its video starts: wait until
    // no other program of ours has a test mode in force.
    std::string error;
    std::unique_ptr<DisplayLock> lock = DisplayLock::Acquire(kDisplayLockWaitMs, &error);
    if (!lock)
        return {Failed(DDERR_NODIRECTDRAWHW, Cause::NoDisplay, error)};
    // Under the lock no running program of ours has a test mode in force: a record of the
    // layout found now is a killed test's. Put back before SDL takes its picture of the modes.
    // Without it (the selection's owner is not ours) any record is left alone.
    std::string leftBehind;
    if (display && *display)
        leftBehind = !lock->Held() ? lock->Note()
                     : request.putBackLeftBehind
                         ? DesktopLayout::RecoverLeftBehind(lock->Connection())
                         : DesktopLayout::LeftBehindRecord(lock->Connection());
    DesktopLayout::FollowScreenChanges(lock->Connection());
    auto sdl = std::make_unique<detail::SdlUse>(SDL_INIT_VIDEO);
    if (!sdl->Started())
        return {Failed(DDERR_NODIRECTDRAWHW, Cause::NoDisplay, sdl->Error())};
    lock_ = std::move(lock);
    sdl_ = std::move(sdl);
    if (VideoDriver() == "x11")
        XSetErrorHandler(IgnoreXError);
    return {Fine(), {VideoDriver(), leftBehind}};
}

Answer<List> DisplayWorker::Handle(const List &) {
    if (!sdl_)
        return NotStarted<List>();
    const int count = SDL_GetNumVideoDisplays();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char *n = SDL_GetDisplayName(i);
        names.push_back(n ? n : "");
    }
    return {Fine(), {std::move(names)}};
}

// Opens the window on the display at width x height, for real, and checks that the mode in
// force is the one asked for.
Answer<SetMode> DisplayWorker::OpenFullScreen(const SetMode &request) {
    const int index = request.display;
    const std::string &description = request.description;
    const int width = request.width;
    const int height = request.height;
    const int bpp = request.bpp;
    const std::string size = Size(width, height);

    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(index, &desktop) != 0)
        return {Failed(DDERR_GENERIC, Cause::Other,
                       "cannot read the desktop mode of \"" + description + "\": " + SdlError())};
    const int desktopBits = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));
    if (desktopBits < 16)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::DesktopDepth,
                       "the desktop runs at " + std::to_string(desktopBits) +
                           " bits per pixel; the 3D mode needs at least 16")};

    // The window carries the 3D device, so it is an OpenGL window from the start: without
    // OpenGL this is where a display falls out.
    if (!LoadGl())
        return {NoOpenGl("on this display")};
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    // 32 bits per pixel on a 16-bit desktop keeps the desktop's colour depth for OpenGL, as
    // the emulated 32-bit modes of current Windows do.
    const bool deepColour = bpp == 32 && desktopBits >= 24;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deepColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deepColour ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deepColour ? 8 : 5);
    SDL_Window *sdlWindow =
        SDL_CreateWindow("Korvane Setup: display test", SDL_WINDOWPOS_CENTERED_DISPLAY(index),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(index), width, height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdlWindow)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::NoDepthBuffer,
                       "no OpenGL window with double buffering and a 16-bit depth buffer on this "
                       "display: " +
                           SdlError())};
    auto window = std::make_unique<Window>(sdlWindow);
    // SDL places windows by position; displays that overlap (separate X screens all start at
    // 0,0) cannot be told apart, and the mode would be set on the wrong one.
    if (SDL_GetWindowDisplayIndex(sdlWindow) != index)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::OverlappingScreens,
                       "SDL cannot put a window on \"" + description +
                           "\" (it overlaps another display, as a separate X screen does)")};

    // SDL takes any mode and quietly uses the nearest it has: compare.
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    SDL_DisplayMode chosen{};
    if (SDL_SetWindowDisplayMode(sdlWindow, &want) != 0 ||
        SDL_GetWindowDisplayMode(sdlWindow, &chosen) != 0)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::No640x480,
                       "display cannot show " + size + ": " + SdlError())};
    if (chosen.w != want.w || chosen.h != want.h)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::No640x480,
                       "display cannot show " + size +
                           " (the nearest full-screen mode it offers is " +
                           Size(chosen.w, chosen.h) + ")")};
    if (SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) != 0)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::DidNotSwitch,
                       "cannot make the " + size + " window full-screen: " + SdlError())};
    SDL_ShowWindow(sdlWindow);
    SDL_PumpEvents();
    SDL_DisplayMode current{};
    SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(sdlWindow), &current);
    if (current.w != want.w || current.h != want.h ||
        !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN)) {
        window->Leave();
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::DidNotSwitch,
                       "display did not switch to " + size + " full-screen (it shows " +
                           Size(current.w, current.h) + ")")};
    }
    windows_[request.window] = std::move(window);
    return {Fine(size + " full-screen on \"" + description + "\" (desktop " +
                 Size(desktop.w, desktop.h) + " at " + std::to_string(desktopBits) +
                 " bits), back buffer " + BackBufferFormat(bpp))};
}

Answer<Context> DisplayWorker::Handle(const Context &request) {
    if (!sdl_)
        return NotStarted<Context>();
    const long long id = request.context;
    auto it = windows_.find(request.window);
    if (it == windows_.end() || contexts_.count(id))
        return {
            Failed(DDERR_INVALIDPARAMS, Cause::Other, "context: a new context id and a window")};
    if (it->second->left)
        return {Failed(DDERR_GENERIC, Cause::Other,
                       "the render target is lost: the display mode was restored")};
    SDL_GLContext context = SDL_GL_CreateContext(it->second->window);
    if (!context)
        return {Failed(D3DERR_NOHALDEVICE, Cause::NoGlx,
                       "no OpenGL context on the full-screen window: " + SdlError())};
    contexts_[id] = context;
    const RendererReport report = ReadRenderer();
    int doubleBuffered = 0, depthBits = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffered);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
    return {Fine(), {report, doubleBuffered, depthBits}};
}

Answer<Modes> DisplayWorker::Handle(const Modes &request) {
    if (!sdl_)
        return NotStarted<Modes>();
    const int index = request.display;
    const int count = SDL_GetNumDisplayModes(index);
    if (count < 0)
        return {Failed(DDERR_INVALIDPARAMS, Cause::Other, "no modes: " + SdlError())};
    std::vector<std::string> modes;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(index, i, &m) == 0)
            modes.push_back(std::to_string(m.w) + "x" + std::to_string(m.h) + "x" +
                            std::to_string(SDL_BITSPERPIXEL(m.format)) + "@" +
                            std::to_string(m.refresh_rate));
    }
    return {Fine(), {std::move(modes)}};
}

// The OpenGL driver as it answers on the desktop, before anything switches the screen: a small
// hidden window and a context on it.
Answer<GlInfo> DisplayWorker::Handle(const GlInfo &) {
    if (!sdl_)
        return NotStarted<GlInfo>();
    if (!LoadGl())
        return {NoOpenGl("on this display")};
    SDL_GL_ResetAttributes();
    SDL_Window *window = SDL_CreateWindow("Korvane Setup: OpenGL driver", 0, 0, 64, 64,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return {Failed(DDERR_UNSUPPORTEDMODE, Cause::NoGlx,
                       "no OpenGL window on this display: " + SdlError())};
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        const std::string why = SdlError();
        SDL_DestroyWindow(window);
        return {Failed(D3DERR_NOHALDEVICE, Cause::NoGlx, "no OpenGL context: " + why)};
    }
    const RendererReport report = ReadRenderer();
    const GLubyte *version = glGetString(GL_VERSION);
    Answer<GlInfo> reply{Fine(), {report, version ? reinterpret_cast<const char *>(version) : ""}};
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return reply;
}

// SDL's sound outputs, read while SDL's audio runs (started and stopped here). A sound server
// that crashes its client library takes this process with it, not the program.
Answer<Sounds> DisplayWorker::Handle(const Sounds &) {
    Answer<Sounds> reply{Fine(), {}};
    detail::SdlUse sdl(SDL_INIT_AUDIO);
    if (!sdl.Started()) {
        reply.values.error = sdl.Error();
        return reply;
    }
    reply.values.audioDriver = AudioDriver();
    reply.values.count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < reply.values.count; ++i) {
        const char *name = SDL_GetAudioDeviceName(i, 0);
        reply.values.names.push_back(name ? name : "");
    }
    return reply;
}

} // namespace sdldx::video
