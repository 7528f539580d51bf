// Starting the display helper, talking to it, and cleaning up after it when it dies.
#include "platform/directx/sdl/display_helper.h"

#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/desktop_modes.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/display_worker.h"
#include "platform/directx/sdl/helper_path.h"
#include "platform/directx/sdl/sdl_objects.h"
#include "platform/directx/sdl/sdl_runtime.h"
#include "platform/directx/sdl/sdl_state.h"
#include "platform/directx/sdl/testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace sdldx::detail {
namespace {

#ifdef KVN_DX_SDL_TESTING
constexpr const char *kHelperName = "setup-display-helper-testing";
int callTimeoutMs = kCallTimeoutMs;
bool workInProcess = false;
#else
constexpr const char *kHelperName = "setup-display-helper";
constexpr int callTimeoutMs = kCallTimeoutMs;
constexpr bool workInProcess = false;
#endif

#ifndef KVN_HELPER_DIR
#define KVN_HELPER_DIR "../libexec/korvane-setup"
#endif
#ifndef KVN_HELPER_INSTALLED_DIR
#define KVN_HELPER_INSTALLED_DIR "/usr/libexec/korvane-setup"
#endif

// The helper is taken only by an absolute path: beside the program (the build tree), in the
// helper folder next to the program's folder, or in the folder it was installed to. Never from
// PATH or the current folder, which may be a shared game folder; and only where no one but root
// and the user could have put it (helper_path.h): a copy of the program in a folder that others
// may write to must not run what they put beside it.
bool HelperPath(std::string *path, std::string *error, Cause *cause) {
    std::vector<std::string> candidates;
    std::string unknown;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0 && exe[0] == '/') {
        std::string dir(exe, static_cast<size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        candidates.push_back(dir + kHelperName);
        candidates.push_back(dir + KVN_HELPER_DIR + "/" + kHelperName);
    } else {
        unknown = std::string("the program's own folder is unknown (/proc/self/exe: ") +
                  (n < 0 ? strerror(errno) : "not an absolute path") + ")";
    }
    const std::string installed = std::string(KVN_HELPER_INSTALLED_DIR) + "/" + kHelperName;
    if (installed.front() == '/')
        candidates.push_back(installed);
    std::vector<std::string> refused, absent;
    for (const std::string &c : candidates) {
        if (access(c.c_str(), X_OK) != 0) {
            absent.push_back(c);
            continue;
        }
        std::string resolved;
        const std::string unsafe = UnsafePath(c, geteuid(), &resolved);
        if (unsafe.empty()) {
            *path = resolved;
            return true;
        }
        refused.push_back(c + " is not run: " + unsafe);
    }
    *cause = refused.empty() ? Cause::Other : Cause::UnsafeHelper;
    std::string notIn;
    for (size_t i = 0; i < absent.size(); ++i)
        notIn += (i ? i + 1 == absent.size() ? " or " : ", " : "") + absent[i];
    if (!notIn.empty())
        refused.push_back("it is not in " + notIn);
    *error = std::string("cannot find the display helper ") + kHelperName + ": ";
    if (!unknown.empty())
        *error += unknown + ", and ";
    for (size_t i = 0; i < refused.size(); ++i)
        *error += (i ? "; " : "") + refused[i];
    return false;
}

// Without its helper the program tests no display and lists no sound output; the dialog shows
// no reason for that, so it goes to standard error, once for each reason.
void SayNotStarted(const std::string &why) {
    static std::string said;
    if (why == said)
        return;
    said = why;
    const std::string line = std::string(program_invocation_short_name) + ": " + why + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string SignalName(int signal) {
    const char *abbrev = sigabbrev_np(signal);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

} // namespace

std::shared_ptr<DisplayHelper> DisplayHelper::Current() {
    if (State().helper && !State().helper->ended_)
        return State().helper;
    // The one that ended is replaced; whoever still holds it gets its failures until they
    // ask for the current one again.
    std::shared_ptr<DisplayHelper> helper(new DisplayHelper());
    video::Outcome error;
    if (workInProcess)
        helper->inProcess_ = std::make_unique<video::DisplayWorker>();
    else if (!helper->Spawn(&error)) {
        SayNotStarted(error.detail);
        helper->Ended(error);
    }
    State().helper = helper;
    return helper;
}

bool DisplayHelper::VideoRunning() {
    return State().videoRunning;
}

void DisplayHelper::StartEarly() {
    // Without an X display the dialog does not open, and the helper's SDL would only try its
    // other video drivers meanwhile (SDL 2.32's Wayland driver complains on standard error).
    const char *display = std::getenv("DISPLAY");
    if (workInProcess || !display || !*display || (State().helper && !State().helper->ended_))
        return;
    std::shared_ptr<DisplayHelper> helper(new DisplayHelper());
    State().helper = helper;
    video::Outcome error;
    if (!helper->Spawn(&error, false)) {
        SayNotStarted(error.detail);
        helper->Ended(error);
        return;
    }
    const std::string start =
        video::Encode(video::Request{video::Start{SdlLogShown(), State().putBackLeftBehind}});
    if (send(helper->fd_, start.data(), start.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(start.size()))
        helper->startAhead_ = true;
}

bool DisplayHelper::CheckHello(const std::string &packet, video::Outcome *error) {
    const std::optional<video::Answer<video::Hello>> reply = video::Decode<video::Hello>(packet);
    if (reply && reply->outcome.Ok() && reply->values.version == video::kProtocolVersion)
        return true;
    *error = video::Failed(DDERR_GENERIC, Cause::Other,
                           "the display helper " + path_ + " is not of this program's version (" +
                               video::kProtocolVersion +
                               "): " + (reply ? reply->outcome.detail : "it answered nonsense"));
    close(fd_);
    fd_ = -1;
    Reap(2000);
    return false;
}

void DisplayHelper::TakeAnswersAhead() {
    if (helloAhead_) {
        helloAhead_ = false;
        video::Outcome failure;
        const std::string packet =
            Receive("the start of the display helper", callTimeoutMs, &failure);
        video::Outcome error;
        if (!ended_ && !CheckHello(packet, &error))
            Ended(error);
        if (ended_) {
            SayNotStarted(endReason_.detail);
            startAhead_ = false;
            return;
        }
    }
    if (startAhead_) {
        startAhead_ = false;
        video::Outcome failure;
        // The start may wait for another program's display tests to end.
        const std::string packet = Receive("the start of SDL's video",
                                           callTimeoutMs + video::kDisplayLockWaitMs, &failure);
        if (ended_)
            return;
        startedAhead_ = video::Decode<video::Start>(packet);
        if (!startedAhead_)
            Lost("the display helper answered nonsense", "the start of SDL's video", Cause::Other,
                 true);
    }
}

bool DisplayHelper::Spawn(video::Outcome *error, bool waitForHello) {
    *error = video::Failed(DDERR_GENERIC, Cause::Other, "");
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        error->detail =
            std::string("cannot make a socket for the display helper: ") + strerror(errno);
        return false;
    }
    // The helper's end becomes its descriptor 3; keep it off 3 here so that dup2 really copies.
    int childEnd = sv[1];
    if (childEnd == 3) {
        childEnd = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
        close(sv[1]);
    }
    std::string path;
    if (!HelperPath(&path, &error->detail, &error->cause)) {
        close(sv[0]);
        close(childEnd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // A process group of its own: Ctrl+C in the terminal ends the program, not the helper,
    // which then gives the desktop its mode back.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(childEnd);
    if (spawned != 0) {
        close(sv[0]);
        pid_ = -1;
        error->detail = "cannot start the display helper " + path + ": " + strerror(spawned);
        return false;
    }
    fd_ = sv[0];
    started_ = true;
    path_ = path;

    // A helper of another build would misread the messages: both ends must speak one version.
    const std::string hello = video::Encode(video::Hello{video::kProtocolVersion});
    if (!waitForHello) {
        if (send(fd_, hello.data(), hello.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(hello.size())) {
            *error = Lost("", "the start of the display helper", Cause::Other, true);
            return false;
        }
        helloAhead_ = true;
        return true;
    }
    video::Outcome failure;
    const std::string packet =
        Transact(hello, "the start of the display helper", callTimeoutMs, &failure);
    if (ended_) {
        *error = endReason_;
        return false;
    }
    return CheckHello(packet, error);
}

// Waits up to `ms` for the helper to end and collects its status; kills it when `kill` is set
// and it has not ended by then. Returns whether it ended, with its status.
bool DisplayHelper::Reap(int ms, bool killLate, int *status) {
    using namespace std::chrono;
    int ignored = 0;
    if (!status)
        status = &ignored;
    if (pid_ <= 0)
        return false;
    const auto until = steady_clock::now() + milliseconds(ms);
    pid_t done = 0;
    while ((done = waitpid(pid_, status, WNOHANG)) == 0 && steady_clock::now() < until)
        std::this_thread::sleep_for(milliseconds(5));
    if (done == 0 && killLate) {
        kill(pid_, SIGKILL);
        done = waitpid(pid_, status, 0);
    }
    if (done != 0)
        pid_ = -1;
    return done > 0;
}

DisplayHelper::~DisplayHelper() {
    if (fd_ >= 0)
        close(fd_); // the helper sees the socket close, leaves full-screen and ends
    // It puts the layout back as it ends; a helper stuck in a driver is ended by its own
    // watchdog, and one that outlives the program is collected by init.
    Reap(5000);
}

void DisplayHelper::Ended(const video::Outcome &why) {
    ended_ = true;
    startedAhead_.reset();
    endReason_ = why;
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (videoUsers_ > 0)
        State().videoRunning = false;
    windowsInForce_.clear();
}

video::Outcome DisplayHelper::Lost(const std::string &why, const std::string &step, Cause cause,
                                   bool kill) {
    if (kill && pid_ > 0)
        ::kill(pid_, SIGKILL);
    // Whatever the helper did, it is gone now: wait for it briefly, then make sure.
    int status = 0;
    std::string how = why;
    const bool reaped = Reap(2000, true, &status);
    if (reaped && how.empty()) {
        if (WIFSIGNALED(status)) {
            how = std::string("the ") + driver_ + " crashed (" + SignalName(WTERMSIG(status)) + ")";
            cause = Cause::DriverCrashed;
        } else if (WIFEXITED(status)) {
            how = "the display helper ended with status " + std::to_string(WEXITSTATUS(status));
        }
    }
    if (how.empty())
        how = "the display helper ended";
    // The layout is kept only while a mode of ours may be in force.
    std::string detail = how + (step.empty() ? "" : " during " + step);
    if (savedLayout_) {
        const RestoreResult restored = savedLayout_->Restore(ProgramX());
        detail += restored.ok
                      ? "; the desktop mode was put back (" + savedLayout_->ScreenSize() + ")"
                      : "; the desktop mode could not be put back: " + restored.what;
        savedLayout_.reset();
    }
    const video::Outcome failure = video::Failed(DDERR_GENERIC, cause, detail);
    Ended(failure);
    return failure;
}

std::string DisplayHelper::Transact(const std::string &packet, const std::string &step,
                                    int timeoutMs, video::Outcome *failure) {
    if (send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) < 0) {
        *failure = Lost("", step, Cause::Other, false);
        return {};
    }
    return Receive(step, timeoutMs, failure);
}

std::string DisplayHelper::Receive(const std::string &step, int timeoutMs,
                                   video::Outcome *failure) {
    using namespace std::chrono;
    auto failed = [&](const std::string &why, Cause cause = Cause::Other, bool kill = false) {
        *failure = Lost(why, step, cause, kill);
        return std::string();
    };
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", timeoutMs / 1000.0);
            return failed(std::string("the ") + driver_ + " did not answer within " + seconds +
                              " s (hung)",
                          Cause::DriverHung, true);
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return failed("");
        if (ready == 0)
            continue;
        std::string buffer(video::kMaxMessage, '\0');
        // MSG_TRUNC: the length of the whole packet, also when it did not fit.
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed("");
        if (static_cast<size_t>(n) > buffer.size())
            return failed("the display helper answered more than " +
                              std::to_string(video::kMaxMessage) + " bytes",
                          Cause::Other, true);
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }
}

std::string DisplayHelper::Exchange(const video::Request &request, const std::string &step,
                                    int extraMs, video::Outcome *failure) {
    *failure = video::Fine();
    TakeAnswersAhead();
    if (ended_) {
        *failure = endReason_;
        failure->detail =
            (started_ ? "the display helper has ended: " : "the display helper is not running: ") +
            endReason_.detail;
        return {};
    }
    driver_ = std::holds_alternative<video::Sounds>(request) ? "sound driver" : "display driver";
    // Which full-screen window of ours the request starts or ends.
    const auto *setMode = std::get_if<video::SetMode>(&request);
    std::optional<long long> window;
    if (setMode)
        window = setMode->window;
    else if (const auto *leave = std::get_if<video::Leave>(&request))
        window = leave->window;
    else if (const auto *close = std::get_if<video::Close>(&request))
        window = close->window;
    // Before the first mode of ours, remember the desktop's layout, for the case that the
    // helper dies while the mode is switched.
    if (setMode && windowsInForce_.empty() && !savedLayout_ && !inProcess_ && videoDriver_ == "x11")
        savedLayout_ = DesktopLayout::Read(ProgramX());

    const std::string packet =
        inProcess_ ? inProcess_->Handle(request)
                   : Transact(video::Encode(request), step, callTimeoutMs + extraMs, failure);
    if (ended_)
        return packet;
    const std::optional<video::Outcome> outcome = video::DecodeOutcome(packet);
    if (!outcome) {
        *failure = Lost("the display helper answered nonsense", step, Cause::Other, true);
        return {};
    }
    if (setMode && outcome->Ok())
        windowsInForce_.insert(*window);
    else if (window)
        windowsInForce_.erase(*window);
    if (std::holds_alternative<video::Stop>(request))
        windowsInForce_.clear();
    if (windowsInForce_.empty())
        savedLayout_.reset();
    return packet;
}

bool DisplayHelper::AcquireVideo(video::Outcome *error) {
    TakeAnswersAhead();
    if (videoUsers_ > 0) {
        ++videoUsers_;
        return true;
    }
    // The start may wait for another program's display tests to end. One sent ahead is taken
    // over as it is.
    const video::Answer<video::Start> reply =
        startedAhead_ && !ended_ ? *std::exchange(startedAhead_, std::nullopt)
                                 : Call(video::Start{SdlLogShown(), State().putBackLeftBehind},
                                        "the start of SDL's video", video::kDisplayLockWaitMs);
    if (!reply.outcome.Ok()) {
        *error = reply.outcome;
        return false;
    }
    videoDriver_ = reply.values.videoDriver;
    if (!reply.values.leftBehind.empty())
        State().leftBehindLayout = reply.values.leftBehind;
    NoteVideoDriver(videoDriver_);
    videoUsers_ = 1;
    State().videoRunning = true;
    return true;
}

void DisplayHelper::ReleaseVideo() {
    if (videoUsers_ == 0 || --videoUsers_ > 0 || ended_)
        return; // an ended helper's video counts no more: Ended() said so
    State().videoRunning = false;
    Call(video::Stop{}, "the stop of SDL's video");
}

VideoUse::VideoUse() : helper_(DisplayHelper::Current()) {
    started_ = helper_->AcquireVideo(&error_);
}

VideoUse::~VideoUse() {
    if (started_)
        helper_->ReleaseVideo();
}

} // namespace sdldx::detail

void sdldx::StartDisplayTestsEarly() {
    detail::DisplayHelper::StartEarly();
}

bool sdldx::SdlRunning() {
    return SDL_WasInit(SDL_INIT_EVERYTHING) != 0 || detail::DisplayHelper::VideoRunning();
}

#ifdef KVN_DX_SDL_TESTING
void sdldx::testing::SetDisplayHelperTimeout(int milliseconds) {
    detail::callTimeoutMs = milliseconds;
}
void sdldx::testing::DisplayWorkInProcess(bool inProcess) {
    detail::workInProcess = inProcess;
}
void sdldx::testing::ResetBackend() {
    detail::State() = detail::BackendState{};
    ShowSdlLog(false);
}
int sdldx::testing::DisplayHelperPid() {
    return detail::State().helper && !detail::State().helper->Ended()
               ? detail::State().helper->Pid()
               : -1;
}
#endif
