// Korvane Setup: the hardware set-up dialog on the real displays and sound devices.
#include "app/entry.h"

#ifdef _WIN32
#include "app/caption.h"
#include "platform/directx/win32/mode_guard.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char **argv) {
#ifdef _WIN32
    int status = 0;
    if (IsDisplayModeGuard(argc, argv, status))
        return status;
    if (AnotherCopyRuns(SetupCaption))
        return 0;
    StartDisplayModeGuard();
#endif
    return SetupMain();
}
