// Placeholder: no display drivers and no sound devices until the SDL2 backend lands.
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA, LPVOID) { return DD_OK; }
HRESULT DirectDrawCreate(GUID *, IDirectDraw **directDraw, IUnknown *) {
    if (directDraw)
        *directDraw = nullptr;
    return DDERR_NODIRECTDRAWHW;
}
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA, LPVOID) { return DD_OK; }
