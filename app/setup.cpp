// Korvane Setup: the hardware set-up dialog on the real displays and sound devices.
#include "app/caption.h"
#include "app/entry.h"
#include "platform/winapi/one_copy.h"

#ifdef _WIN32
#include "platform/directx/win32/mode_guard.h"
#else
#include "platform/directx/sdl/diagnostics.h"
#include "platform/vcl/qt/gamefolder.h"
#endif

int main(int argc, char **argv) {
    int status = 0;
#ifdef _WIN32
    if (IsDisplayModeGuard(argc, argv, status))
        return status;
#else
    if (!TakeCommandLine(argc, argv, status)) // --help and --version need no dialog
        return status;
#endif
    if (AnotherCopyRuns(SetupCaption))
        return 0;
#ifdef _WIN32
    StartDisplayModeGuard();
    SayDisplayModeGuardProblem();
#else
    if (!ChooseGameFolder(status)) // a copy that is already open is not asked for a folder
        return status;
    sdldx::StartDisplayTestsEarly(); // while the toolkit starts
#endif
    return SetupMain();
}
