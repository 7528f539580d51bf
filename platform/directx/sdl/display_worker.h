// The display work of the backend that touches SDL's video and OpenGL: listing displays, the
// full-screen mode switch and the OpenGL context. It runs in the display helper process, so
// that a display driver that crashes or hangs takes only the helper with it, and the desktop
// mode comes back when the program ends, however it ends.
#pragma once

#include "platform/directx/sdl/video_protocol.h"

#include <map>
#include <memory>

namespace sdldx::detail {
class SdlUse;
}

namespace sdldx::video {

class DisplayWorker {
  public:
    DisplayWorker();
    ~DisplayWorker(); // gives every display its desktop mode back
    DisplayWorker(const DisplayWorker &) = delete;
    DisplayWorker &operator=(const DisplayWorker &) = delete;

    // One request, one reply (video_protocol.h).
    Message Handle(const Message &request);

    // Leaves every full-screen mode, deletes contexts and windows, stops SDL.
    void Shutdown();

  private:
    struct Window;
    Message Start();
    Message List();
    Message SetMode(const Message &request);
    Message CreateContext(const Message &request);
    Message Modes(const Message &request);
    Message GlInfo();

    std::unique_ptr<detail::SdlUse> sdl_;
    std::map<long long, std::unique_ptr<Window>> windows_;
    std::map<long long, void *> contexts_; // SDL_GLContext
};

} // namespace sdldx::video
