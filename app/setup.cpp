// Korvane Setup: the hardware set-up dialog on the real displays and sound devices.
#include "app/caption.h"
#include "app/entry.h"
#include "platform/winapi/one_copy.h"

#ifdef _WIN32
#include "platform/directx/win32/mode_guard.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char **argv) {
#ifdef _WIN32
    int status = 0;
    if (IsDisplayModeGuard(argc, argv, status))
        return status;
#endif
    if (AnotherCopyRuns(SetupCaption))
        return 0;
#ifdef _WIN32
    StartDisplayModeGuard();
    SayDisplayModeGuardProblem();
#endif
    return SetupMain();
}
