// The backend's end of the display helper: a small process of ours that does the SDL video and
// OpenGL work of the display tests (display_worker.h), so that
// - the desktop mode comes back however the program ends: the helper sees its socket close and
//   leaves full-screen, and should the helper itself die, this end puts the layout back;
// - a display driver that crashes or hangs costs the call it happened in, never the program;
//   so does a sound driver while the sound outputs are listed.
// Each call waits at most kCallTimeoutMs for its answer; a helper that takes longer is taken
// as hung and ended.
#pragma once

#include "platform/directx/sdl/video_protocol.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace sdldx {
class DesktopLayout;
}
namespace sdldx::video {
class DisplayWorker;
}

namespace sdldx::detail {

inline constexpr int kCallTimeoutMs = 10000;

class DisplayHelper {
  public:
    // The helper in use; a new one is started when there is none or the last one ended.
    static std::shared_ptr<DisplayHelper> Current();
    // Whether a helper has SDL's video running.
    static bool VideoRunning();
    // Starts a helper and sends it the start of SDL's video, without waiting for the answers:
    // the first call takes them (StartDisplayTestsEarly).
    static void StartEarly();

    ~DisplayHelper();
    DisplayHelper(const DisplayHelper &) = delete;
    DisplayHelper &operator=(const DisplayHelper &) = delete;

    // Sends one request and waits for its reply. When the helper crashes, hangs or is gone,
    // the reply is a failure whose detail says so, naming the step ("SetDisplayMode").
    // `extraMs` lengthens the wait for a call that may wait on purpose.
    template <class R>
    video::Answer<R> Call(const R &request, const std::string &step, int extraMs = 0) {
        video::Outcome failure;
        const std::string packet = Exchange(request, step, extraMs, &failure);
        if (!failure.Ok())
            return {failure};
        if (std::optional<video::Answer<R>> answer = video::Decode<R>(packet))
            return *answer;
        return {Lost("the display helper answered nonsense", step, Cause::Other, true)};
    }

    // SDL's video in the helper, counted: the first use starts it, the last stops it.
    bool AcquireVideo(video::Outcome *error);
    void ReleaseVideo();
    const std::string &VideoDriverName() const { return videoDriver_; }

    bool Ended() const { return ended_; }
    pid_t Pid() const { return pid_; }

  private:
    DisplayHelper() = default;
    // Starts the process and greets it; without `waitForHello` the answer is taken later.
    bool Spawn(video::Outcome *error, bool waitForHello = true);
    bool CheckHello(const std::string &packet, video::Outcome *error);
    // Reads the answers to what was sent ahead (StartEarly), before anything else is asked.
    void TakeAnswersAhead();
    void Ended(const video::Outcome &why);
    // The request's reply as a packet; when there is none, `*failure` says why.
    std::string Exchange(const video::Request &request, const std::string &step, int extraMs,
                         video::Outcome *failure);
    std::string Transact(const std::string &packet, const std::string &step, int timeoutMs,
                         video::Outcome *failure);
    std::string Receive(const std::string &step, int timeoutMs, video::Outcome *failure);
    // The helper is lost (killed first when `kill`): collects it, puts the desktop back when a
    // mode of ours may be in force, and gives the failure that says so.
    video::Outcome Lost(const std::string &why, const std::string &step, Cause cause, bool kill);
    bool Reap(int ms, bool killLate = false, int *status = nullptr);

    pid_t pid_ = -1;
    int fd_ = -1;
    std::unique_ptr<video::DisplayWorker> inProcess_; // the tests' comparison without a process
    bool started_ = false; // its process ran, whether or not it is of this version
    bool ended_ = false;
    video::Outcome endReason_;
    const char *driver_ = "display driver"; // what the request at hand asks the helper's SDL
    int videoUsers_ = 0;
    std::string videoDriver_;
    std::string path_;                                        // of the helper's program
    bool helloAhead_ = false;                                 // sent, its answer not read yet
    bool startAhead_ = false;                                 // the same for the early Start
    std::optional<video::Answer<video::Start>> startedAhead_; // for the first AcquireVideo
    std::set<long long> windowsInForce_;                      // full-screen windows of ours, by id
    std::unique_ptr<DesktopLayout> savedLayout_; // while a mode of ours may be in force
};

// Keeps SDL's video running in the current helper while it lives.
class VideoUse {
  public:
    VideoUse();
    ~VideoUse();
    VideoUse(const VideoUse &) = delete;
    VideoUse &operator=(const VideoUse &) = delete;

    bool Started() const { return started_; }
    const std::string &Error() const { return error_.detail; }
    Cause ErrorCause() const { return error_.cause; }
    const std::shared_ptr<DisplayHelper> &Helper() const { return helper_; }

  private:
    std::shared_ptr<DisplayHelper> helper_;
    bool started_ = false;
    video::Outcome error_;
};

} // namespace sdldx::detail
