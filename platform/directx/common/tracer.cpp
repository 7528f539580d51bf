// The traced interfaces: each wrapper holds one reference to its real object for each of its
// own, passes every call on, and unwraps traced arguments before they reach the real object.
#include "platform/directx/common/tracer.h"

#include "platform/directx/common/results.h"

#include <memory>
#include <mutex>
#include <unordered_set>

namespace dx {
namespace {

using Args = std::vector<TracedArg>;

// Puts a reporting layer around a DirectDraw object and the objects the probe obtains from it.
// TraceDirectDraw wraps the root; its QueryInterface and CreateSurface, a surface's
// GetAttachedSurface and Direct3D's CreateDevice wrap their results in turn, and all these
// wrappers share one Trace and so one sink. A reported method calls the real object first, then
// sends its name, arguments, a readable text and the result. A registry of live wrapper addresses
// tells traced pointers from foreign ones, so that real objects are handed real pointers.
struct Trace {
    TraceSink sink;
    // Runs the sink directly in the calling thread, or does nothing when the sink is empty. The
    // text is the method name with the words in brackets, as in "SetDisplayMode(640, 480, 16)".
    // AddRef and Release set counts, because their r carries a reference count and not a result
    // code.
    void Report(const std::string &object, const char *method, Args args, const std::string &words,
                HRESULT r, bool counts = false) const {
        if (sink)
            sink({object, method, std::move(args), std::string(method) + "(" + words + ")", r,
                  counts});
    }
};

// Tells apart just the interface that gets a wrapper of its own.
const char *IidName(REFIID iid) {
    return iid == IID_IDirect3D2 ? "IID_IDirect3D2" : "other";
}

// The common part of the wrappers: identity, reference counting and the registry. A wrapper takes
// over the reference its creator received with the real object, which is why the constructor does
// not call AddRef and refs_ starts at 1. From then on AddRef and Release move both counts
// together.
template <class I> class Traced : public I {
  public:
    Traced(I *real, std::shared_ptr<const Trace> trace, std::string object)
        : real_(real), trace_(std::move(trace)), object_(std::move(object)) {
        // Registered from construction on, so the pointer is recognised as soon as a caller can
        // pass it back.
        Live &live = Alive();
        const std::lock_guard lock(live.mutex);
        live.objects.insert(this);
    }
    // Virtual because Release deletes through this base class while the object is a derived
    // wrapper.
    virtual ~Traced() {
        Live &live = Alive();
        const std::lock_guard lock(live.mutex);
        // The address must leave the set before the memory is reused; otherwise Of would take an
        // unrelated object at the same address for a wrapper.
        live.objects.erase(this);
    }

    // The traced object behind an interface pointer, or null. Known by its address alone: an
    // object of the system's own is never looked into, as a cast through its type would.
    static Traced *Of(I *object) {
        Live &live = Alive();
        const std::lock_guard lock(live.mutex);
        // The cast happens after the address was found in the set, so it is applied to real
        // wrappers alone. Null is not in the set and gives null.
        return live.objects.count(object) ? static_cast<Traced *>(object) : nullptr;
    }

    // The default for wrappers whose further interfaces are not traced: the caller gets the real
    // object's answer unwrapped. TracedDirectDraw overrides this to wrap IDirect3D2.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        const HRESULT r = real_->QueryInterface(iid, object);
        trace_->Report(object_, "QueryInterface", {{"object", object_}, {"iid", IidName(iid)}},
                       "other interface", r);
        return r;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        ++refs_;
        // The caller and the trace see the real object's count, not refs_. The two can differ when
        // something else also holds the real object.
        const ULONG left = real_->AddRef();
        trace_->Report(object_, "AddRef", {{"object", object_}}, object_,
                       static_cast<HRESULT>(left), true);
        return left;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The real reference goes first, while real_ can still be read.
        const ULONG left = real_->Release();
        // Copies of the sink and the name, because the delete below destroys the members and the
        // last Release must still be reported. The shared pointer also keeps the Trace alive when
        // this was its last wrapper.
        const std::shared_ptr<const Trace> trace = trace_;
        const std::string object = object_;
        // The wrapper's own count decides its end, not the real one. With refs_ at 1 and another
        // owner of the real object, left may be 1, yet the wrapper is deleted here and 1 is
        // reported and returned.
        if (--refs_ == 0)
            delete this;
        trace->Report(object, "Release", {{"object", object}}, object, static_cast<HRESULT>(left),
                      true);
        return left;
    }

    // Public, because the free functions Unwrap and Real read it from outside the class.
    I *real_;
    // Handed on to each wrapper created from this one, so the sink lives until the last of them is
    // gone.
    std::shared_ptr<const Trace> trace_;
    // The role given at creation, such as "BackBuffer". It names the object in reports and serves
    // as the kind when the surface is an argument of another call.
    std::string object_;

  private:
    // One registry exists for each interface type, since this is nested in a template: a surface
    // is looked up among surfaces and a DirectDraw object among DirectDraw objects.
    struct Live {
        std::mutex mutex;
        std::unordered_set<const I *> objects;
    };
    // Never destroyed, so that a release during the program's exit still finds it.
    static Live &Alive() {
        // Initialised once, on first use, even if several threads arrive together.
        static Live *live = new Live;
        return *live;
    }

    // Counts the references held through this wrapper, beginning with the one its creator passes
    // to the caller.
    ULONG refs_ = 1;
};

// The plain-words kind of a surface, for the arguments of other calls.
std::string SurfaceWords(const std::string &object) {
    // These names must stay in step with the ones GetAttachedSurface and CreateSurface give their
    // wrappers; a role not listed here is described as plain "surface".
    if (object == "PrimarySurface")
        return "primary surface";
    if (object == "BackBuffer")
        return "back buffer";
    if (object == "ZBuffer")
        return "Z-buffer";
    return "surface";
}

// A surface argument as the real object must get it, and its kind: that of a traced surface,
// "null", or "other" for one that did not come through a tracer.
IDirectDrawSurface *Unwrap(IDirectDrawSurface *surface, std::string *kind) {
    // A wrapper yields its role and its real pointer. Anything else, null included, goes through
    // unchanged and differs just in the kind that is reported.
    if (auto *traced = Traced<IDirectDrawSurface>::Of(surface)) {
        *kind = traced->object_;
        return traced->real_;
    }
    *kind = surface ? "other" : "null";
    return surface;
}

// "null" and "other" are kinds made by Unwrap, not roles, so they are caught before SurfaceWords,
// which would call both "surface". "ZBuffer" falls through and becomes "Z-buffer".
std::string ArgumentWords(const std::string &kind) {
    return kind == "null" ? "null" : kind == "other" ? "untraced surface" : SurfaceWords(kind);
}

#ifdef _WIN32
// The real object behind an argument of a call that is passed on untraced.
template <class I> I *Real(I *object) {
    // Unwrap without the kind, and for whichever interface type is passed. Null and untraced
    // pointers come back as they are, so callers need no check of their own.
    auto *traced = Traced<I>::Of(object);
    return traced ? traced->real_ : object;
}

// Which member of each union of the effects is in use depends on the flags and the raster
// operation; a value that is a traced surface can only be the surface member.
DDBLTFX RealEffects(const DDBLTFX &fx) {
    // Works on a copy, so the caller's structure keeps its wrapper pointers. A fill colour shares
    // its storage with lpDDSPattern; it is looked up as a mere address, is not a live wrapper and
    // so stays as it was.
    DDBLTFX real = fx;
    for (IDirectDrawSurface **surface :
         {&real.lpDDSZBufferDest, &real.lpDDSZBufferSrc, &real.lpDDSAlphaDest, &real.lpDDSAlphaSrc,
          &real.lpDDSPattern})
        *surface = Real(*surface);
    return real;
}

// The same for overlays, where the two alpha members are the ones that can hold a surface.
DDOVERLAYFX RealEffects(const DDOVERLAYFX &fx) {
    DDOVERLAYFX real = fx;
    real.lpDDSAlphaDest = Real(real.lpDDSAlphaDest);
    real.lpDDSAlphaSrc = Real(real.lpDDSAlphaSrc);
    return real;
}
#endif

// Reports the two attachment calls besides what the base reports. The Windows-only methods exist
// because the class must implement the whole interface there; they unwrap surface and DirectDraw
// arguments, but surfaces they hand out are the real ones.
class TracedSurface : public Traced<IDirectDrawSurface> {
  public:
    using Traced::Traced;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(DDSCAPS *caps,
                                                 IDirectDrawSurface **attached) override;
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(IDirectDrawSurface *surface) override;

#ifdef _WIN32
    // The rest of the interface is passed on untraced.
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT rect) override {
        return real_->AddOverlayDirtyRect(rect);
    }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                                  DWORD flags, LPDDBLTFX fx) override {
        // Left unset when fx is null; the call below then passes null and not this copy.
        DDBLTFX realFx;
        if (fx)
            realFx = RealEffects(*fx);
        return real_->Blt(destRect, Real(source), sourceRect, flags, fx ? &realFx : nullptr);
    }
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH batch, DWORD count, DWORD flags) override {
        // Null goes straight on, since the copy below would read from it.
        if (!batch)
            return real_->BltBatch(batch, count, flags);
        // The entries are copied because their source and effects pointers are replaced, and the
        // caller's array must stay as it was.
        std::vector<DDBLTBATCH> realBatch(batch, batch + count);
        // Sized in full beforehand, because the batch entries keep pointers into it; growing it
        // inside the loop could move the elements and leave those pointers dangling.
        std::vector<DDBLTFX> realFx(count);
        for (DWORD i = 0; i < count; ++i) {
            realBatch[i].lpDDSSrc = Real(realBatch[i].lpDDSSrc);
            // Effects are optional in each entry. A null pointer stays null and its slot in realFx
            // goes unused.
            if (realBatch[i].lpDDBltFx) {
                realFx[i] = RealEffects(*realBatch[i].lpDDBltFx);
                realBatch[i].lpDDBltFx = &realFx[i];
            }
        }
        return real_->BltBatch(realBatch.data(), count, flags);
    }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source,
                                      LPRECT sourceRect, DWORD transfer) override {
        return real_->BltFast(x, y, Real(source), sourceRect, transfer);
    }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD flags,
                                                    LPDIRECTDRAWSURFACE attached) override {
        return real_->DeleteAttachedSurface(flags, Real(attached));
    }
    // The callback receives real surfaces. If it passes one to a method here, Real does not find
    // it in the registry and leaves it unchanged, so both kinds can be mixed.
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID context,
                                                   LPDDENUMSURFACESCALLBACK callback) override {
        return real_->EnumAttachedSurfaces(context, callback);
    }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD flags, LPVOID context,
                                                 LPDDENUMSURFACESCALLBACK callback) override {
        return real_->EnumOverlayZOrders(flags, context, callback);
    }
    // A null target, which lets DirectDraw choose the next buffer in the chain, stays null.
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE target, DWORD flags) override {
        return real_->Flip(Real(target), flags);
    }
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD flags) override {
        return real_->GetBltStatus(flags);
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS caps) override {
        return real_->GetCaps(caps);
    }
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER *clipper) override {
        return real_->GetClipper(clipper);
    }
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD flags, LPDDCOLORKEY key) override {
        return real_->GetColorKey(flags, key);
    }
    HRESULT STDMETHODCALLTYPE GetDC(HDC *dc) override {
        return real_->GetDC(dc);
    }
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD flags) override {
        return real_->GetFlipStatus(flags);
    }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG x, LPLONG y) override {
        return real_->GetOverlayPosition(x, y);
    }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE *palette) override {
        return real_->GetPalette(palette);
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override {
        return real_->GetPixelFormat(format);
    }
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC desc) override {
        return real_->GetSurfaceDesc(desc);
    }
    // Here Real looks in the registry of DirectDraw wrappers, chosen by the argument's type.
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW directDraw, LPDDSURFACEDESC desc) override {
        return real_->Initialize(Real(directDraw), desc);
    }
    HRESULT STDMETHODCALLTYPE IsLost() override {
        return real_->IsLost();
    }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags,
                                   HANDLE event) override {
        return real_->Lock(rect, desc, flags, event);
    }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override {
        return real_->ReleaseDC(dc);
    }
    HRESULT STDMETHODCALLTYPE Restore() override {
        return real_->Restore();
    }
    // Clippers and palettes get no wrapper in this layer, so their pointers need no unwrapping.
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override {
        return real_->SetClipper(clipper);
    }
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, LPDDCOLORKEY key) override {
        return real_->SetColorKey(flags, key);
    }
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG x, LONG y) override {
        return real_->SetOverlayPosition(x, y);
    }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE palette) override {
        return real_->SetPalette(palette);
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID data) override {
        return real_->Unlock(data);
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT sourceRect, LPDIRECTDRAWSURFACE dest,
                                            LPRECT destRect, DWORD flags,
                                            LPDDOVERLAYFX fx) override {
        // As in Blt, filled and passed just when the caller gave effects.
        DDOVERLAYFX realFx;
        if (fx)
            realFx = RealEffects(*fx);
        return real_->UpdateOverlay(sourceRect, Real(dest), destRect, flags,
                                    fx ? &realFx : nullptr);
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD flags) override {
        return real_->UpdateOverlayDisplay(flags);
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD flags,
                                                  LPDIRECTDRAWSURFACE reference) override {
        return real_->UpdateOverlayZOrder(flags, Real(reference));
    }
#endif
};

HRESULT STDMETHODCALLTYPE TracedSurface::GetAttachedSurface(DDSCAPS *caps,
                                                            IDirectDrawSurface **attached) {
    // Read before the call; a null caps pointer counts as no capabilities and is still passed on
    // for the real object to judge.
    const DWORD wanted = caps ? caps->dwCaps : 0;
    const HRESULT r = real_->GetAttachedSurface(caps, attached);
    // The requested bits choose the role, with the back buffer tested first. A request with
    // neither bit gives "Surface".
    const std::string object = wanted & DDSCAPS_BACKBUFFER ? "BackBuffer"
                               : wanted & DDSCAPS_ZBUFFER  ? "ZBuffer"
                                                           : "Surface";
    // On failure the caller's pointer is left alone. On success the new wrapper takes over the
    // reference the real call returned. Asking twice for the same surface gives two wrappers with
    // separate counts over one real object, so their addresses must not be compared to tell
    // surfaces apart.
    if (r == DD_OK && attached && *attached)
        *attached = new TracedSurface(*attached, trace_, object);
    // The text names the flag on an exact match alone, while the role above needs just the bit.
    // Back buffer plus video memory therefore gives the role "BackBuffer" but the words "caps
    // 0x4004".
    trace_->Report(object_, "GetAttachedSurface", {{"object", object_}, {"dwCaps", Hex(wanted)}},
                   wanted == DDSCAPS_BACKBUFFER ? "DDSCAPS_BACKBUFFER" : "caps " + Hex(wanted), r);
    return r;
}

HRESULT STDMETHODCALLTYPE TracedSurface::AddAttachedSurface(IDirectDrawSurface *surface) {
    std::string kind;
    // The real surface must be given the driver's own object, not a wrapper, whose memory it could
    // not interpret. Attaching the probe's Z-buffer reads "AddAttachedSurface(Z-buffer to back
    // buffer)".
    IDirectDrawSurface *real = Unwrap(surface, &kind);
    const HRESULT r = real_->AddAttachedSurface(real);
    trace_->Report(object_, "AddAttachedSurface", {{"object", object_}, {"surface", kind}},
                   ArgumentWords(kind) + " to " + SurfaceWords(object_), r);
    return r;
}

// Adds no reports of its own: creation is reported by TracedDirect3D and the lifetime by the base
// class. On Windows the overrides below complete the interface so that the class can be
// instantiated.
class TracedDevice : public Traced<IDirect3DDevice2> {
  public:
    using Traced::Traced;

#ifdef _WIN32
    // The interface is passed on untraced.
    HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC *hal, D3DDEVICEDESC *hel) override {
        return real_->GetCaps(hal, hel);
    }
    // Textures and viewports are not wrapped in this layer, so these pointers are real already.
    HRESULT STDMETHODCALLTYPE SwapTextureHandles(IDirect3DTexture2 *first,
                                                 IDirect3DTexture2 *second) override {
        return real_->SwapTextureHandles(first, second);
    }
    HRESULT STDMETHODCALLTYPE GetStats(D3DSTATS *stats) override {
        return real_->GetStats(stats);
    }
    HRESULT STDMETHODCALLTYPE AddViewport(IDirect3DViewport2 *viewport) override {
        return real_->AddViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE DeleteViewport(IDirect3DViewport2 *viewport) override {
        return real_->DeleteViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE NextViewport(IDirect3DViewport2 *reference,
                                           IDirect3DViewport2 **viewport, DWORD flags) override {
        return real_->NextViewport(reference, viewport, flags);
    }
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback,
                                                 void *context) override {
        return real_->EnumTextureFormats(callback, context);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override {
        return real_->BeginScene();
    }
    HRESULT STDMETHODCALLTYPE EndScene() override {
        return real_->EndScene();
    }
    // Gives back the real Direct3D object, not the wrapper that created this device, so calls made
    // through it do not reach the sink.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D2 **direct3D) override {
        return real_->GetDirect3D(direct3D);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentViewport(IDirect3DViewport2 *viewport) override {
        return real_->SetCurrentViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentViewport(IDirect3DViewport2 **viewport) override {
        return real_->GetCurrentViewport(viewport);
    }
    // The surface is likely to be a wrapper, as the probe's back buffer is under tracing, so it is
    // unwrapped here.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface *surface, DWORD flags) override {
        return real_->SetRenderTarget(Real(surface), flags);
    }
    // The answer is the real surface, even after SetRenderTarget was given a wrapper. The two
    // pointers differ although they stand for the same surface.
    HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface **surface) override {
        return real_->GetRenderTarget(surface);
    }
    HRESULT STDMETHODCALLTYPE Begin(D3DPRIMITIVETYPE primitive, D3DVERTEXTYPE vertex,
                                    DWORD flags) override {
        return real_->Begin(primitive, vertex, flags);
    }
    HRESULT STDMETHODCALLTYPE BeginIndexed(D3DPRIMITIVETYPE primitive, D3DVERTEXTYPE vertex,
                                           void *vertices, DWORD count, DWORD flags) override {
        return real_->BeginIndexed(primitive, vertex, vertices, count, flags);
    }
    HRESULT STDMETHODCALLTYPE Vertex(void *vertex) override {
        return real_->Vertex(vertex);
    }
    HRESULT STDMETHODCALLTYPE Index(WORD index) override {
        return real_->Index(index);
    }
    HRESULT STDMETHODCALLTYPE End(DWORD flags) override {
        return real_->End(flags);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override {
        return real_->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return real_->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE GetLightState(D3DLIGHTSTATETYPE state, LPDWORD value) override {
        return real_->GetLightState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override {
        return real_->SetLightState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           D3DMATRIX *matrix) override {
        return real_->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state,
                                           D3DMATRIX *matrix) override {
        return real_->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state,
                                                D3DMATRIX *matrix) override {
        return real_->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitive, D3DVERTEXTYPE vertex,
                                            void *vertices, DWORD count, DWORD flags) override {
        return real_->DrawPrimitive(primitive, vertex, vertices, count, flags);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive, D3DVERTEXTYPE vertex,
                                                   void *vertices, DWORD vertexCount, WORD *indices,
                                                   DWORD indexCount, DWORD flags) override {
        return real_->DrawIndexedPrimitive(primitive, vertex, vertices, vertexCount, indices,
                                           indexCount, flags);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS *status) override {
        return real_->SetClipStatus(status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS *status) override {
        return real_->GetClipStatus(status);
    }
#endif
};

// Created by TracedDirectDraw's QueryInterface. Its one reported addition is CreateDevice, the
// step that decides whether hardware 3D is available.
class TracedDirect3D : public Traced<IDirect3D2> {
  public:
    using Traced::Traced;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                                           IDirect3DDevice2 **device) override {
        std::string kind;
        // Unwrapped before the call, with the kind kept for the report: the driver needs its own
        // surface as render target.
        IDirectDrawSurface *real = Unwrap(renderTarget, &kind);
        const HRESULT r = real_->CreateDevice(deviceClass, real, device);
        // Wrapped on success alone, so a failed call's output is not treated as an object.
        if (r == DD_OK && device && *device)
            *device = new TracedDevice(*device, trace_, "Device3D");
        // The hardware device class is told apart from the rest. The probe's call reads
        // "CreateDevice(IID_IDirect3DHALDevice, back buffer)".
        const bool hal = deviceClass == IID_IDirect3DHALDevice;
        trace_->Report(object_, "CreateDevice",
                       {{"class", hal ? "IID_IDirect3DHALDevice" : "other"}, {"target", kind}},
                       std::string(hal ? "IID_IDirect3DHALDevice" : "other device class") + ", " +
                           ArgumentWords(kind),
                       r);
        return r;
    }

#ifdef _WIN32
    // The rest of the interface is passed on untraced.
    HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK callback,
                                          void *context) override {
        return real_->EnumDevices(callback, context);
    }
    // The lights, materials and viewports made here and below reach the caller as real objects,
    // which is why the device can pass viewports on as they are.
    HRESULT STDMETHODCALLTYPE CreateLight(IDirect3DLight **light, IUnknown *outer) override {
        return real_->CreateLight(light, outer);
    }
    HRESULT STDMETHODCALLTYPE CreateMaterial(IDirect3DMaterial2 **material,
                                             IUnknown *outer) override {
        return real_->CreateMaterial(material, outer);
    }
    HRESULT STDMETHODCALLTYPE CreateViewport(IDirect3DViewport2 **viewport,
                                             IUnknown *outer) override {
        return real_->CreateViewport(viewport, outer);
    }
    HRESULT STDMETHODCALLTYPE FindDevice(D3DFINDDEVICESEARCH *search,
                                         D3DFINDDEVICERESULT *result) override {
        return real_->FindDevice(search, result);
    }
#endif
};

// The members of a surface description that its flags mark as set, and its size.
Args DescriptionArgs(const DDSURFACEDESC &desc) {
    // Size and flags come first and are always present; a member without its flag may hold
    // leftovers and is omitted. The probe's Z-buffer description has flags 0x47 and gives width,
    // height, depth and caps, but no back buffer count.
    Args args{{"dwSize", desc.dwSize}, {"dwFlags", Hex(desc.dwFlags)}};
    if (desc.dwFlags & DDSD_WIDTH)
        args.push_back({"dwWidth", desc.dwWidth});
    if (desc.dwFlags & DDSD_HEIGHT)
        args.push_back({"dwHeight", desc.dwHeight});
    if (desc.dwFlags & DDSD_BACKBUFFERCOUNT)
        args.push_back({"dwBackBufferCount", desc.dwBackBufferCount});
    if (desc.dwFlags & DDSD_ZBUFFERBITDEPTH)
        args.push_back({"dwZBufferBitDepth", desc.dwZBufferBitDepth});
    if (desc.dwFlags & DDSD_CAPS)
        args.push_back({"dwCaps", Hex(desc.ddsCaps.dwCaps)});
    return args;
}

// The root of the traced objects: surfaces and the Direct3D interface get their wrappers here, and
// these pass the same Trace on to whatever they create.
class TracedDirectDraw : public Traced<IDirectDraw> {
  public:
    using Traced::Traced;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        const HRESULT r = real_->QueryInterface(iid, object);
        const bool d3d = iid == IID_IDirect3D2;
        // Just IDirect3D2 is wrapped; another interface is returned real. The wrapper is converted
        // to IDirect3D2 before it is stored as void, because the caller will read that address as
        // an IDirect3D2 pointer.
        if (r == DD_OK && d3d && object && *object)
            *object = static_cast<IDirect3D2 *>(
                new TracedDirect3D(static_cast<IDirect3D2 *>(*object), trace_, "Direct3D2"));
        trace_->Report(object_, "QueryInterface", {{"object", object_}, {"iid", IidName(iid)}},
                       d3d ? "IID_IDirect3D2" : "other interface", r);
        return r;
    }
    // Whether a window was given is reported, not its handle, whose value changes from run to run.
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
        const HRESULT r = real_->SetCooperativeLevel(window, flags);
        trace_->Report(object_, "SetCooperativeLevel",
                       {{"hwnd", window ? "set" : "null"}, {"flags", Hex(flags)}},
                       std::string(window ? "window" : "null window") + ", " + Hex(flags), r);
        return r;
    }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bits) override {
        const HRESULT r = real_->SetDisplayMode(width, height, bits);
        trace_->Report(
            object_, "SetDisplayMode", {{"width", width}, {"height", height}, {"bpp", bits}},
            std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(bits), r);
        return r;
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                                            IUnknown *outer) override {
        // Called before the report is built, so a failed creation is reported with the same
        // details as a successful one.
        const HRESULT r = real_->CreateSurface(desc, surface, outer);
        Args args = desc ? DescriptionArgs(*desc) : Args{};
        args.push_back({"outer", outer ? "set" : "null"});
        // Zero unless a description exists and marks its caps as set. A non-zero value therefore
        // proves desc is not null, and the two branches below rely on that when they read from it.
        const DWORD caps = desc && (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
        std::string object = "Surface", words = "caps " + Hex(caps);
        // The primary bit is tested first and wins over the Z-buffer bit; a surface with neither
        // keeps the role "Surface" and the bare caps text.
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            object = "PrimarySurface";
            // The count is read just when its flag marks it as set, and is otherwise taken as 0.
            const DWORD backs = desc->dwFlags & DDSD_BACKBUFFERCOUNT ? desc->dwBackBufferCount : 0;
            // Puts the description in front of the caps text built above. The probe's request
            // becomes "primary flip chain, 1 back buffer, caps 0x2218"; without the flip bit it
            // would start with "primary surface".
            words = (caps & DDSCAPS_FLIP ? "primary flip chain, " + std::to_string(backs) +
                                               (backs == 1 ? " back buffer, " : " back buffers, ")
                                         : std::string("primary surface, ")) +
                    words;
        } else if (caps & DDSCAPS_ZBUFFER) {
            object = "ZBuffer";
            // Replaces the caps text instead of extending it; the raw caps are still in the
            // arguments. The probe's request reads "16-bit Z-buffer 640x480, video memory".
            words = std::to_string(desc->dwZBufferBitDepth) + "-bit Z-buffer " +
                    std::to_string(desc->dwWidth) + "x" + std::to_string(desc->dwHeight) +
                    (caps & DDSCAPS_VIDEOMEMORY ? ", video memory" : "");
        }
        // The role chosen above stays with the wrapper and is what later calls report when the
        // surface is passed to them.
        if (r == DD_OK && surface && *surface)
            *surface = new TracedSurface(*surface, trace_, object);
        trace_->Report(object_, "CreateSurface", std::move(args), words, r);
        return r;
    }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override {
        const HRESULT r = real_->RestoreDisplayMode();
        // Without arguments or words the text is "RestoreDisplayMode()".
        trace_->Report(object_, "RestoreDisplayMode", {}, "", r);
        return r;
    }

#ifdef _WIN32
    // The rest of the interface is passed on untraced.
    HRESULT STDMETHODCALLTYPE Compact() override {
        return real_->Compact();
    }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper,
                                            IUnknown *outer) override {
        return real_->CreateClipper(flags, clipper, outer);
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD flags, LPPALETTEENTRY colors,
                                            LPDIRECTDRAWPALETTE *palette,
                                            IUnknown *outer) override {
        return real_->CreatePalette(flags, colors, palette, outer);
    }
    // The source is unwrapped, but the duplicate is returned as the real surface and its calls go
    // unreported.
    HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE surface,
                                               LPDIRECTDRAWSURFACE *duplicate) override {
        return real_->DuplicateSurface(Real(surface), duplicate);
    }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC desc, LPVOID context,
                                               LPDDENUMMODESCALLBACK callback) override {
        return real_->EnumDisplayModes(flags, desc, context, callback);
    }
    // As with attached surfaces, the callback is given real surfaces. GetGDISurface below likewise
    // returns a real one.
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD flags, LPDDSURFACEDESC desc, LPVOID context,
                                           LPDDENUMSURFACESCALLBACK callback) override {
        return real_->EnumSurfaces(flags, desc, context, callback);
    }
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override {
        return real_->FlipToGDISurface();
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driver, LPDDCAPS emulation) override {
        return real_->GetCaps(driver, emulation);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC desc) override {
        return real_->GetDisplayMode(desc);
    }
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD count, LPDWORD codes) override {
        return real_->GetFourCCCodes(count, codes);
    }
    HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE *surface) override {
        return real_->GetGDISurface(surface);
    }
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD frequency) override {
        return real_->GetMonitorFrequency(frequency);
    }
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD line) override {
        return real_->GetScanLine(line);
    }
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(BOOL *inBlank) override {
        return real_->GetVerticalBlankStatus(inBlank);
    }
    HRESULT STDMETHODCALLTYPE Initialize(GUID *guid) override {
        return real_->Initialize(guid);
    }
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD flags, HANDLE event) override {
        return real_->WaitForVerticalBlank(flags, event);
    }
#endif
};

} // namespace

// The wrapper takes over the caller's reference to real, so from here on the caller should use and
// release the returned pointer instead. A null object, as after a failed creation, gives null and
// leaves the sink unused.
IDirectDraw *TraceDirectDraw(IDirectDraw *real, TraceSink sink) {
    if (!real)
        return nullptr;
    // Created non-const so that the sink can be moved in. The wrappers then hold it as const, so
    // the sink is not replaced while they are in use.
    auto trace = std::make_shared<Trace>();
    trace->sink = std::move(sink);
    return new TracedDirectDraw(real, std::move(trace), "DirectDraw");
}

} // namespace dx
