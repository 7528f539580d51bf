// The DirectDraw, surface, Direct3D and device objects on SDL2: SetDisplayMode puts a
// full-screen OpenGL window of ours on the display, the flip chain and Z-buffer are that
// window's double-buffered framebuffer and depth buffer, and the HAL device is an OpenGL context
// on it. The objects live here; the SDL and OpenGL work behind them runs in the display helper.
#include "platform/directx/sdl/sdl_objects.h"
#include "platform/directx/common/counted.h"
#include "platform/directx/common/results.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/display_helper.h"
#include "platform/directx/sdl/renderer.h"
#include "platform/directx/sdl/sdl_runtime.h"
#include "platform/directx/sdl/sdl_state.h"
#include "platform/directx/sdl/testing.h"

#include <map>
#include <memory>
#include <vector>

using dx::Hex;
using sdldx::detail::DisplayDriver;
using sdldx::detail::DisplayHelper;
using sdldx::detail::GiveXFocusBack;
using sdldx::detail::Note;
using sdldx::detail::Size;
using sdldx::detail::VideoUse;
namespace video = sdldx::video;

namespace {

#ifdef KVN_DX_SDL_TESTING
// In test builds AcceptSoftwareRenderer sets this, and later CreateDevice calls on any object read
// it.
bool acceptSoftwareRenderer = false;
#else
// Fixed at false here, so CreateDevice refuses any renderer that JudgeRenderer does not call
// hardware.
constexpr bool acceptSoftwareRenderer = false;
#endif

// ---- the full-screen window

// A full-screen window of the layer's own, in the helper. Closing it gives the desktop its
// mode back.
class FullScreenWindow {
  public:
    // Built once the helper has answered SetMode with success, so the Close sent by the destructor
    // belongs to a window that was really opened.
    FullScreenWindow(std::shared_ptr<DisplayHelper> helper, long long id, DWORD width, DWORD height,
                     DWORD bpp)
        : helper_(std::move(helper)), id_(id), width_(width), height_(height), bpp_(bpp) {}
    // Runs when the last holder lets go, be it the DirectDraw object or a surface. Close is sent
    // even after Leave, which only gave the mode back.
    ~FullScreenWindow() { helper_->Call(video::Close{id_}, "Release"); }
    FullScreenWindow(const FullScreenWindow &) = delete;
    FullScreenWindow &operator=(const FullScreenWindow &) = delete;

    // Gives the desktop its mode back at once, even while surfaces still refer to the window.
    void Leave() {
        // A second Leave does nothing, so the helper is asked once for each window.
        if (left_)
            return;
        left_ = true;
        helper_->Call(video::Leave{id_}, "RestoreDisplayMode");
    }

    // The window's own hold on the helper that opened it. SetDisplayMode may give the DirectDraw
    // object another helper while surfaces still use this window, and its messages must go to the
    // old one.
    std::shared_ptr<DisplayHelper> helper_;
    // The number the helper knows the window by. Windows and OpenGL contexts draw from the same
    // State().nextId counter, so their numbers do not collide.
    long long id_;
    DWORD width_, height_, bpp_;
    // Surfaces read this through Lost(). Once set it stays set: a new mode makes a new window
    // object.
    bool left_ = false;
};

// Opens the window on the display at width x height, for real, and checks that the mode in
// force is the one asked for. On failure the result and its reason are noted.
std::shared_ptr<FullScreenWindow> OpenFullScreen(const std::shared_ptr<DisplayHelper> &helper,
                                                 const DisplayDriver &display, DWORD width,
                                                 DWORD height, DWORD bpp, HRESULT *result) {
    // The number is chosen on this side before the call and is used up even if the call fails.
    const long long id = sdldx::detail::State().nextId++;
    const video::Outcome reply =
        helper
            ->Call(video::SetMode{id, display.index, display.description, static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(bpp)},
                   "SetDisplayMode")
            .outcome;
    *result = Note(reply.result, reply.detail, reply.cause);
    // On failure no FullScreenWindow exists, so no Close goes out for this id.
    if (*result != DD_OK)
        return nullptr;
    return std::make_shared<FullScreenWindow>(helper, id, width, height, bpp);
}

// ---- objects

template <class I> class Object : public I, public dx::Counted {
  public:
    // The plain refusal that surfaces and devices keep; Direct3D and DirectDraw override it. The
    // out pointer is cleared first, so a caller that ignores the result finds null there.
    HRESULT QueryInterface(REFIID, void **object) override {
        if (object)
            *object = nullptr;
        return Note(E_NOINTERFACE, "this object offers no other interface");
    }
    ULONG AddRef() override { return Hold(); }
    ULONG Release() override { return Drop(); }
};

class DirectDraw;

// One class for the three kinds. It holds no pixels: the primary and the back buffer share the
// full-screen window, and a Z-buffer is just a record of size and bits that CreateDevice compares
// with the real depth buffer.
class Surface : public Object<IDirectDrawSurface> {
  public:
    enum Kind { Primary, BackBuffer, ZBuffer };
    Surface(DirectDraw *owner, Kind kind, DWORD caps, DWORD width, DWORD height, DWORD bits,
            std::shared_ptr<FullScreenWindow> window);
    ~Surface() override;
    HRESULT GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface *surface) override;

    // A Z-buffer has no window, so it does not count as lost.
    bool Lost() const { return window_ && window_->left_; }
    // The pointer is borrowed: no reference is added, and it is good only while this surface keeps
    // the Z-buffer attached.
    Surface *AttachedZBuffer() const {
        for (Surface *s : attached_)
            if (s->kind_ == ZBuffer)
                return s;
        return nullptr;
    }

    // Keeps the DirectDraw object alive until its last surface is gone, so a program may release
    // the two in either order.
    DirectDraw *owner_; // holds a reference
    Kind kind_;
    DWORD caps_, width_, height_;
    DWORD bits_;                               // pixel bits, or Z bits of a Z-buffer
    std::shared_ptr<FullScreenWindow> window_; // none for a Z-buffer
    std::vector<Surface *> attached_;          // each holds a reference
};

// Holds the target, which holds the window and through it the helper. That chain lets the
// destructor still reach the helper that owns the context.
class Device : public Object<IDirect3DDevice2> {
  public:
    // The target must have a window, since the destructor uses it unchecked; CreateDevice refuses
    // targets without one.
    Device(Surface *target, long long context) : target_(target), context_(context) {
        target_->AddRef();
    }
    ~Device() override;
    Surface *target_;
    long long context_; // the OpenGL context in the helper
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
        AddRef();
        *object = static_cast<IDirect3D2 *>(this);
        return Note(DD_OK, "");
    }
    HRESULT CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                         IDirect3DDevice2 **device) override;
    DirectDraw *owner_; // holds a reference
};

// Holds the level, the mode and the link to the primary surface. The calls build on each other:
// SetCooperativeLevel, then SetDisplayMode, then CreateSurface for the primary; the Direct3D
// object from QueryInterface then makes a device on a surface of that chain.
class DirectDraw : public Object<IDirectDraw> {
  public:
    DirectDraw(std::unique_ptr<VideoUse> video, DisplayDriver display)
        : video_(std::move(video)), display_(std::move(display)) {}
    ~DirectDraw() override {
        // Letting go of the object at the exclusive level gives up the level and the mode.
        GiveBackDesktop(true);
        // Without this the map would keep a pointer to a dead object, and the display would stay
        // refused to other DirectDraw objects.
        if (HoldsExclusiveLevel())
            sdldx::detail::State().exclusiveHolders.erase(display_.description);
    }

    // The map entry is the sole record of the level; the object keeps no flag of its own. It is
    // keyed by the display's description.
    bool HoldsExclusiveLevel() const {
        auto it = sdldx::detail::State().exclusiveHolders.find(display_.description);
        return it != sdldx::detail::State().exclusiveHolders.end() && it->second == this;
    }

    // Leaves full-screen; the dialog that asked for the exclusive level is made active again,
    // since the full-screen window took the focus from it.
    void GiveBackDesktop(bool activateWindow) {
        if (!window_)
            return;
        // Leave comes before the reset, because surfaces may share the window: dropping this
        // reference alone would then leave the desktop in the changed mode.
        window_->Leave();
        window_.reset();
        // The window may have been destroyed since the level was set. SetDisplayMode passes false,
        // as it is about to open another full-screen window.
        if (activateWindow && IsWindow(hwnd_)) {
            GiveXFocusBack(hwnd_, video_->Helper()->VideoDriverName());
            SetForegroundWindow(hwnd_);
        }
    }

    // Each successful call makes a new Direct3D object, whose first reference goes to the caller.
    // That object holds a reference to this one in turn.
    HRESULT QueryInterface(REFIID iid, void **object) override {
        if (object)
            *object = nullptr;
        if (!object)
            return Note(DDERR_INVALIDPARAMS, "no place for the interface was given");
        if (iid != IID_IDirect3D2)
            return Note(E_NOINTERFACE, "DirectDraw offers only IID_IDirect3D2 besides itself");
        *object = static_cast<IDirect3D2 *>(new Direct3D(this));
        return Note(DD_OK, "");
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        const bool exclusive = flags & DDSCL_EXCLUSIVE;
        const bool fullscreen = flags & DDSCL_FULLSCREEN;
        const bool normal = flags & DDSCL_NORMAL;
        // Two flag sets pass: DDSCL_NORMAL without the other two, or DDSCL_EXCLUSIVE with
        // DDSCL_FULLSCREEN and without DDSCL_NORMAL. Flags of 0 fail because normal and exclusive
        // are both false, hence equal; DDSCL_EXCLUSIVE alone fails the first comparison.
        if (exclusive != fullscreen || normal == exclusive)
            return Note(
                DDERR_INVALIDPARAMS,
                "flags " + Hex(flags) +
                    " ask for neither DDSCL_NORMAL nor DDSCL_EXCLUSIVE with DDSCL_FULLSCREEN");
        if (normal) {
            // Done before hwnd_ changes, so the focus goes back to the window that was given with
            // the earlier level.
            GiveBackDesktop(true);
            if (HoldsExclusiveLevel())
                sdldx::detail::State().exclusiveHolders.erase(display_.description);
            hwnd_ = hwnd;
            return Note(DD_OK, "normal level");
        }
        if (!hwnd)
            return Note(DDERR_INVALIDPARAMS,
                        "the exclusive level needs a window, and the handle is null");
        if (!IsWindow(hwnd))
            return Note(DDERR_INVALIDPARAMS, "the window handle names no window of this program");
        // The holder itself may ask again, which just replaces its window handle.
        if (!HoldsExclusiveLevel() &&
            sdldx::detail::State().exclusiveHolders.count(display_.description))
            return Note(DDERR_NOEXCLUSIVEMODE,
                        "another DirectDraw object holds the exclusive level on \"" +
                            display_.description + "\"");
        sdldx::detail::State().exclusiveHolders[display_.description] = this;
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
        // A side of 16384 still passes. The limit also keeps the casts to int in OpenFullScreen
        // within range.
        if (width == 0 || height == 0 || width > 16384 || height > 16384)
            return Note(DDERR_INVALIDPARAMS,
                        "no such size: " + Size(static_cast<int>(width), static_cast<int>(height)));
        // Keeping the window keeps its surfaces usable. Going from 640 x 480 at 16 bits to 640 x
        // 480 at 32 bits differs in bpp alone, yet it opens a new window and the surfaces of the
        // old one become lost.
        if (window_ && !window_->left_ && window_->width_ == width && window_->height_ == height &&
            window_->bpp_ == bpp)
            return Note(DD_OK, "already in that mode");
        // A new mode needs a new window: OpenGL picks a window's pixel format once.
        GiveBackDesktop(false);
        // A driver crash or hang ended the helper this object started with: that cost the
        // test it happened in, and this one gets a new helper.
        if (video_->Helper()->Ended()) {
            // The new helper must have started before it replaces the old one. If it fails, video_
            // still points to the ended helper, and the next SetDisplayMode tries again.
            auto fresh = std::make_unique<VideoUse>();
            if (!fresh->Started())
                return Note(DDERR_GENERIC,
                            "the display helper ended, and a new one does not start: " +
                                fresh->Error(),
                            fresh->ErrorCause());
            // Old surfaces are not cut off by this: their window has its own hold on the earlier
            // helper.
            video_ = std::move(fresh);
        }
        HRESULT r = DD_OK;
        // Null on failure, with the reason in r; CreatePrimary then refuses until a mode is set.
        window_ = OpenFullScreen(video_->Helper(), display_, width, height, bpp, &r);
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
        // Without DDSD_CAPS the caps field is not read and counts as 0, which ends in the
        // DDERR_UNSUPPORTED answer below.
        const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
        // Tested first, so a description with both the primary and the Z-buffer bit is handled as
        // a primary.
        if (caps & DDSCAPS_PRIMARYSURFACE)
            return CreatePrimary(*desc, surface);
        if (caps & DDSCAPS_ZBUFFER)
            return CreateZBuffer(*desc, surface);
        return Note(DDERR_UNSUPPORTED,
                    "only a primary flip chain and Z-buffers are offered (caps " + Hex(caps) + ")");
    }

    // The exclusive level is kept, so SetDisplayMode may follow without another
    // SetCooperativeLevel. Surfaces made in the mode are lost from here on.
    HRESULT RestoreDisplayMode() override {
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
        // A lost primary counts too: after a mode change the program must release the old one
        // before it can make another.
        if (primary_)
            return Note(DDERR_GENERIC, "this DirectDraw object already has a primary surface");
        const DWORD backBuffers =
            (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
        const bool flip = caps & DDSCAPS_FLIP;
        // DDSCAPS_FLIP and a back buffer count above 0 must come together, and a flip chain also
        // needs DDSCAPS_COMPLEX. A plain primary with count 0 passes; DDSCAPS_FLIP with count 0,
        // or count 1 without DDSCAPS_FLIP, is refused.
        if (flip != (backBuffers > 0) || (flip && !(caps & DDSCAPS_COMPLEX)))
            return Note(DDERR_INVALIDPARAMS,
                        "a flip chain needs DDSCAPS_FLIP, DDSCAPS_COMPLEX and a back buffer count");
        if (backBuffers > 1)
            return Note(DDERR_UNSUPPORTED, "only one back buffer: OpenGL double buffering");
        // Size and depth come from the mode in force; any the caller put in the description are
        // not looked at.
        const DWORD w = window_->width_, h = window_->height_, bpp = window_->bpp_;
        auto *front =
            new Surface(this, Surface::Primary, caps | DDSCAPS_VIDEOMEMORY, w, h, bpp, window_);
        if (flip) {
            // Of the caller's caps only DDSCAPS_3DDEVICE is carried over, so the back buffer can
            // be a render target exactly when the primary was asked for with it.
            const DWORD backCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                   DDSCAPS_VIDEOMEMORY | (caps & DDSCAPS_3DDEVICE);
            // No AddRef: the new surface's first reference passes to attached_, and the destructor
            // of the front surface releases it.
            front->attached_.push_back(
                new Surface(this, Surface::BackBuffer, backCaps, w, h, bpp, window_));
        }
        // Stored without a reference. The surface already holds one on this object, and a counted
        // pointer back would keep both alive for good.
        primary_ = front;
        *out = front;
        return Note(DD_OK, "primary surface " + Size(static_cast<int>(w), static_cast<int>(h)) +
                               (flip ? " with one back buffer, " : ", ") +
                               (bpp == 16 ? "5-6-5 (16 bits)" : "8-8-8-8 (32 bits)"));
    }

    // Needs neither the exclusive level nor a mode, and asks nothing of the helper. The size is
    // checked against a surface in AddAttachedSurface, the bit depth against the OpenGL context in
    // CreateDevice.
    HRESULT CreateZBuffer(const DDSURFACEDESC &desc, IDirectDrawSurface **out) {
        const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
        // All three flags must be set; a field whose flag is missing is not trusted to hold a
        // value.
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

    std::unique_ptr<VideoUse> video_; // first member: SDL stops after everything else is gone
    DisplayDriver display_;
    HWND hwnd_ = nullptr; // the window given with the level
    // Shared with the primary and back buffer made in this mode, which may outlive this reference.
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
    // A back buffer or Z-buffer that the program still holds survives this; otherwise it goes now
    // and drops its own reference to the owner.
    for (Surface *s : attached_)
        s->Release();
    // Must come before the owner is released, as that may delete it. For a back buffer or Z-buffer
    // the comparison is false and the primary stays known.
    if (owner_->primary_ == this)
        owner_->primary_ = nullptr;
    window_.reset(); // before the owner, which may hold SDL's last start
    // May delete the DirectDraw object, so nothing may use owner_ after it.
    owner_->Release();
}

HRESULT Surface::GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) {
    if (attached)
        *attached = nullptr;
    if (!caps || !attached)
        return Note(DDERR_INVALIDPARAMS, "needs the caps to look for and a place for the surface");
    // A surface matches if it has all the caps asked for; extra ones do not matter.
    // DDSCAPS_BACKBUFFER alone finds the back buffer though it also has DDSCAPS_FLIP and others.
    // Caps of 0 match the first surface attached.
    for (Surface *s : attached_)
        if ((s->caps_ & caps->dwCaps) == caps->dwCaps) {
            // The caller gets a reference of its own and must release it.
            s->AddRef();
            *attached = s;
            return Note(DD_OK, "");
        }
    return Note(DDERR_GENERIC, "no attached surface has the caps " + Hex(caps->dwCaps));
}

HRESULT Surface::AddAttachedSurface(IDirectDrawSurface *surface) {
    // A null pointer, or a surface of another implementation, gives null here and is refused
    // below.
    auto *z = dynamic_cast<Surface *>(surface);
    if (!z || z->owner_ != owner_)
        return Note(DDERR_INVALIDPARAMS, "not a surface of the same DirectDraw object");
    if (z->kind_ != ZBuffer || kind_ == ZBuffer)
        return Note(DDERR_UNSUPPORTED,
                    "only a Z-buffer can be attached, and only to a surface of the flip chain");
    // The sizes must be equal, so a larger Z-buffer is refused as well.
    if (z->width_ != width_ || z->height_ != height_)
        return Note(
            DDERR_INVALIDPARAMS,
            "the Z-buffer is " + Size(static_cast<int>(z->width_), static_cast<int>(z->height_)) +
                ", the surface " + Size(static_cast<int>(width_), static_cast<int>(height_)));
    if (AttachedZBuffer())
        return Note(DDERR_GENERIC, "the surface already has a Z-buffer");
    if (Lost())
        return Note(DDERR_GENERIC, "the surface is lost: the display mode was restored");
    // The caller keeps its own reference and may release it at once; the Z-buffer then lives as
    // long as this surface.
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

Device::~Device() {
    // The context goes before the target is released: that release may be the last hold on the
    // window, which would close it while the context still existed.
    target_->window_->helper_->Call(video::NoContext{context_}, "Release");
    target_->Release();
}

HRESULT Direct3D::CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                               IDirect3DDevice2 **device) {
    if (device)
        *device = nullptr;
    // Cleared before any check, so that after an early refusal LastRenderer does not report the
    // renderer of an earlier device.
    sdldx::detail::NoteRenderer(std::nullopt);
    if (!device)
        return Note(DDERR_INVALIDPARAMS, "no place for the device was given");
    if (deviceClass != IID_IDirect3DHALDevice)
        return Note(E_NOINTERFACE, "only the hardware (HAL) device is offered");
    auto *target = dynamic_cast<Surface *>(renderTarget);
    if (!target || target->owner_ != owner_)
        return Note(DDERR_INVALIDPARAMS,
                    "the render target is not a surface of this DirectDraw object");
    // Both tests are needed: a Z-buffer keeps the caps it was asked for, so it could carry
    // DDSCAPS_3DDEVICE, but it has no window to draw in.
    if (!(target->caps_ & DDSCAPS_3DDEVICE) || !target->window_)
        return Note(DDERR_INVALIDPARAMS,
                    "the render target was not made for 3D (DDSCAPS_3DDEVICE)");
    if (target->Lost())
        return Note(DDERR_GENERIC, "the render target is lost: the display mode was restored");

    // Taken from the target's window, not from the owner's video_: the context must be made in the
    // process that has the window.
    const std::shared_ptr<DisplayHelper> &helper = target->window_->helper_;
    const long long id = sdldx::detail::State().nextId++;
    const video::Answer<video::Context> reply =
        helper->Call(video::Context{id, target->window_->id_}, "CreateDevice");
    // DDERR_GENERIC passes through, and any other failure becomes D3DERR_NOHALDEVICE. NoContext is
    // not sent on this path.
    if (!reply.outcome.Ok())
        return Note(reply.outcome.result == DDERR_GENERIC ? DDERR_GENERIC : D3DERR_NOHALDEVICE,
                    reply.outcome.detail, reply.outcome.cause);
    // From here on the helper has a context that no Device owns yet, so a refusal must go through
    // this to have it dropped.
    auto fail = [&](std::string why, sdldx::Cause cause) {
        helper->Call(video::NoContext{id}, "CreateDevice");
        return Note(D3DERR_NOHALDEVICE, std::move(why), cause);
    };
    const sdldx::RendererReport &report = reply.values.renderer;
    // Noted before the checks below, so the diagnostics can name a renderer that is then refused.
    sdldx::detail::NoteRenderer(report);
    const long long doubleBuffered = reply.values.doubleBuffered;
    const long long depthBits = reply.values.depthBits;
    const Surface *z = target->AttachedZBuffer();
    // The Z-buffer counts only if it is attached to this target before the device is made; without
    // one, 16 bits are enough. With a 24-bit Z-buffer a 16-bit context is refused, while a 16-bit
    // Z-buffer accepts a 24-bit context.
    const long long needDepth = z ? static_cast<long long>(z->bits_) : 16;
    if (!doubleBuffered)
        return fail("the OpenGL context is not double-buffered", sdldx::Cause::NoDepthBuffer);
    if (depthBits < needDepth)
        return fail("the OpenGL context has a " + std::to_string(depthBits) +
                        "-bit depth buffer; the Z-buffer needs " + std::to_string(needDepth),
                    sdldx::Cause::NoDepthBuffer);

    const sdldx::RendererVerdict verdict = sdldx::JudgeRenderer(report);
    // The last check. Once it passes, the new Device takes over the context, and its destructor
    // sends the NoContext.
    if (!verdict.hardware && !acceptSoftwareRenderer)
        return fail(verdict.reason, sdldx::Cause::SoftwareRenderer);
    *device = new Device(target, id);
    return Note(DD_OK, (verdict.hardware ? verdict.reason : verdict.reason + ", taken for a test") +
                           "; double-buffered, " + std::to_string(depthBits) + "-bit depth buffer");
}

} // namespace

// The caller gets the object's first reference. The object takes over the VideoUse and with it the
// running helper.
IDirectDraw *sdldx::detail::NewDirectDraw(std::unique_ptr<VideoUse> video, DisplayDriver display) {
    return new DirectDraw(std::move(video), std::move(display));
}

#ifdef KVN_DX_SDL_TESTING
// Changes later CreateDevice calls only; a device that already exists is not judged again.
void sdldx::testing::AcceptSoftwareRenderer(bool accept) {
    acceptSoftwareRenderer = accept;
}
#endif
