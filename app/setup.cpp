// Korvane Setup: the hardware set-up dialog on the real displays and sound devices.
#include "app/entry.h"

#ifdef _WIN32
#include "app/caption.h"
#include "platform/directx/win32/mode_guard.h"
#else
#include "platform/vcl/qt/gamefolder.h"
#endif

int main(int argc, char **argv) {
    int status = 0;
#ifdef _WIN32
    if (IsDisplayModeGuard(argc, argv, status))
        return status;
    if (AnotherCopyRuns(SetupCaption))
        return 0;
    StartDisplayModeGuard();
#else
    if (!EnterGameFolder(argc, argv, status))
        return status;
#endif
    return SetupMain();
}
