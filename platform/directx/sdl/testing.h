// Test executables only: links against kvn_dx_sdl_testing, the build of the backend that
// can be told to take a software renderer for a hardware one. The product's build has no
// such switch.
#pragma once

namespace sdldx::testing {

// Lets CreateDevice(IID_IDirect3DHALDevice) succeed on a software renderer, so that a test
// machine without 3D hardware can run the whole probe.
void AcceptSoftwareRenderer(bool accept);

// How long a call waits for the display helper before it takes it as hung.
void SetDisplayHelperTimeout(int milliseconds);

// Does the display work in this process instead of the helper: for measuring what the helper
// costs. Takes effect for the next helper started.
void DisplayWorkInProcess(bool inProcess);

// The process id of the display helper in use, or -1.
int DisplayHelperPid();

// Puts the backend back to its program-start state: no helper (the one in use ends), empty
// diagnostics, no exclusive level held. Only with no object of the layer alive.
void ResetBackend();

} // namespace sdldx::testing
