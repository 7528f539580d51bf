// DirectDraw and Direct3D on SDL2: each SDL display is a display driver, SetDisplayMode puts a
// full-screen OpenGL window of ours on it, the flip chain and Z-buffer are that window's
// double-buffered framebuffer and depth buffer, and the HAL device is an OpenGL context on it.
#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/naming.h"
#include "platform/directx/sdl/renderer.h"
#include "platform/directx/sdl/sdl_runtime.h"
#include "platform/directx/sdl/testing.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using sdldx::detail::Note;
using sdldx::detail::SdlUse;
using sdldx::detail::Size;

namespace {

#ifdef KVN_DX_SDL_TESTING
// Read at each CreateDevice call, so a test has to set it before it asks for a device.
bool acceptSoftwareRenderer = false;
#else
// As a constant false, it makes CreateDevice refuse each renderer that JudgeRenderer does not call
// hardware.
constexpr bool acceptSoftwareRenderer = false;
#endif

// A 32-bit value needs at most "0x", eight digits and the end mark, 11 characters, so the buffer
// cannot overflow.
std::string Hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// SDL returns an empty text when no error is set; the messages built here then still end in words.
std::string SdlError() {
    const char *e = SDL_GetError();
    return e && *e ? e : "no reason given";
}

// ---- displays

struct DisplayDriver {
    int index; // SDL's display index
    std::string description;
    std::string name;
    GUID guid;
    bool primary;
};

// SDL's video subsystem must be running.
std::vector<DisplayDriver> ListDisplays() {
    // A negative count (SDL's error result) runs neither loop, so the list comes back empty and
    // DirectDrawCreate reports that there is no display.
    const int count = SDL_GetNumVideoDisplays();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char *n = SDL_GetDisplayName(i);
        names.push_back(n ? n : "");
    }
    // The GUID is made from the description, so descriptions have to be unique for GUIDs to
    // differ. Two displays both called "Monitor" become "Monitor" with the name "display" and
    // "Monitor (2)" with the name "display2".
    const std::vector<std::string> descriptions = sdldx::DisplayDescriptions(names);
    std::vector<DisplayDriver> out;
    for (int i = 0; i < count; ++i)
        out.push_back({i, descriptions[i], i == 0 ? "display" : "display" + std::to_string(i + 1),
                       sdldx::GuidFromText("display:" + descriptions[i]), i == 0});
    return out;
}

// SetDisplayMode lets only 16 and 32 through, so whatever is not 16 is 32 here.
const char *BackBufferFormat(DWORD bpp) {
    return bpp == 16 ? "5-6-5 (16 bits)" : "8-8-8-8 (32 bits)";
}

// ---- the dialog's focus

int IgnoreXError(::Display *, XErrorEvent *) {
    // Returning at all is the point: Xlib's default handler would end the program. Xlib ignores
    // the value.
    return 0;
}

// The full-screen window took the X input focus at the server's current time. The toolkit
// asks for it back with the time of the last event it saw, which the server ignores as
// older; a request at the current time is not. On X the handle is the window's X id.
void GiveXFocusBack(HWND hwnd) {
    // On a video driver other than x11 the handle is not taken for an X window id, and nothing is
    // done.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11")
        return;
    ::Display *x = XOpenDisplay(nullptr);
    // Without a connection of its own the function leaves the focus where it is; nothing is
    // reported to the caller.
    if (!x)
        return;
    // The handle may name no X window at all (another toolkit platform): errors are ignored.
    const auto previous = XSetErrorHandler(IgnoreXError);
    const auto w = static_cast<Window>(reinterpret_cast<std::uintptr_t>(hwnd));
    // The server answers a focus request for a window that is not viewable with an error, hence
    // the check of the map state first.
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(x, w, &attrs) && attrs.map_state == IsViewable)
        XSetInputFocus(x, w, RevertToParent, CurrentTime);
    // X errors arrive later than the requests that cause them. XSync waits for the server to
    // handle them all while IgnoreXError is still installed; only then is the previous handler,
    // which holds for the whole process, put back.
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
}

// ---- the full-screen window

// A window of the layer's own, full-screen in the mode asked for. Destroying it gives the
// desktop its mode back.
class FullScreenWindow {
  public:
    // Takes ownership of the window. The size and depth are those asked for, which SetDisplayMode
    // later compares with a new request.
    FullScreenWindow(SDL_Window *window, DWORD width, DWORD height, DWORD bpp)
        : window_(window), width_(width), height_(height), bpp_(bpp) {}
    ~FullScreenWindow() { SDL_DestroyWindow(window_); }
    // A copy would destroy the same SDL window a second time.
    FullScreenWindow(const FullScreenWindow &) = delete;
    FullScreenWindow &operator=(const FullScreenWindow &) = delete;

    // Gives the desktop its mode back at once, even while surfaces still refer to the window.
    void Leave() {
        // Leave may be called more than once; calls after the first do nothing. The flag stays set
        // for good, and it is what Surface::Lost reads.
        if (left_)
            return;
        left_ = true;
        SDL_SetWindowFullscreen(window_, 0);
        SDL_HideWindow(window_);
        // Lets SDL work through the window system's events for the change now, without waiting for
        // an event loop elsewhere.
        SDL_PumpEvents();
    }

    SDL_Window *window_;
    DWORD width_, height_, bpp_;
    bool left_ = false;
};

// Opens the window on the display at width x height, for real, and checks that the mode in
// force is the one asked for. On failure the result and its reason are noted.
std::shared_ptr<FullScreenWindow> OpenFullScreen(const DisplayDriver &display, DWORD width,
                                                 DWORD height, DWORD bpp, HRESULT *result) {
    // Each way out of this function sets the result, and a null pointer goes with each failure.
    // SetDisplayMode returns that result as it is.
    const std::string size = Size(static_cast<int>(width), static_cast<int>(height));
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display.index, &desktop) != 0) {
        *result = Note(DDERR_GENERIC, "cannot read the desktop mode of \"" + display.description +
                                          "\": " + SdlError());
        return nullptr;
    }
    const int desktopBits = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));
    if (desktopBits < 16) {
        *result = Note(DDERR_UNSUPPORTEDMODE, "the desktop runs at " + std::to_string(desktopBits) +
                                                  " bits per pixel; the 3D mode needs at least 16");
        return nullptr;
    }

    // The window carries the 3D device, so it is an OpenGL window from the start: without
    // OpenGL this is where a display falls out.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        *result = Note(DDERR_UNSUPPORTEDMODE, std::string("no OpenGL ") +
                                                  (driver == "x11" ? "(GLX) " : "") +
                                                  "on this display: " + SdlError());
        return nullptr;
    }
    // These attributes are global to SDL and would otherwise carry over from an earlier window.
    // They have to be set before the window is created, because its pixel format is chosen from
    // them then.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The depth size is a minimum. CreateDevice reads back what the context really has and
    // compares it with the attached Z-buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    // 32 bits per pixel on a 16-bit desktop keeps the desktop's colour depth for OpenGL, as
    // the emulated 32-bit modes of current Windows do.
    const bool deepColour = bpp == 32 && desktopBits >= 24;
    // A 32-bit mode asks for 8-8-8 on a desktop of 24 bits or more and for 5-6-5 on a 16-bit one;
    // a 16-bit mode asks for 5-6-5 on either. The test is against 24 because SDL counts a format
    // with an unused fourth byte as 24 bits.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deepColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deepColour ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deepColour ? 8 : 5);
    // Created hidden, so that nothing appears on the display until the mode has been accepted.
    SDL_Window *window = SDL_CreateWindow(
        "Korvane Setup: display test", SDL_WINDOWPOS_CENTERED_DISPLAY(display.index),
        SDL_WINDOWPOS_CENTERED_DISPLAY(display.index), static_cast<int>(width),
        static_cast<int>(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Drops only the count taken by the explicit load above, which was there to give missing
    // OpenGL a message of its own.
    SDL_GL_UnloadLibrary(); // the window holds the library while it lives
    if (!window) {
        *result = Note(
            DDERR_UNSUPPORTEDMODE,
            "no OpenGL window with double buffering and a 16-bit depth buffer on this display: " +
                SdlError());
        return nullptr;
    }
    // From here on the shared pointer owns the window, so each failure return below destroys it
    // without further code.
    auto screen = std::make_shared<FullScreenWindow>(window, width, height, bpp);
    // SDL places windows by position; displays that overlap (separate X screens all start at
    // 0,0) cannot be told apart, and the mode would be set on the wrong one.
    if (SDL_GetWindowDisplayIndex(window) != display.index) {
        *result = Note(DDERR_UNSUPPORTEDMODE,
                       "SDL cannot put a window on \"" + display.description +
                           "\" (it overlaps another display, as a separate X screen does)");
        return nullptr;
    }

    // SDL takes any mode and quietly uses the nearest it has: compare.
    SDL_DisplayMode want{};
    // Only the size is filled in; format and refresh rate stay zero, which leaves them to SDL.
    want.w = static_cast<int>(width);
    want.h = static_cast<int>(height);
    SDL_DisplayMode chosen{};
    if (SDL_SetWindowDisplayMode(window, &want) != 0 ||
        SDL_GetWindowDisplayMode(window, &chosen) != 0) {
        *result = Note(DDERR_UNSUPPORTEDMODE, "display cannot show " + size + ": " + SdlError());
        return nullptr;
    }
    // If 640x480 is wanted and SDL settles on 800x600, the request is refused and the message
    // names 800x600.
    if (chosen.w != want.w || chosen.h != want.h) {
        *result = Note(DDERR_UNSUPPORTEDMODE, "display cannot show " + size +
                                                  " (the nearest full-screen mode it offers is " +
                                                  Size(chosen.w, chosen.h) + ")");
        return nullptr;
    }
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        *result = Note(DDERR_UNSUPPORTEDMODE,
                       "cannot make the " + size + " window full-screen: " + SdlError());
        return nullptr;
    }
    // The window was hidden until now. It is shown and the events are pumped before the mode is
    // read back, so that the check below sees the display with the window up.
    SDL_ShowWindow(window);
    SDL_PumpEvents();
    // Starts as 0x0, which cannot equal the wanted size because SetDisplayMode refuses zero. A
    // query that fails and leaves it untouched therefore counts as a mode that did not take
    // effect.
    SDL_DisplayMode current{};
    SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &current);
    if (current.w != want.w || current.h != want.h ||
        !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
        screen->Leave();
        *result = Note(DDERR_UNSUPPORTEDMODE, "display did not switch to " + size +
                                                  " full-screen (it shows " +
                                                  Size(current.w, current.h) + ")");
        return nullptr;
    }
    *result = Note(DD_OK, size + " full-screen on \"" + display.description + "\" (desktop " +
                              Size(desktop.w, desktop.h) + " at " + std::to_string(desktopBits) +
                              " bits), back buffer " + BackBufferFormat(bpp));
    return screen;
}

// ---- objects

template <class I> class Object : public I {
  public:
    // Virtual because Release deletes the object through this base, and the derived destructors
    // have references and contexts to give up.
    virtual ~Object() = default;
    HRESULT QueryInterface(REFIID, void **object) override {
        // The caller's pointer is cleared on failure too, so it never keeps an old value. The
        // other functions with an out parameter do the same before their checks.
        if (object)
            *object = nullptr;
        return Note(E_NOINTERFACE, "this object offers no other interface");
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is copied first, since refs_ no longer exists after the delete. It is a plain
        // number without a lock, so one object must not be counted from two threads at once.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

  private:
    // The first reference belongs to whoever creates the object, which is why the create functions
    // hand out a new object without AddRef.
    ULONG refs_ = 1;
};

class DirectDraw;

// Holds no pixels. A primary or back buffer stands for the framebuffer of the shared window; a
// Z-buffer only records the size and depth that AddAttachedSurface and CreateDevice check.
class Surface : public Object<IDirectDrawSurface> {
  public:
    enum Kind { Primary, BackBuffer, ZBuffer };
    Surface(DirectDraw *owner, Kind kind, DWORD caps, DWORD width, DWORD height, DWORD bits,
            std::shared_ptr<FullScreenWindow> window);
    ~Surface() override;
    HRESULT GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface *surface) override;

    // Becomes true once the DirectDraw object gives the desktop back: by RestoreDisplayMode, the
    // normal level or a change of mode. A Z-buffer has no window and is never lost itself.
    bool Lost() const { return window_ && window_->left_; }
    // There is at most one, since AddAttachedSurface refuses a second.
    Surface *AttachedZBuffer() const {
        for (Surface *s : attached_)
            if (s->kind_ == ZBuffer)
                return s;
        return nullptr;
    }

    DirectDraw *owner_; // holds a reference
    Kind kind_;
    DWORD caps_, width_, height_;
    DWORD bits_;                               // pixel bits, or Z bits of a Z-buffer
    std::shared_ptr<FullScreenWindow> window_; // none for a Z-buffer
    std::vector<Surface *> attached_;          // each holds a reference
};

// Takes over the context. The reference to the target keeps the window alive for as long as the
// context needs it.
class Device : public Object<IDirect3DDevice2> {
  public:
    Device(Surface *target, SDL_GLContext context) : target_(target), context_(context) {
        target_->AddRef();
    }
    ~Device() override {
        // The context goes first: releasing the target may drop the last hold on the window the
        // context was made for.
        SDL_GL_DeleteContext(context_);
        target_->Release();
    }
    Surface *target_;
    SDL_GLContext context_;
};

class Direct3D : public Object<IDirect3D2> {
  public:
    explicit Direct3D(DirectDraw *owner);
    ~Direct3D() override;
    HRESULT QueryInterface(REFIID iid, void **object) override {
        if (object)
            *object = nullptr;
        if (!object || iid != IID_IDirect3D2)
            return Note(E_NOINTERFACE, "Direct3D offers only IID_IDirect3D2");
        // The same object is handed out again, so the caller needs a reference of its own.
        AddRef();
        *object = static_cast<IDirect3D2 *>(this);
        return Note(DD_OK, "");
    }
    HRESULT CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                         IDirect3DDevice2 **device) override;
    DirectDraw *owner_; // holds a reference
};

// Which DirectDraw object holds the exclusive level, per display description.
std::map<std::string, const void *> exclusiveHolders;

// The calls build on each other: SetCooperativeLevel with the exclusive flags, SetDisplayMode,
// then CreateSurface for the primary. A Z-buffer can be made at any time, but has to be attached
// before CreateDevice to be taken into account. A step made too early is refused with a reason.
class DirectDraw : public Object<IDirectDraw> {
  public:
    DirectDraw(std::unique_ptr<SdlUse> sdl, DisplayDriver display)
        : sdl_(std::move(sdl)), display_(std::move(display)) {}
    // Each Surface and Direct3D object holds a reference to this one, so they are all gone by the
    // time this runs, and giving back the desktop also destroys the window.
    ~DirectDraw() override {
        // Letting go of the object at the exclusive level gives up the level and the mode.
        GiveBackDesktop(true);
        if (HoldsExclusiveLevel())
            exclusiveHolders.erase(display_.description);
    }

    // The level is kept per display, so objects on different displays do not hinder each other.
    // Comparing with this keeps one object from erasing the entry of another.
    bool HoldsExclusiveLevel() const {
        auto it = exclusiveHolders.find(display_.description);
        return it != exclusiveHolders.end() && it->second == this;
    }

    // Leaves full-screen; the dialog that asked for the exclusive level is made active again,
    // since the full-screen window took the focus from it.
    void GiveBackDesktop(bool activateWindow) {
        // Without a window no focus was taken either, so the dialog is not activated.
        if (!window_)
            return;
        // Resetting the pointer alone would not be enough: surfaces may share the window and keep
        // it alive. Leave restores the mode regardless and marks those surfaces as lost.
        window_->Leave();
        window_.reset();
        // Asked again here because the dialog may have been closed since the level was set; hwnd_
        // may also still be null.
        if (activateWindow && IsWindow(hwnd_)) {
            GiveXFocusBack(hwnd_);
            SetForegroundWindow(hwnd_);
        }
    }

    HRESULT QueryInterface(REFIID iid, void **object) override {
        if (object)
            *object = nullptr;
        if (!object)
            return Note(DDERR_INVALIDPARAMS, "no place for the interface was given");
        // Each successful query makes a new Direct3D object, so two queries give two pointers. Its
        // first reference goes to the caller.
        if (iid != IID_IDirect3D2)
            return Note(E_NOINTERFACE, "DirectDraw offers only IID_IDirect3D2 besides itself");
        *object = static_cast<IDirect3D2 *>(new Direct3D(this));
        return Note(DD_OK, "");
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        const bool exclusive = flags & DDSCL_EXCLUSIVE;
        const bool fullscreen = flags & DDSCL_FULLSCREEN;
        const bool normal = flags & DDSCL_NORMAL;
        // Exactly two combinations pass: normal alone, or exclusive together with full-screen.
        // Exclusive alone fails the first test; no flags, or all three, fail the second.
        if (exclusive != fullscreen || normal == exclusive)
            return Note(
                DDERR_INVALIDPARAMS,
                "flags " + Hex(flags) +
                    " ask for neither DDSCL_NORMAL nor DDSCL_EXCLUSIVE with DDSCL_FULLSCREEN");
        if (normal) {
            // Has to come before hwnd_ is replaced, since the focus goes back to the window that
            // was given with the exclusive level. The new handle is not checked at the normal
            // level and may be null.
            GiveBackDesktop(true);
            if (HoldsExclusiveLevel())
                exclusiveHolders.erase(display_.description);
            hwnd_ = hwnd;
            return Note(DD_OK, "normal level");
        }
        if (!hwnd)
            return Note(DDERR_INVALIDPARAMS,
                        "the exclusive level needs a window, and the handle is null");
        if (!IsWindow(hwnd))
            return Note(DDERR_INVALIDPARAMS, "the window handle names no window of this program");
        // An object that already holds the level may ask again, which only replaces its window.
        if (!HoldsExclusiveLevel() && exclusiveHolders.count(display_.description))
            return Note(DDERR_NOEXCLUSIVEMODE,
                        "another DirectDraw object holds the exclusive level on \"" +
                            display_.description + "\"");
        exclusiveHolders[display_.description] = this;
        hwnd_ = hwnd;
        return Note(DD_OK, "exclusive full-screen level on \"" + display_.description + "\"");
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override {
        if (!HoldsExclusiveLevel())
            return Note(DDERR_NOEXCLUSIVEMODE,
                        "SetDisplayMode needs the exclusive full-screen level first");
        if (bpp != 16 && bpp != 32)
            return Note(DDERR_UNSUPPORTEDMODE,
                        std::to_string(bpp) + " bits per pixel: only 16 and 32 are offered");
        // The upper limit also keeps the sizes well within int, to which OpenFullScreen converts
        // them.
        if (width == 0 || height == 0 || width > 16384 || height > 16384)
            return Note(DDERR_INVALIDPARAMS,
                        "no such size: " + Size(static_cast<int>(width), static_cast<int>(height)));
        // Keeping the window here means that surfaces already made stay valid; any other request
        // makes them lost.
        if (window_ && !window_->left_ && window_->width_ == width && window_->height_ == height &&
            window_->bpp_ == bpp)
            return Note(DD_OK, "already in that mode");
        // A new mode needs a new window: OpenGL picks a window's pixel format once.
        GiveBackDesktop(false);
        // The old window is already given up. If the new one fails, window_ stays null, the
        // desktop mode remains and surfaces of the earlier mode are lost. The dialog was not
        // activated in between, since another full-screen window was to follow.
        HRESULT r = DD_OK;
        window_ = OpenFullScreen(display_, width, height, bpp, &r);
        return r;
    }

    HRESULT CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                          IUnknown *outer) override {
        if (surface)
            *surface = nullptr;
        if (!desc || !surface || desc->dwSize != sizeof(DDSURFACEDESC))
            return Note(DDERR_INVALIDPARAMS,
                        "needs a surface description of 108 bytes and a place for the surface");
        if (outer)
            return Note(DDERR_INVALIDPARAMS, "surfaces cannot be aggregated");
        // The caps count only if the flag says that they are filled in; otherwise they read as 0
        // and the request ends as unsupported.
        const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
        // The primary is tested first, so a request with both caps is treated as one for a primary
        // surface.
        if (caps & DDSCAPS_PRIMARYSURFACE)
            return CreatePrimary(*desc, surface);
        if (caps & DDSCAPS_ZBUFFER)
            return CreateZBuffer(*desc, surface);
        return Note(DDERR_UNSUPPORTED,
                    "only a primary flip chain and Z-buffers are offered (caps " + Hex(caps) + ")");
    }

    HRESULT RestoreDisplayMode() override {
        // The exclusive level is kept in either case, so SetDisplayMode can be called again
        // without asking for it anew.
        if (!window_)
            return Note(DD_OK, "no mode of ours to undo");
        GiveBackDesktop(true);
        return Note(DD_OK, "desktop mode back");
    }

    HRESULT CreatePrimary(const DDSURFACEDESC &desc, IDirectDrawSurface **out) {
        const DWORD caps = desc.ddsCaps.dwCaps;
        if (!HoldsExclusiveLevel())
            return Note(DDERR_NOEXCLUSIVEMODE,
                        "the primary surface needs the exclusive full-screen level");
        if (!window_ || window_->left_)
            return Note(
                DDERR_GENERIC,
                "no full-screen mode is set: the primary surface needs SetDisplayMode first");
        // A lost primary still counts until its last reference is released. After a change of mode
        // the old one has to go before a new one can be made.
        if (primary_)
            return Note(DDERR_GENERIC, "this DirectDraw object already has a primary surface");
        const DWORD backBuffers =
            (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
        const bool flip = caps & DDSCAPS_FLIP;
        // Flip and a back buffer count have to come together: flip with a count of 0 is refused,
        // and so is a count of 1 without flip. A plain primary with neither passes.
        if (flip != (backBuffers > 0) || (flip && !(caps & DDSCAPS_COMPLEX)))
            return Note(DDERR_INVALIDPARAMS,
                        "a flip chain needs DDSCAPS_FLIP, DDSCAPS_COMPLEX and a back buffer count");
        if (backBuffers > 1)
            return Note(DDERR_UNSUPPORTED, "only one back buffer: OpenGL double buffering");
        // The size and depth come from the mode in force; those in the description are not looked
        // at.
        const DWORD w = window_->width_, h = window_->height_, bpp = window_->bpp_;
        auto *front =
            new Surface(this, Surface::Primary, caps | DDSCAPS_VIDEOMEMORY, w, h, bpp, window_);
        if (flip) {
            // The back buffer takes over the 3D cap of the request, without which CreateDevice
            // would not accept it as a render target.
            const DWORD backCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                   DDSCAPS_VIDEOMEMORY | (caps & DDSCAPS_3DDEVICE);
            // The back buffer's first reference belongs to this list and is released when the
            // front surface goes.
            front->attached_.push_back(
                new Surface(this, Surface::BackBuffer, backCaps, w, h, bpp, window_));
        }
        // Not counted, because the surface already holds a reference to this object; counting both
        // ways would keep the two alive for ever.
        primary_ = front;
        *out = front;
        return Note(DD_OK, "primary surface " + Size(static_cast<int>(w), static_cast<int>(h)) +
                               (flip ? " with one back buffer, " : ", ") + BackBufferFormat(bpp));
    }

    // Needs neither the exclusive level nor a mode. The size is compared when the surface is
    // attached, the depth when the device is created.
    HRESULT CreateZBuffer(const DDSURFACEDESC &desc, IDirectDrawSurface **out) {
        const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
        // All three flags have to be set, not just one of them, because the fields they announce
        // are all read below.
        if ((desc.dwFlags & need) != need || desc.dwWidth == 0 || desc.dwHeight == 0)
            return Note(DDERR_INVALIDPARAMS, "a Z-buffer needs its width, height and bit depth");
        const DWORD bits = desc.dwZBufferBitDepth;
        if (bits != 16 && bits != 24 && bits != 32)
            return Note(DDERR_INVALIDPARAMS,
                        "no " + std::to_string(bits) + "-bit Z-buffer: 16, 24 or 32 bits");
        *out = new Surface(this, Surface::ZBuffer, desc.ddsCaps.dwCaps | DDSCAPS_VIDEOMEMORY,
                           desc.dwWidth, desc.dwHeight, bits, nullptr);
        return Note(DD_OK,
                    std::to_string(bits) + "-bit Z-buffer " +
                        Size(static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight)) +
                        " (becomes the depth buffer of the OpenGL device)");
    }

    std::unique_ptr<SdlUse> sdl_; // first member: SDL stops after everything else is gone
    DisplayDriver display_;
    HWND hwnd_ = nullptr; // the window given with the level
    // Null while no mode of ours is in force. Shared with the surfaces, which may outlast it here.
    std::shared_ptr<FullScreenWindow> window_;
    Surface *primary_ = nullptr; // not a reference; cleared when it goes
};

Surface::Surface(DirectDraw *owner, Kind kind, DWORD caps, DWORD width, DWORD height, DWORD bits,
                 std::shared_ptr<FullScreenWindow> window)
    : owner_(owner), kind_(kind), caps_(caps), width_(width), height_(height), bits_(bits),
      window_(std::move(window)) {
    owner_->AddRef();
}

Surface::~Surface() {
    // A back buffer that the program still holds survives this; only the list's own reference is
    // given up.
    for (Surface *s : attached_)
        s->Release();
    // Has to happen while the owner surely exists: the Release at the end may delete it.
    if (owner_->primary_ == this)
        owner_->primary_ = nullptr;
    window_.reset(); // before the owner, which may hold SDL's last start
    owner_->Release();
}

HRESULT Surface::GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) {
    if (attached)
        *attached = nullptr;
    if (!caps || !attached)
        return Note(DDERR_INVALIDPARAMS, "needs the caps to look for and a place for the surface");
    // Each wanted bit has to be present, and the first match wins; caps of 0 match whatever is
    // attached first. Only this surface's own list is searched, so a Z-buffer attached to the back
    // buffer is not found from the front.
    for (Surface *s : attached_)
        if ((s->caps_ & caps->dwCaps) == caps->dwCaps) {
            s->AddRef();
            *attached = s;
            return Note(DD_OK, "");
        }
    return Note(DDERR_GENERIC, "no attached surface has the caps " + Hex(caps->dwCaps));
}

HRESULT Surface::AddAttachedSurface(IDirectDrawSurface *surface) {
    // Gives null for a null pointer as well as for a surface of some other implementation, and
    // both are refused.
    auto *z = dynamic_cast<Surface *>(surface);
    if (!z || z->owner_ != owner_)
        return Note(DDERR_INVALIDPARAMS, "not a surface of the same DirectDraw object");
    if (z->kind_ != ZBuffer || kind_ == ZBuffer)
        return Note(DDERR_UNSUPPORTED,
                    "only a Z-buffer can be attached, and only to a surface of the flip chain");
    // The sizes have to be equal, because the window's one depth buffer has the size of its
    // framebuffer.
    if (z->width_ != width_ || z->height_ != height_)
        return Note(
            DDERR_INVALIDPARAMS,
            "the Z-buffer is " + Size(static_cast<int>(z->width_), static_cast<int>(z->height_)) +
                ", the surface " + Size(static_cast<int>(width_), static_cast<int>(height_)));
    if (AttachedZBuffer())
        return Note(DDERR_GENERIC, "the surface already has a Z-buffer");
    if (Lost())
        return Note(DDERR_GENERIC, "the surface is lost: the display mode was restored");
    // The list's reference lets the caller release its own right away; the destructor gives it up.
    z->AddRef();
    attached_.push_back(z);
    return Note(DD_OK, "");
}

Direct3D::Direct3D(DirectDraw *owner) : owner_(owner) {
    owner_->AddRef();
}
Direct3D::~Direct3D() {
    owner_->Release();
}

// What the driver of the current context says of itself.
sdldx::RendererReport ReadRenderer() {
    // Needs a current context. The accelerated field starts at -1 and stays so unless the driver
    // answers, in which case JudgeRenderer goes by the name.
    sdldx::RendererReport report;
    auto text = [](GLenum name) {
        // glGetString returns null when it fails; an empty text stands for that in the report.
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
        // The extension is looked for first because glXGetProcAddressARB may return a pointer even
        // for a function the driver does not support.
        auto query =
            reinterpret_cast<PFNGLXQUERYCURRENTRENDERERINTEGERMESAPROC>(glXGetProcAddressARB(
                reinterpret_cast<const GLubyte *>("glXQueryCurrentRendererIntegerMESA")));
        unsigned int accelerated = 0;
        if (query && query(GLX_RENDERER_ACCELERATED_MESA, &accelerated))
            report.accelerated = accelerated ? 1 : 0;
    }
    return report;
}

HRESULT Direct3D::CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                               IDirect3DDevice2 **device) {
    if (device)
        *device = nullptr;
    sdldx::detail::NoteRenderer(std::nullopt);
    if (!device)
        return Note(DDERR_INVALIDPARAMS, "no place for the device was given");
    if (deviceClass != IID_IDirect3DHALDevice)
        return Note(E_NOINTERFACE, "only the hardware (HAL) device is offered");
    auto *target = dynamic_cast<Surface *>(renderTarget);
    if (!target || target->owner_ != owner_)
        return Note(DDERR_INVALIDPARAMS,
                    "the render target is not a surface of this DirectDraw object");
    // A Z-buffer created with the 3D cap would pass the first test; having no window, it fails the
    // second.
    if (!(target->caps_ & DDSCAPS_3DDEVICE) || !target->window_)
        return Note(DDERR_INVALIDPARAMS,
                    "the render target was not made for 3D (DDSCAPS_3DDEVICE)");
    if (target->Lost())
        return Note(DDERR_GENERIC, "the render target is lost: the display mode was restored");

    SDL_Window *window = target->window_->window_;
    // SDL also makes the new context current, which ReadRenderer and the attribute queries below
    // depend on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return Note(D3DERR_NOHALDEVICE,
                    "no OpenGL context on the full-screen window: " + SdlError());
    // Until a Device takes the context over, nothing else would delete it, so each refusal after
    // this point goes through here.
    auto fail = [&](std::string why) {
        SDL_GL_DeleteContext(context);
        return Note(D3DERR_NOHALDEVICE, std::move(why));
    };
    const sdldx::RendererReport report = ReadRenderer();
    // Noted before the checks, so the renderer is on record even when the device is refused.
    sdldx::detail::NoteRenderer(report);

    // Both start at 0, so a query that fails without setting them leads to a refusal.
    int doubleBuffered = 0, depthBits = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffered);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
    const Surface *z = target->AttachedZBuffer();
    // Only a Z-buffer attached to the render target itself counts, and only if attached by now.
    // With a 24-bit one, a context of 16 depth bits is refused; without one, 16 bits are enough.
    const int needDepth = z ? static_cast<int>(z->bits_) : 16;
    if (!doubleBuffered)
        return fail("the OpenGL context is not double-buffered");
    if (depthBits < needDepth)
        return fail("the OpenGL context has a " + std::to_string(depthBits) +
                    "-bit depth buffer; the Z-buffer needs " + std::to_string(needDepth));

    const sdldx::RendererVerdict verdict = sdldx::JudgeRenderer(report);
    // A renderer called "llvmpipe" that does not say it is accelerated ends here, unless a test
    // has set the switch.
    if (!verdict.hardware && !acceptSoftwareRenderer)
        return fail(verdict.reason);
    *device = new Device(target, context);
    return Note(DD_OK, (verdict.hardware ? verdict.reason : verdict.reason + ", taken for a test") +
                           "; double-buffered, " + std::to_string(depthBits) + "-bit depth buffer");
}

} // namespace

#ifdef KVN_DX_SDL_TESTING
void sdldx::testing::AcceptSoftwareRenderer(bool accept) {
    acceptSoftwareRenderer = accept;
}
#endif

// ---- the functions of the layer

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
    if (!callback)
        return Note(DDERR_INVALIDPARAMS, "no callback");
    // Kept running across the callbacks, which create and release DirectDraw objects.
    SdlUse sdl(SDL_INIT_VIDEO);
    if (!sdl.Started())
        return Note(DDERR_NODIRECTDRAWHW, "no display: SDL's video does not start: " + sdl.Error());
    const std::vector<DisplayDriver> displays = ListDisplays();
    for (const DisplayDriver &d : displays) {
        // Copies: the callback gets writable texts and a GUID that live through the call.
        std::string description = d.description;
        std::string name = d.name;
        GUID guid = d.guid;
        // The primary display is announced with a null GUID, as DirectDraw does, and
        // DirectDrawCreate takes null for it in turn.
        if (callback(d.primary ? nullptr : &guid, description.data(), name.data(), context) ==
            DDENUMRET_CANCEL)
            break;
    }
    // A callback that cancels early still gives success, and the count is that of all displays
    // found, not of those announced.
    return Note(DD_OK, std::to_string(displays.size()) +
                           (displays.size() == 1 ? " display" : " displays") + " on SDL's " +
                           sdldx::VideoDriver() + " video driver");
}

HRESULT DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer) {
    if (directDraw)
        *directDraw = nullptr;
    if (!directDraw || outer)
        return Note(DDERR_INVALIDPARAMS, "needs a place for the object and no aggregation");
    // Moved into the new object on success, which keeps SDL's video running as long as the object
    // lives; on a failure it ends with this function.
    auto sdl = std::make_unique<SdlUse>(SDL_INIT_VIDEO);
    if (!sdl->Started())
        return Note(DDERR_NODIRECTDRAWHW,
                    "no display: SDL's video does not start: " + sdl->Error());
    const std::vector<DisplayDriver> displays = ListDisplays();
    if (displays.empty())
        return Note(DDERR_NODIRECTDRAWHW, "SDL finds no display");
    const DisplayDriver *found = nullptr;
    // A null GUID picks the primary; any other picks a secondary display. The primary's own GUID
    // finds nothing, matching the null it was announced with.
    for (const DisplayDriver &d : displays)
        if (guid ? d.guid == *guid && !d.primary : d.primary)
            found = &d;
    // The GUID cannot be null here: the list is not empty and its first entry is the primary, so a
    // null request has found its display.
    if (!found)
        return Note(DDERR_INVALIDPARAMS, "no display has the GUID " + sdldx::GuidString(*guid));
    *directDraw = new DirectDraw(std::move(sdl), *found);
    return Note(DD_OK, "display \"" + found->description + "\"");
}
