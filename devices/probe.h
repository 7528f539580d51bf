// The 3D mode probe: can a display driver open a hardware 3D device at a full-screen mode?
#pragma once

#include "platform/directx/ddraw.h"

// The DirectX objects of a probe. Outside a probe only DirectDrawObject can be held.
struct TDisplayObjects {
    IDirectDraw *DirectDrawObject = nullptr;
    IDirect3D2 *Direct3DObject = nullptr;
    IDirectDrawSurface *PrimarySurface = nullptr;
    IDirectDrawSurface *BackBuffer = nullptr;
    IDirectDrawSurface *ZBufferSurface = nullptr;
    IDirect3DDevice2 *Device3D = nullptr;
};

extern TDisplayObjects DisplayObjects;

// The dialog's window, used for the exclusive full-screen level of every probe.
extern HWND CooperativeWindow;

// Sets CooperativeWindow to the top-level window titled with the dialog's caption.
void FindCooperativeWindow();

// Back to program start: every slot released by the slot rule, no cooperative window.
void ResetDisplayObjects();

// 1 when the driver in DisplayObjects.DirectDrawObject opens a hardware 3D device at that
// mode, else 0. Everything it builds is released before it returns; the display mode is
// restored on success.
int ProbeMode3D(DWORD width, DWORD height, DWORD depth);

// Releases Device3D, BackBuffer and PrimarySurface, in this order.
void ReleaseDisplayObjects();

// The surfaces a probe asks for: a primary surface that flips to one back buffer, for 3D.
inline DDSURFACEDESC PrimarySurfaceDescription() {
    DDSURFACEDESC d{};
    d.dwSize = sizeof(DDSURFACEDESC);
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    return d;
}

// ... and a Z-buffer in video memory of the probed size, 16 bits deep at every display depth.
inline DDSURFACEDESC ZBufferDescription(DWORD width, DWORD height) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof(DDSURFACEDESC);
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
    d.dwWidth = width;
    d.dwHeight = height;
    d.dwZBufferBitDepth = 16;
    d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    return d;
}

// The one rule for a slot: release it if it holds an interface, then clear it.
template <class T> void ReleaseSlot(T *&slot) {
    if (slot) {
        slot->Release();
        slot = nullptr;
    }
}
