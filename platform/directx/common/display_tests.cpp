// The stand-in platforms' display tests: the backend keeps the desktop itself (the SDL backend's
// display helper puts the layout back after each test; the simulated one switches nothing).
#include "platform/directx/display_tests.h"

HRESULT TestDisplayDrivers(LPDDENUMCALLBACKA callback, LPVOID context) {
    return DirectDrawEnumerateA(callback, context);
}
