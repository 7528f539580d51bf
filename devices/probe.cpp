// The 3D mode probe and the DirectX object slots it works in.
#include "devices/probe.h"

#include "app/caption.h"

// Answers whether a mode works by building the whole chain in it: exclusive level, Direct3D
// interface, mode switch, flipping primary surface, Z-buffer and hardware device. The objects sit
// in the shared slots, and a failing step clears its own slot and releases what this probe built
// before it. DirectDrawObject must be filled by the caller and stays the caller's to release;
// FindCooperativeWindow has to run before the first probe.
TDisplayObjects DisplayObjects;
HWND CooperativeWindow = nullptr;

void FindCooperativeWindow() {
    CooperativeWindow = FindWindowA(nullptr, SetupCaption);
}

void ResetDisplayObjects() {
    ReleaseSlot(DisplayObjects.Device3D);
    ReleaseSlot(DisplayObjects.ZBufferSurface);
    ReleaseSlot(DisplayObjects.BackBuffer);
    ReleaseSlot(DisplayObjects.PrimarySurface);
    ReleaseSlot(DisplayObjects.Direct3DObject);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    CooperativeWindow = nullptr;
}

void ReleaseDisplayObjects() {
    ReleaseSlot(DisplayObjects.Device3D);
    ReleaseSlot(DisplayObjects.BackBuffer);
    ReleaseSlot(DisplayObjects.PrimarySurface);
}

int ProbeMode3D(DWORD width, DWORD height, DWORD depth) {
    TDisplayObjects &d = DisplayObjects;

    // Comes first because DirectDraw grants the mode switch and the flipping primary surface to
    // the holder of the exclusive level.
    if (d.DirectDrawObject->SetCooperativeLevel(
            CooperativeWindow, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES |
                                   DDSCL_EXCLUSIVE) != DD_OK)
        return 0;

    if (d.DirectDrawObject->QueryInterface(IID_IDirect3D2,
                                           reinterpret_cast<void **>(&d.Direct3DObject)) != DD_OK) {
        d.Direct3DObject = nullptr; // a failed call's output is never released
        return 0;
    }

    if (d.DirectDrawObject->SetDisplayMode(width, height, depth) != DD_OK) {
        ReleaseSlot(d.Direct3DObject);
        return 0;
    }

    // Empties these slots before the calls below overwrite the pointers in them.
    ReleaseDisplayObjects();

    DDSURFACEDESC primary = PrimarySurfaceDescription();
    if (d.DirectDrawObject->CreateSurface(&primary, &d.PrimarySurface, nullptr) != DD_OK) {
        d.PrimarySurface = nullptr;
        ReleaseSlot(d.Direct3DObject);
        return 0;
    }

    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    if (d.PrimarySurface->GetAttachedSurface(&backCaps, &d.BackBuffer) != DD_OK) {
        d.BackBuffer = nullptr;
        ReleaseSlot(d.PrimarySurface);
        ReleaseSlot(d.Direct3DObject);
        return 0;
    }

    DDSURFACEDESC zbuffer = ZBufferDescription(width, height);
    if (d.DirectDrawObject->CreateSurface(&zbuffer, &d.ZBufferSurface, nullptr) != DD_OK) {
        d.ZBufferSurface = nullptr;
        ReleaseSlot(d.BackBuffer);
        ReleaseSlot(d.PrimarySurface);
        ReleaseSlot(d.Direct3DObject);
        return 0;
    }

    // Undoes the steps in reverse order of creation, for the exits where both surfaces and the
    // Z-buffer exist.
    auto releaseSurfacesAnd3D = [&] {
        ReleaseSlot(d.ZBufferSurface);
        ReleaseSlot(d.BackBuffer);
        ReleaseSlot(d.PrimarySurface);
        ReleaseSlot(d.Direct3DObject);
    };

    // Must precede CreateDevice, since a device takes its depth buffer from the one attached to
    // its render target.
    if (d.BackBuffer->AddAttachedSurface(d.ZBufferSurface) != DD_OK) {
        releaseSurfacesAnd3D();
        return 0;
    }

    if (d.Direct3DObject->CreateDevice(IID_IDirect3DHALDevice, d.BackBuffer, &d.Device3D) !=
        DD_OK) {
        d.Device3D = nullptr;
        releaseSurfacesAnd3D();
        return 0;
    }

    // The device goes before the surfaces it renders to.
    ReleaseSlot(d.Device3D);
    releaseSurfacesAnd3D();
    d.DirectDrawObject->RestoreDisplayMode(); // the result does not change the verdict
    return 1;
}
