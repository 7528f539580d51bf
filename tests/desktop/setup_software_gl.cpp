// The dialog as the product runs it, on the test build of the real backend: a software OpenGL
// renderer counts as a hardware one, so that the whole start-up runs on a machine without a 3D
// card. The display helper of this build reads KVN_DISPLAY_HELPER_FAULT. One copy at a time, as
// the product (a copy of either counts for the other).
#include "app/caption.h"
#include "app/entry.h"
#include "platform/directx/sdl/testing.h"
#include "platform/winapi/one_copy.h"

int main() {
    if (AnotherCopyRuns(SetupCaption))
        return 0;
    sdldx::testing::AcceptSoftwareRenderer(true);
    return SetupMain();
}
