// SDL start and stop for the backend, and its diagnostics.
#include "platform/directx/sdl/sdl_runtime.h"

#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/sdl_state.h"

namespace sdldx {
namespace {

void Silent(void *, int, SDL_LogPriority, const char *) {}

SDL_LogOutputFunction DefaultLogOutput() {
    // Taken before the layer first replaces it.
    static const SDL_LogOutputFunction saved = [] {
        SDL_LogOutputFunction fn = nullptr;
        void *data = nullptr;
        SDL_LogGetOutputFunction(&fn, &data);
        return fn;
    }();
    return saved;
}

void ApplyLogOutput() {
    const SDL_LogOutputFunction original = DefaultLogOutput();
    SDL_LogSetOutputFunction(detail::State().showSdlLog ? original : Silent, nullptr);
}

// The SdlUse objects that have a subsystem started (on one thread, as SDL's starts must be).
// SDL's own counts do not tell when the last one is gone: SDL 2.32 leaves SDL_INIT_EVENTS
// started after a failed SDL_INIT_AUDIO or SDL_INIT_VIDEO start (2.26 stops it again), so
// SDL_WasInit never reads 0 again. sdl.no_audio shows it, alone and with the video held.
int holders = 0;

void QuitUnlessHeld() {
    if (holders == 0)
        SDL_Quit();
}

} // namespace

namespace detail {

BackendState &State() {
    static BackendState state;
    return state;
}

SdlUse::SdlUse(Uint32 subsystem) : subsystem_(subsystem) {
    // SDL forgets its hints when it quits: set them before every start. Ctrl+C and the
    // termination signals stay with the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A probe should not switch off the player's screen saver, nor minimise its window when
    // the dialog takes the focus back.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    ApplyLogOutput();
    started_ = SDL_InitSubSystem(subsystem_) == 0;
    if (!started_) {
        error_ = SDL_GetError();
        QuitUnlessHeld();
        return;
    }
    ++holders;
    if (subsystem_ == SDL_INIT_VIDEO) {
        State().videoDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        // With no display SDL falls back to drawing into memory. That is no screen to play
        // on, unless SDL was told to use it.
        const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if ((State().videoDriver == "offscreen" || State().videoDriver == "dummy") &&
            !(asked && State().videoDriver == asked)) {
            error_ =
                "no display to show on (SDL offers only its " + State().videoDriver + " driver)";
            State().videoDriver.clear();
            SDL_QuitSubSystem(subsystem_);
            started_ = false;
            --holders;
            QuitUnlessHeld();
        }
    }
    if (subsystem_ == SDL_INIT_AUDIO)
        State().audioDriver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
}

SdlUse::~SdlUse() {
    if (!started_)
        return;
    SDL_QuitSubSystem(subsystem_);
    --holders;
    QuitUnlessHeld();
}

HRESULT Note(HRESULT result, std::string detail, Cause cause) {
    State().lastDetail = std::move(detail);
    State().lastCause = result == 0 ? Cause::None : cause;
    return result;
}

void NoteRenderer(std::optional<RendererReport> report) {
    State().lastRenderer = std::move(report);
}

void NoteVideoDriver(std::string name) {
    State().videoDriver = std::move(name);
}

void NoteAudioDriver(std::string name) {
    State().audioDriver = std::move(name);
}

bool SdlLogShown() {
    return State().showSdlLog;
}

std::string Size(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace detail

std::string LastDetail() {
    return detail::State().lastDetail;
}
Cause LastCause() {
    return detail::State().lastCause;
}
std::optional<RendererReport> LastRenderer() {
    return detail::State().lastRenderer;
}
std::string VideoDriver() {
    return detail::State().videoDriver;
}
std::string AudioDriver() {
    return detail::State().audioDriver;
}
std::string LeftBehindLayout() {
    return detail::State().leftBehindLayout;
}

void PutBackLeftBehindLayouts(bool putBack) {
    detail::State().putBackLeftBehind = putBack;
}

void ShowSdlLog(bool show) {
    detail::State().showSdlLog = show;
    ApplyLogOutput();
}

} // namespace sdldx
