// The display work of the backend that touches SDL's video and OpenGL: listing displays, the
// full-screen mode switch and the OpenGL context; and the listing of SDL's sound outputs, for
// a sound driver that crashes as much as a display driver. It runs in the display helper process,
// so that a display driver that crashes or hangs takes only the helper with it, and the desktop
// mode comes back when the program ends, however it ends.
#pragma once

#include "platform/directx/sdl/video_protocol.h"

#include <map>
#include <memory>
#include <mutex>

namespace sdldx {
class DesktopLayout;
class DisplayLock;
} // namespace sdldx
namespace sdldx::detail {
class SdlUse;
}
typedef struct _XDisplay Display;

namespace sdldx::video {

// How long a kept SDL video waits for the next Start. The rounds of one start-up or one driver
// change follow each other within milliseconds; meanwhile another program of ours that wants to
// test the displays waits for the lock.
inline constexpr int kKeptVideoMs = 1000;

class DisplayWorker {
  public:
    // `version`: the protocol version this end speaks (video_protocol.h), which a Hello must
    // name. `keepVideo`: a Stop gives every display its desktop back but keeps SDL's video (and
    // the display lock) for the next Start, until Shutdown() ends it; a program's
    // start-up and a driver change test the displays in several rounds close together, and
    // SDL's video costs a display connection and its whole mode picture to start again.
    explicit DisplayWorker(std::string version = kProtocolVersion, bool keepVideo = false);
    ~DisplayWorker(); // gives every display its desktop mode back
    DisplayWorker(const DisplayWorker &) = delete;
    DisplayWorker &operator=(const DisplayWorker &) = delete;

    // One request, one reply (video_protocol.h): typed, and as packets.
    Answer<Hello> Handle(const Hello &request);
    Answer<Start> Handle(const Start &request);
    Answer<Stop> Handle(const Stop &request);
    Answer<List> Handle(const List &request);
    Answer<SetMode> Handle(const SetMode &request);
    Answer<Leave> Handle(const Leave &request);
    Answer<Close> Handle(const Close &request);
    Answer<Context> Handle(const Context &request);
    Answer<NoContext> Handle(const NoContext &request);
    Answer<Modes> Handle(const Modes &request);
    Answer<GlInfo> Handle(const GlInfo &request);
    Answer<Sounds> Handle(const Sounds &request);
    std::string Handle(const Request &request);

    // Leaves every full-screen mode, puts the desktop's layout back, deletes contexts and
    // windows, stops SDL and lets other programs test the displays.
    void Shutdown();

    // Whether SDL's video is kept after a Stop, waiting for the next Start; the helper ends it
    // with Shutdown() when none comes within kKeptVideoMs.
    bool VideoKept() const { return kept_; }

    // The desktop's layout while a mode of ours may be in force, else null. Safe to call from
    // another thread: the helper's watchdog puts it back when the work hangs.
    std::shared_ptr<const DesktopLayout> LayoutInForce() const;

  private:
    struct Window;
    Answer<SetMode> OpenFullScreen(const SetMode &request);
    Answer<Leave> LeaveWindow(long long id, bool close);

    bool WindowInForce() const;
    void PutLayoutBack();
    // Every display its desktop back, no window or context left; SDL's video stays.
    void CloseAll();
    // The X connection for the layout work: the display lock's, kept while SDL's video runs.
    ::Display *LayoutX() const;
    bool LoadGl();

    std::string version_;
    bool keepVideo_ = false;
    bool kept_ = false;
    bool glLoaded_ = false;
    std::string stampWhenKept_;         // the screen's change stamp when the video was kept
    std::unique_ptr<DisplayLock> lock_; // from before SDL's start to after its stop
    std::unique_ptr<detail::SdlUse> sdl_;
    std::map<long long, std::unique_ptr<Window>> windows_;
    std::map<long long, void *> contexts_; // SDL_GLContext
    mutable std::mutex layoutMutex_;
    std::shared_ptr<const DesktopLayout> layout_; // read before the first mode of ours
};

} // namespace sdldx::video
