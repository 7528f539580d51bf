// The traced interfaces: each wrapper holds one reference to its real object for each of its
// own, passes every call on, and unwraps traced arguments before they reach the real object.
#include "platform/directx/common/tracer.h"

#include "platform/directx/common/results.h"

#include <memory>

namespace dx {
namespace {

using Args = std::vector<TracedArg>;

struct Trace {
    TraceSink sink;
    void Report(const std::string &object, const char *method, Args args, const std::string &words,
                HRESULT r, bool counts = false) const {
        if (sink)
            sink({object, method, std::move(args), std::string(method) + "(" + words + ")", r,
                  counts});
    }
};

const char *IidName(REFIID iid) {
    return iid == IID_IDirect3D2 ? "IID_IDirect3D2" : "other";
}

template <class I> class Traced : public I {
  public:
    Traced(I *real, std::shared_ptr<const Trace> trace, std::string object)
        : real_(real), trace_(std::move(trace)), object_(std::move(object)) {}
    virtual ~Traced() = default;

    HRESULT QueryInterface(REFIID iid, void **object) override {
        const HRESULT r = real_->QueryInterface(iid, object);
        trace_->Report(object_, "QueryInterface", {{"object", object_}, {"iid", IidName(iid)}},
                       "other interface", r);
        return r;
    }
    ULONG AddRef() override {
        ++refs_;
        const ULONG left = real_->AddRef();
        trace_->Report(object_, "AddRef", {{"object", object_}}, object_,
                       static_cast<HRESULT>(left), true);
        return left;
    }
    ULONG Release() override {
        const ULONG left = real_->Release();
        const std::shared_ptr<const Trace> trace = trace_;
        const std::string object = object_;
        if (--refs_ == 0)
            delete this;
        trace->Report(object, "Release", {{"object", object}}, object, static_cast<HRESULT>(left),
                      true);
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
    if (object == "ZBuffer")
        return "Z-buffer";
    return "surface";
}

class TracedSurface : public Traced<IDirectDrawSurface> {
  public:
    using Traced::Traced;
    HRESULT GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface *surface) override;
};

// A surface argument as the real object must get it, and its kind: that of a traced surface,
// "null", or "other" for one that did not come through a tracer.
IDirectDrawSurface *Unwrap(IDirectDrawSurface *surface, std::string *kind) {
    if (auto *traced = dynamic_cast<TracedSurface *>(surface)) {
        *kind = traced->object_;
        return traced->real_;
    }
    *kind = surface ? "other" : "null";
    return surface;
}

std::string ArgumentWords(const std::string &kind) {
    return kind == "null" ? "null" : kind == "other" ? "untraced surface" : SurfaceWords(kind);
}

HRESULT TracedSurface::GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) {
    const DWORD wanted = caps ? caps->dwCaps : 0;
    const HRESULT r = real_->GetAttachedSurface(caps, attached);
    const std::string object = wanted & DDSCAPS_BACKBUFFER ? "BackBuffer"
                               : wanted & DDSCAPS_ZBUFFER  ? "ZBuffer"
                                                           : "Surface";
    if (r == DD_OK && attached && *attached)
        *attached = new TracedSurface(*attached, trace_, object);
    trace_->Report(object_, "GetAttachedSurface", {{"object", object_}, {"dwCaps", Hex(wanted)}},
                   wanted == DDSCAPS_BACKBUFFER ? "DDSCAPS_BACKBUFFER" : "caps " + Hex(wanted), r);
    return r;
}

HRESULT TracedSurface::AddAttachedSurface(IDirectDrawSurface *surface) {
    std::string kind;
    IDirectDrawSurface *real = Unwrap(surface, &kind);
    const HRESULT r = real_->AddAttachedSurface(real);
    trace_->Report(object_, "AddAttachedSurface", {{"object", object_}, {"surface", kind}},
                   ArgumentWords(kind) + " to " + SurfaceWords(object_), r);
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
        std::string kind;
        IDirectDrawSurface *real = Unwrap(renderTarget, &kind);
        const HRESULT r = real_->CreateDevice(deviceClass, real, device);
        if (r == DD_OK && device && *device)
            *device = new TracedDevice(*device, trace_, "Device3D");
        const bool hal = deviceClass == IID_IDirect3DHALDevice;
        trace_->Report(object_, "CreateDevice",
                       {{"class", hal ? "IID_IDirect3DHALDevice" : "other"}, {"target", kind}},
                       std::string(hal ? "IID_IDirect3DHALDevice" : "other device class") + ", " +
                           ArgumentWords(kind),
                       r);
        return r;
    }
};

// The members of a surface description that its flags mark as set, and its size.
Args DescriptionArgs(const DDSURFACEDESC &desc) {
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

class TracedDirectDraw : public Traced<IDirectDraw> {
  public:
    using Traced::Traced;

    HRESULT QueryInterface(REFIID iid, void **object) override {
        const HRESULT r = real_->QueryInterface(iid, object);
        const bool d3d = iid == IID_IDirect3D2;
        if (r == DD_OK && d3d && object && *object)
            *object = static_cast<IDirect3D2 *>(
                new TracedDirect3D(static_cast<IDirect3D2 *>(*object), trace_, "Direct3D2"));
        trace_->Report(object_, "QueryInterface", {{"object", object_}, {"iid", IidName(iid)}},
                       d3d ? "IID_IDirect3D2" : "other interface", r);
        return r;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const HRESULT r = real_->SetCooperativeLevel(window, flags);
        trace_->Report(object_, "SetCooperativeLevel",
                       {{"hwnd", window ? "set" : "null"}, {"flags", Hex(flags)}},
                       std::string(window ? "window" : "null window") + ", " + Hex(flags), r);
        return r;
    }
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits) override {
        const HRESULT r = real_->SetDisplayMode(width, height, bits);
        trace_->Report(
            object_, "SetDisplayMode", {{"width", width}, {"height", height}, {"bpp", bits}},
            std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(bits), r);
        return r;
    }
    HRESULT CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                          IUnknown *outer) override {
        const HRESULT r = real_->CreateSurface(desc, surface, outer);
        Args args = desc ? DescriptionArgs(*desc) : Args{};
        args.push_back({"outer", outer ? "set" : "null"});
        const DWORD caps = desc && (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
        std::string object = "Surface", words = "caps " + Hex(caps);
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            object = "PrimarySurface";
            const DWORD backs = desc->dwFlags & DDSD_BACKBUFFERCOUNT ? desc->dwBackBufferCount : 0;
            words = (caps & DDSCAPS_FLIP ? "primary flip chain, " + std::to_string(backs) +
                                               (backs == 1 ? " back buffer, " : " back buffers, ")
                                         : std::string("primary surface, ")) +
                    words;
        } else if (caps & DDSCAPS_ZBUFFER) {
            object = "ZBuffer";
            words = std::to_string(desc->dwZBufferBitDepth) + "-bit Z-buffer " +
                    std::to_string(desc->dwWidth) + "x" + std::to_string(desc->dwHeight) +
                    (caps & DDSCAPS_VIDEOMEMORY ? ", video memory" : "");
        }
        if (r == DD_OK && surface && *surface)
            *surface = new TracedSurface(*surface, trace_, object);
        trace_->Report(object_, "CreateSurface", std::move(args), words, r);
        return r;
    }
    HRESULT RestoreDisplayMode() override {
        const HRESULT r = real_->RestoreDisplayMode();
        trace_->Report(object_, "RestoreDisplayMode", {}, "", r);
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
