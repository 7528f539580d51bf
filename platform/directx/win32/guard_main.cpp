// The display mode guard's own program under Wine. The dialog starts it with two handles: its
// own process and the memory in which it records the desktop's modes. It waits for the dialog's
// end and gives the desktop back should the dialog have ended inside its display tests. Until
// then it has loaded no DLL but the system's base and the C runtime.
#include "platform/directx/win32/mode_guard.h"

int main(int argc, char **argv) {
    int status = 2; // not started as the guard
    IsDisplayModeGuard(argc, argv, status);
    return status;
}
