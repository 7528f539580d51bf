// The dialog as the product runs it, on the test build of the real backend: a software OpenGL
// renderer counts as a hardware one, so that the whole start-up runs on a machine without a 3D
// card. The display helper of this build reads KVN_DISPLAY_HELPER_FAULT.
#include "app/entry.h"
#include "platform/directx/sdl/testing.h"

int main() {
    sdldx::testing::AcceptSoftwareRenderer(true);
    return SetupMain();
}
