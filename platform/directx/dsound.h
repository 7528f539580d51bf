// DirectSound, as far as this program uses it: the enumeration of sound devices. The
// backend of the executable implements it (platform/directx/sim, platform/directx/sdl).
#pragma once

#include "platform/directx/dxtypes.h"

// Called for each sound device: GUID (null for the primary sound driver), description,
// module name, context. Returns TRUE to go on.
using LPDSENUMCALLBACKA = BOOL (*)(GUID *guid, LPCSTR description, LPCSTR module, LPVOID context);

// Calls the callback synchronously for each sound device, in order, before it returns.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
