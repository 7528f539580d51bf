// Inside the SDL backend: starting and stopping SDL, and the notes on each call that the
// diagnostics hand out.
#pragma once

#include "platform/directx/dxtypes.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/renderer.h"

#include <SDL.h>

#include <optional>
#include <string>

namespace sdldx::detail {

// Keeps one SDL subsystem started while it lives. SDL counts the starts of each subsystem;
// when the last holder goes, SDL is shut down altogether.
class SdlUse {
  public:
    explicit SdlUse(Uint32 subsystem);
    ~SdlUse();
    SdlUse(const SdlUse &) = delete;
    SdlUse &operator=(const SdlUse &) = delete;

    bool Started() const { return started_; }
    const std::string &Error() const { return error_; }

  private:
    Uint32 subsystem_;
    bool started_ = false;
    std::string error_;
};

// Records the plain-words detail of a call, and the cause of a failure, and passes its result
// through.
HRESULT Note(HRESULT result, std::string detail, Cause cause = Cause::Other);
void NoteRenderer(std::optional<RendererReport> report);

// The helper's video driver, as the layer's diagnostics report it.
void NoteVideoDriver(std::string name);
void NoteAudioDriver(std::string name);
// Whether SDL's log goes to standard error (ShowSdlLog).
bool SdlLogShown();

// "640 x 480"
std::string Size(int width, int height);

} // namespace sdldx::detail
