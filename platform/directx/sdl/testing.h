// Test executables only: links against kvn_dx_sdl_testing, the build of the backend that
// can be told to take a software renderer for a hardware one. The product's build has no
// such switch.
#pragma once

namespace sdldx::testing {

// Lets CreateDevice(IID_IDirect3DHALDevice) succeed on a software renderer, so that a test
// machine without 3D hardware can run the whole probe.
void AcceptSoftwareRenderer(bool accept);

} // namespace sdldx::testing
