// The traced interfaces: each wrapper holds one reference to its real object for each of its
// own, passes every call on, and unwraps traced arguments before they reach the real object.
#include "platform/directx/common/tracer.h"

#include "platform/directx/common/results.h"

#include <memory>

namespace dx {
namespace {

struct Trace {
    TraceSink sink;
    void Report(const std::string &object, const char *method, std::string args, HRESULT r,
                bool counts = false) const {
        if (sink)
            sink({object, method, std::string(method) + "(" + args + ")", r, counts});
    }
};

template <class I> class Traced : public I {
  public:
    Traced(I *real, std::shared_ptr<const Trace> trace, std::string object)
        : real_(real), trace_(std::move(trace)), object_(std::move(object)) {}
    virtual ~Traced() = default;

    HRESULT QueryInterface(REFIID iid, void **object) override {
        const HRESULT r = real_->QueryInterface(iid, object);
        trace_->Report(object_, "QueryInterface", "other interface", r);
        return r;
    }
    ULONG AddRef() override {
        ++refs_;
        const ULONG left = real_->AddRef();
        trace_->Report(object_, "AddRef", object_, static_cast<HRESULT>(left), true);
        return left;
    }
    ULONG Release() override {
        const ULONG left = real_->Release();
        const std::shared_ptr<const Trace> trace = trace_;
        const std::string object = object_;
        if (--refs_ == 0)
            delete this;
        trace->Report(object, "Release", object, static_cast<HRESULT>(left), true);
        return left;
    }

    I *real_;
    std::shared_ptr<const Trace> trace_;
    std::string object_;

  private:
    ULONG refs_ = 1;
};

// The plain-words kind of a surface, for the arguments of other calls.
std::string SurfaceWords(const std::string &object) {
    if (object == "PrimarySurface")
        return "primary surface";
    if (object == "BackBuffer")
        return "back buffer";
    if (object == "ZBufferSurface")
        return "Z-buffer";
    return "surface";
}

class TracedSurface : public Traced<IDirectDrawSurface> {
  public:
    using Traced::Traced;
    HRESULT GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface *surface) override;
};

IDirectDrawSurface *Unwrap(IDirectDrawSurface *surface, std::string *words) {
    if (auto *traced = dynamic_cast<TracedSurface *>(surface)) {
        *words = SurfaceWords(traced->object_);
        return traced->real_;
    }
    *words = surface ? "untraced surface" : "null";
    return surface;
}

HRESULT TracedSurface::GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) {
    const DWORD wanted = caps ? caps->dwCaps : 0;
    const HRESULT r = real_->GetAttachedSurface(caps, attached);
    const std::string object = wanted == DDSCAPS_BACKBUFFER ? "BackBuffer"
                               : wanted == DDSCAPS_ZBUFFER  ? "ZBufferSurface"
                                                            : "Surface";
    if (r == DD_OK && attached && *attached)
        *attached = new TracedSurface(*attached, trace_, object);
    trace_->Report(object_, "GetAttachedSurface",
                   wanted == DDSCAPS_BACKBUFFER ? "DDSCAPS_BACKBUFFER" : "caps " + Hex(wanted), r);
    return r;
}

HRESULT TracedSurface::AddAttachedSurface(IDirectDrawSurface *surface) {
    std::string words;
    IDirectDrawSurface *real = Unwrap(surface, &words);
    const HRESULT r = real_->AddAttachedSurface(real);
    trace_->Report(object_, "AddAttachedSurface", words + " to " + SurfaceWords(object_), r);
    return r;
}

class TracedDevice : public Traced<IDirect3DDevice2> {
  public:
    using Traced::Traced;
};

class TracedDirect3D : public Traced<IDirect3D2> {
  public:
    using Traced::Traced;
    HRESULT CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                         IDirect3DDevice2 **device) override {
        std::string words;
        IDirectDrawSurface *real = Unwrap(renderTarget, &words);
        const HRESULT r = real_->CreateDevice(deviceClass, real, device);
        if (r == DD_OK && device && *device)
            *device = new TracedDevice(*device, trace_, "Device3D");
        trace_->Report(object_, "CreateDevice",
                       std::string(deviceClass == IID_IDirect3DHALDevice ? "IID_IDirect3DHALDevice"
                                                                         : "other device class") +
                           ", " + words,
                       r);
        return r;
    }
};

class TracedDirectDraw : public Traced<IDirectDraw> {
  public:
    using Traced::Traced;

    HRESULT QueryInterface(REFIID iid, void **object) override {
        const HRESULT r = real_->QueryInterface(iid, object);
        const bool d3d = iid == IID_IDirect3D2;
        if (r == DD_OK && d3d && object && *object)
            *object = static_cast<IDirect3D2 *>(
                new TracedDirect3D(static_cast<IDirect3D2 *>(*object), trace_, "Direct3D"));
        trace_->Report(object_, "QueryInterface", d3d ? "IID_IDirect3D2" : "other interface", r);
        return r;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const HRESULT r = real_->SetCooperativeLevel(window, flags);
        trace_->Report(object_, "SetCooperativeLevel",
                       std::string(window ? "window" : "null window") + ", " + Hex(flags), r);
        return r;
    }
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits) override {
        const HRESULT r = real_->SetDisplayMode(width, height, bits);
        trace_->Report(
            object_, "SetDisplayMode",
            std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(bits), r);
        return r;
    }
    HRESULT CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                          IUnknown *outer) override {
        const HRESULT r = real_->CreateSurface(desc, surface, outer);
        const DWORD caps = desc && (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
        std::string object = "Surface", args = "caps " + Hex(caps);
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            object = "PrimarySurface";
            const DWORD backs = desc->dwFlags & DDSD_BACKBUFFERCOUNT ? desc->dwBackBufferCount : 0;
            args = (caps & DDSCAPS_FLIP ? "primary flip chain, " + std::to_string(backs) +
                                              (backs == 1 ? " back buffer, " : " back buffers, ")
                                        : std::string("primary surface, ")) +
                   args;
        } else if (caps & DDSCAPS_ZBUFFER) {
            object = "ZBufferSurface";
            args = std::to_string(desc->dwZBufferBitDepth) + "-bit Z-buffer " +
                   std::to_string(desc->dwWidth) + "x" + std::to_string(desc->dwHeight) +
                   (caps & DDSCAPS_VIDEOMEMORY ? ", video memory" : "");
        }
        if (r == DD_OK && surface && *surface)
            *surface = new TracedSurface(*surface, trace_, object);
        trace_->Report(object_, "CreateSurface", args, r);
        return r;
    }
    HRESULT RestoreDisplayMode() override {
        const HRESULT r = real_->RestoreDisplayMode();
        trace_->Report(object_, "RestoreDisplayMode", "", r);
        return r;
    }
};

} // namespace

IDirectDraw *TraceDirectDraw(IDirectDraw *real, TraceSink sink) {
    if (!real)
        return nullptr;
    auto trace = std::make_shared<Trace>();
    trace->sink = std::move(sink);
    return new TracedDirectDraw(real, std::move(trace), "DirectDraw");
}

} // namespace dx
