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

// 1 when the driver in DisplayObjects.DirectDrawObject opens a hardware 3D device at that
// mode, else 0. Everything it builds is released before it returns; the display mode is
// restored on success.
int ProbeMode3D(DWORD width, DWORD height, DWORD depth);

// Releases Device3D, BackBuffer and PrimarySurface, in this order.
void ReleaseDisplayObjects();

// The one rule for a slot: release it if it holds an interface, then clear it.
template <class T> void ReleaseSlot(T *&slot) {
    if (slot) {
        slot->Release();
        slot = nullptr;
    }
}
