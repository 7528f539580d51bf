// The dialog as the product runs it, on the test build of the real backend: a software OpenGL
// renderer counts as a hardware one, so that the whole start-up runs on a machine without a 3D
// card. The display helper of this build reads KVN_DISPLAY_HELPER_FAULT. It takes the product's
// command line and game folder, and runs one copy at a time as the product does (a copy of
// either counts for the other).
#include "app/caption.h"
#include "app/entry.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/testing.h"
#include "platform/vcl/qt/gamefolder.h"
#include "platform/winapi/one_copy.h"

int main(int argc, char **argv) {
    int status = 0;
    if (!TakeCommandLine(argc, argv, status))
        return status;
    if (AnotherCopyRuns(SetupCaption))
        return 0;
    if (!ChooseGameFolder(status))
        return status;
    sdldx::testing::AcceptSoftwareRenderer(true);
    sdldx::StartDisplayTestsEarly();
    return SetupMain();
}
