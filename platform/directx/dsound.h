// DirectSound, as far as this program uses it: the enumeration of sound devices. On Windows
// the system's own; elsewhere the backend of the executable implements it
// (platform/directx/sim, platform/directx/sdl).
#pragma once

#ifdef _WIN32
#include <dsound.h>
#include <mmsystem.h>
#include <windows.h>
#else

#include "platform/directx/dxtypes.h"

// Called for each sound device: GUID (null for the primary sound driver), description,
// module name, context. Returns TRUE to go on.
using LPDSENUMCALLBACKA = BOOL(CALLBACK *)(GUID *guid, LPCSTR description, LPCSTR module,
                                           LPVOID context);

// Calls the callback synchronously for each sound device, in order, before it returns.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);

#endif // _WIN32
