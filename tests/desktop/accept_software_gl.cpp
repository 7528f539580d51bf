// Test builds of the tools that stand in for the dialog: a software OpenGL renderer counts as a
// hardware one, as in setup-software-gl, so that their start-up lists the display.
#include "platform/directx/sdl/testing.h"

namespace {
const bool accepted = [] {
    sdldx::testing::AcceptSoftwareRenderer(true);
    return true;
}();
} // namespace
