// The SDL backend's state in one place: what the diagnostics report, the display helper in
// use, and the objects' bookkeeping.
#pragma once

#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/renderer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sdldx::detail {

class DisplayHelper;

struct BackendState {
    // What diagnostics.h hands out.
    std::string lastDetail;
    Cause lastCause = Cause::None;
    std::optional<RendererReport> lastRenderer;
    std::string videoDriver;
    std::string audioDriver;
    std::string leftBehindLayout;
    bool showSdlLog = false;
    bool putBackLeftBehind = true;
    // The display helper in use, kept for the program's life once started, and whether SDL's
    // video runs in it.
    std::shared_ptr<DisplayHelper> helper;
    bool videoRunning = false;
    // Which DirectDraw object holds the exclusive level, per display description; the ids of
    // the windows and contexts in the helper.
    std::map<std::string, const void *> exclusiveHolders;
    long long nextId = 1;
};

BackendState &State();

} // namespace sdldx::detail
