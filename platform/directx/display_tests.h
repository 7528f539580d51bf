// The display tests of the dialog: a display driver enumeration whose callbacks test each driver
// in a full-screen mode of the screen. Around it the platform keeps what the player has: the
// desktop's modes come back however the program ends (under Wine a guard process of ours puts
// them back; the Linux backend's display helper puts the whole desktop layout back), and under
// Wine the windows the tests use are kept from view where they are not the test's screen
// (platform/directx/win32/mode_guard.h).
#pragma once

#include "platform/directx/ddraw.h"

// DirectDrawEnumerateA with the tests' guard around it and around each callback.
HRESULT TestDisplayDrivers(LPDDENUMCALLBACKA callback, LPVOID context);
