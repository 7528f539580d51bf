// What the SDL backend found out about the machine: why a call failed, which renderer it met,
// which SDL drivers it ran on. For the device report; the dialog never asks.
#pragma once

#include "platform/directx/sdl/renderer.h"

#include <optional>
#include <string>

namespace sdldx {

// Plain words on the layer's most recent call (enumerations, DirectDrawCreate and the
// interface methods other than AddRef and Release): why it failed, or what it did.
std::string LastDetail();

// What the driver reported of itself in the most recent CreateDevice; none when that call
// did not get as far as an OpenGL context.
std::optional<RendererReport> LastRenderer();

// The SDL video and audio drivers the layer last started ("x11", "pulseaudio"), or empty.
std::string VideoDriver();
std::string AudioDriver();

// Whether SDL is running: only while an object of the layer lives or an enumeration runs.
bool SdlRunning();

// SDL's log messages go nowhere unless this lets them through to standard error.
void ShowSdlLog(bool show);

} // namespace sdldx
