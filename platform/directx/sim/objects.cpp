// The simulated DirectDraw, Direct3D and DirectSound: the objects with their references
// counted, the display mode of each simulated screen, and the layer's functions.
#include "platform/directx/common/counted.h"
#include "platform/directx/common/results.h"
#include "platform/directx/common/tracer.h"
#include "platform/directx/dsound.h"
#include "platform/directx/sim/state.h"

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using sim::detail::Driver;
using sim::detail::Log;
using sim::detail::Scripted;
using sim::detail::State;

// ---- objects

// The program reaches these objects through the call tracer, which writes the call log; Hold and
// Drop are the references taken and dropped inside the layer.
class SimObject : public dx::Counted {
  public:
    // Registration is tied to the object's lifetime, so the live set holds exactly the objects
    // that exist, whatever their kind.
    SimObject(Driver *d, const char *kind) : driver_(d), kind_(kind) { live().insert(this); }
    ~SimObject() override { live().erase(this); }
    // A set made on first use and shared by all object kinds. It is ordered by address, so reports
    // built from it don't follow creation order.
    static std::set<SimObject *> &live() {
        static std::set<SimObject *> objects;
        return objects;
    }
    // Points at an element of State().drivers and is not owned. That vector must neither be
    // cleared nor reallocated while the object lives.
    Driver *driver_;
    std::string kind_;
};

// Joins one interface to the shared counting: AddRef and Release end in the same counter as Hold
// and Drop, so an object stays alive until both the program and the layer have let go.
template <class I> class Object : public I, public SimObject {
  public:
    Object(Driver *d, const char *kind) : SimObject(d, kind) {}
    HRESULT QueryInterface(REFIID, void **object) override {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return Hold(); }
    ULONG Release() override { return Drop(); }
};

class SimSurface;
class SimDirectDraw;

class SimDevice : public Object<IDirect3DDevice2> {
  public:
    SimDevice(Driver *d, SimSurface *target);
    ~SimDevice() override;
    // One reference is held on this surface from the constructor to the destructor.
    SimSurface *target_;
};

class SimSurface : public Object<IDirectDrawSurface> {
  public:
    SimSurface(Driver *d, const char *kind, SimDirectDraw *owner)
        : Object(d, kind), owner_(owner) {}
    // Gives back the one reference kept per attached surface. A surface that nobody else holds
    // goes away here.
    ~SimSurface() override {
        for (SimSurface *s : attached_)
            s->Drop();
    }
    HRESULT GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **out) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface *surface) override;
    // A plain pointer with no reference taken, unlike SimDirect3D::owner_. The attachment calls
    // read the owner's depth_ through it, so the owner must still be alive when they run.
    SimDirectDraw *owner_;
    std::vector<SimSurface *> attached_; // each holds one reference of ours
};

class SimDirect3D : public Object<IDirect3D2> {
  public:
    SimDirect3D(Driver *d, SimDirectDraw *owner);
    ~SimDirect3D() override;
    HRESULT CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *target,
                         IDirect3DDevice2 **device) override;
    SimDirectDraw *owner_;
};

// The mode and the exclusive level are kept in the Driver, shared by all objects of that driver,
// while probes_ and depth_ belong to one object.
class SimDirectDraw : public Object<IDirectDraw> {
  public:
    explicit SimDirectDraw(Driver *d) : Object(d, "DirectDraw") {}
    ~SimDirectDraw() override {
        // Releasing the object at the exclusive level gives the level up and the mode back.
        if (driver_->exclusiveHolder == this) {
            driver_->exclusiveHolder = nullptr;
            driver_->mode = driver_->desktop;
        }
    }

    HRESULT QueryInterface(REFIID iid, void **object) override {
        if (object)
            *object = nullptr;
        const bool d3d = iid == IID_IDirect3D2;
        HRESULT r = E_NOINTERFACE;
        // A scripted result is looked up before the call's own checks and overrides them; the
        // other methods follow the same order.
        if (auto s = Scripted(*driver_, "QueryInterface", depth_))
            r = *s;
        else if (d3d && object)
            r = DD_OK;
        // Like every other call, a scripted DD_OK still hands out the object.
        if (r == DD_OK && d3d && object)
            *object = static_cast<IDirect3D2 *>(new SimDirect3D(driver_, this));
        return r;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        // The probes on one object come at 16 bits first, then at 32.
        ++probes_;
        // The depth selects the "@16" or "@32" script, while "#n" counts across the whole driver.
        // If one object probes twice, the next object's first probe is again at 16 but is asked as
        // "SetCooperativeLevel#3".
        depth_ = probes_ == 1 ? 16 : 32;
        HRESULT r = DD_OK;
        if (auto s = Scripted(*driver_, "SetCooperativeLevel", depth_))
            r = *s;
        else if (!window && (flags & DDSCL_EXCLUSIVE))
            r = DDERR_INVALIDPARAMS;
        else if ((flags & DDSCL_EXCLUSIVE) && driver_->exclusiveHolder &&
                 driver_->exclusiveHolder != this)
            r = DDERR_NOEXCLUSIVEMODE;
        // Any successful exclusive call records the holder, so a scripted DD_OK also takes the
        // level over from another object.
        if (r == DD_OK && (flags & DDSCL_EXCLUSIVE))
            driver_->exclusiveHolder = this;
        return r;
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override {
        // Stored before the lookup and kept even if the call fails: after a request for 640x480 at
        // 16 bits, later calls on this object also look for their "@16" results.
        depth_ = bpp;
        HRESULT r = DD_OK;
        if (auto s = Scripted(*driver_, "SetDisplayMode", depth_))
            r = *s;
        else if (driver_->exclusiveHolder != this)
            r = DDERR_NOEXCLUSIVEMODE;
        // Same "WxHxD" form as the fixture's desktop, so 640, 480 and 16 become "640x480x16".
        if (r == DD_OK)
            driver_->mode =
                std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bpp);
        return r;
    }

    HRESULT CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **out, IUnknown *outer) override {
        if (out)
            *out = nullptr;
        const bool primary = desc && (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);

        // Whatever is not a primary surface, a null description included, is asked for under the
        // z-buffer key.
        const std::string which = primary ? "CreateSurface(primary)" : "CreateSurface(zbuffer)";
        HRESULT r = DD_OK;
        // The general key is asked only when the specific one has no result, and only then does
        // its count rise. A call answered by "CreateSurface(primary)" therefore doesn't use up
        // "CreateSurface#1".
        if (auto s = Scripted(*driver_, which, depth_))
            r = *s;
        else if (auto s2 = Scripted(*driver_, "CreateSurface", depth_))
            r = *s2;
        else if (!desc || !out || desc->dwSize != sizeof(DDSURFACEDESC) || outer)
            r = DDERR_INVALIDPARAMS;
        else if (primary && driver_->exclusiveHolder != this)
            r = DDERR_NOEXCLUSIVEMODE;

        if (r == DD_OK) {
            if (primary) {
                auto *front = new SimSurface(driver_, "PrimarySurface", this);
                // One BackBuffer object stands for the chain, whether the count asked for is 1 or
                // 3. Its creation reference passes to the front surface's list, so no Hold is
                // needed here.
                if (desc->dwFlags & DDSD_BACKBUFFERCOUNT && desc->dwBackBufferCount >= 1)
                    front->attached_.push_back(new SimSurface(driver_, "BackBuffer", this));
                *out = front;
            } else {
                *out = new SimSurface(driver_, "ZBuffer", this);
            }
        }
        return r;
    }

    // Needs no exclusive level and doesn't give it up: the holder stays recorded until its object
    // is destroyed.
    HRESULT RestoreDisplayMode() override {
        HRESULT r = DD_OK;
        if (auto s = Scripted(*driver_, "RestoreDisplayMode", depth_))
            r = *s;
        if (r == DD_OK)
            driver_->mode = driver_->desktop;
        return r;
    }

    int probes_ = 0;
    // The depth used until a cooperative level or display mode call changes it.
    DWORD depth_ = 16;
};

// Keeps the render target alive even if the program releases its surface before the device.
SimDevice::SimDevice(Driver *d, SimSurface *target) : Object(d, "Device3D"), target_(target) {
    target_->Hold();
}
SimDevice::~SimDevice() {
    target_->Drop();
}

// The reference on the DirectDraw object delays its destructor, and so the return of the exclusive
// level and the desktop mode, until this object is gone too.
SimDirect3D::SimDirect3D(Driver *d, SimDirectDraw *owner) : Object(d, "Direct3D2"), owner_(owner) {
    owner_->Hold();
}
SimDirect3D::~SimDirect3D() {
    owner_->Drop();
}

HRESULT SimDirect3D::CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *target,
                                  IDirect3DDevice2 **device) {
    if (device)
        *device = nullptr;
    const bool hal = deviceClass == IID_IDirect3DHALDevice;
    // Gives null for a null pointer as well as for a surface of another class, so one check below
    // covers both.
    auto *surface = dynamic_cast<SimSurface *>(target);
    HRESULT r = DD_OK;
    if (auto s = Scripted(*driver_, "CreateDevice", owner_->depth_))
        r = *s;
    else if (!hal)
        r = E_NOINTERFACE;
    else if (!surface || !device)
        r = DDERR_INVALIDPARAMS;
    if (r == DD_OK)
        *device = new SimDevice(driver_, surface);
    return r;
}

HRESULT SimSurface::GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **out) {
    if (out)
        *out = nullptr;
    HRESULT r = DD_OK;
    SimSurface *found = nullptr;
    // The loop runs to the end, so with several back buffers attached the last one is found.
    for (SimSurface *s : attached_)
        if (caps && (caps->dwCaps & DDSCAPS_BACKBUFFER) && s->kind_ == "BackBuffer")
            found = s;
    if (auto s = Scripted(*driver_, "GetAttachedSurface", owner_->depth_))
        r = *s;
    else if (!found || !out)
        r = DDERR_GENERIC;
    if (r == DD_OK) {
        // This reference is the caller's to release; the attachment list keeps its own.
        found->Hold();
        *out = found;
    }
    return r;
}

HRESULT SimSurface::AddAttachedSurface(IDirectDrawSurface *surface) {
    auto *s = dynamic_cast<SimSurface *>(surface);
    HRESULT r = DD_OK;
    if (auto scripted = Scripted(*driver_, "AddAttachedSurface", owner_->depth_))
        r = *scripted;
    else if (!s)
        r = DDERR_INVALIDPARAMS;
    if (r == DD_OK) {
        // Balanced by the Drop in the destructor: an attached z-buffer lives at least as long as
        // the surface it is attached to.
        s->Hold();
        attached_.push_back(s);
    }
    return r;
}

} // namespace

namespace sim {

// The counts include references the layer's objects hold on each other, so an object the program
// has already released can still be listed.
std::vector<LiveObject> LiveObjects() {
    std::vector<LiveObject> out;
    for (SimObject *o : SimObject::live())
        out.push_back({o->driver_->description, o->kind_, o->References()});
    return out;
}

unsigned OutstandingReferences() {
    unsigned n = 0;
    for (SimObject *o : SimObject::live())
        n += o->References();
    return n;
}

} // namespace sim

// ---- the functions of the layer

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
    // Logged before the first callback, so calls made from inside a callback come after it in the
    // log.
    Log(nullptr, "DirectDrawEnumerateA", QJsonObject{{"context", context ? "set" : "null"}}, DD_OK);
    std::vector<Driver> &drivers = State().drivers;
    for (size_t i = 0; i < drivers.size(); ++i) {
        // Copies: the callback gets writable texts and a GUID that live through the call.
        std::string description = drivers[i].description;
        std::string name = drivers[i].name;
        std::optional<GUID> guid = drivers[i].guid;
        const BOOL goOn =
            callback(guid ? &*guid : nullptr, description.data(), name.data(), context);
        // Runs before the cancel check, so the driver at which the callback stops the enumeration
        // is observed too.
        if (State().enumerationObserver)
            State().enumerationObserver(drivers[i].description);
        if (goOn == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer) {
    if (directDraw)
        *directDraw = nullptr;
    // A null GUID selects the first driver without one; otherwise the GUIDs must be equal. With no
    // match the pointer stays null, which has to be tested before Scripted can be given a driver.
    Driver *driver = nullptr;
    for (Driver &d : State().drivers)
        if ((!guid && !d.guid) || (guid && d.guid && *d.guid == *guid)) {
            driver = &d;
            break;
        }
    HRESULT r = DD_OK;
    if (!driver)
        r = DDERR_INVALIDPARAMS;
    else if (auto s = Scripted(*driver, "DirectDrawCreate", 16))
        r = *s;
    else if (!directDraw || outer)
        r = DDERR_INVALIDPARAMS;
    // The program gets the traced wrapper rather than the bare object. The lambda copies the
    // description, so logging doesn't depend on the driver pointer.
    if (r == DD_OK)
        *directDraw = dx::TraceDirectDraw(
            new SimDirectDraw(driver),
            [d = driver->description](const dx::TracedCall &c) { sim::detail::LogTraced(d, c); });
    Log(driver, "DirectDrawCreate",
        QJsonObject{{"guid", guid ? QString::fromStdString(dx::GuidText(*guid)) : QString("null")}},
        r);
    return r;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    Log(nullptr, "DirectSoundEnumerateA", QJsonObject{{"context", context ? "set" : "null"}},
        DD_OK);
    for (const sim::SoundDevice &s : State().soundDevices) {
        // A copy, because the callback takes a non-const GUID pointer and the stored device is
        // const here.
        std::optional<GUID> guid = s.guid;
        if (callback(guid ? &*guid : nullptr, s.description.c_str(), s.module.c_str(), context) ==
            FALSE)
            break;
    }
    return DD_OK;
}
