// The display helper: does the display work of the backend (display_worker.h) for the program
// that started it, over the socket it finds as descriptor 3. When that socket closes (the
// program ended, however it ended) or the helper is asked to stop by a signal, it leaves every
// full-screen mode, puts the desktop's layout back and ends. Should the work be stuck in a
// display driver at that moment, a watchdog thread puts the layout back over an X connection
// of its own and ends the process, which takes the full-screen window with it.
#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/desktop_modes.h"
#include "platform/directx/sdl/display_worker.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef KVN_DISPLAY_HELPER_FAULTS
#include <chrono>
#include <thread>
#endif

namespace {

constexpr int kSocket = 3;
// How long the ordinary ending may take before the watchdog takes over.
constexpr int kShutdownGraceMs = 2000;
volatile sig_atomic_t stopRequested = 0;
int stopPipe[2] = {-1, -1}; // a stop signal wakes the watchdog through it

void RequestStop(int) {
    stopRequested = 1;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &byte, 1);
    errno = saved;
}

// Waits for the program's end of the socket to close or a stop signal; gives the ordinary
// ending its time, then puts the layout back itself and ends the helper.
void Watchdog(const sdldx::video::DisplayWorker *worker, ::Display *x) {
    pollfd watch[2] = {{kSocket, POLLRDHUP, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
        const int ready = poll(watch, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (watch[0].revents & (POLLHUP | POLLRDHUP | POLLERR)) ||
            (watch[1].revents & POLLIN))
            break;
    }
    // The main thread ends the process well within this when it is not stuck.
    std::this_thread::sleep_for(std::chrono::milliseconds(kShutdownGraceMs));
    if (std::shared_ptr<const sdldx::DesktopLayout> layout = worker->LayoutInForce())
        if (layout->Restore(x).ok)
            sdldx::DesktopLayout::ForgetRecord(x);
    std::fprintf(stderr, "setup-display-helper: the display work did not end; ended it\n");
    _exit(3);
}

#ifdef KVN_DISPLAY_HELPER_FAULTS
// Tests only: KVN_DISPLAY_HELPER_FAULT=OP:KIND[:N] makes the Nth request OP (every one without
// N) go wrong as a broken driver would. KIND: crash, abort, hang, slow (3 s late), before doing
// the work; crash-after, hang-after, slow-after: after doing it, before answering.
struct Fault {
    std::string op, kind;
    int nth = 0;
    int seen = 0;
};

Fault ReadFault() {
    Fault f;
    const char *text = std::getenv("KVN_DISPLAY_HELPER_FAULT");
    if (!text)
        return f;
    std::string s = text;
    const auto a = s.find(':');
    if (a == std::string::npos)
        return f;
    f.op = s.substr(0, a);
    std::string rest = s.substr(a + 1);
    const auto b = rest.find(':');
    f.kind = rest.substr(0, b);
    if (b != std::string::npos)
        f.nth = std::atoi(rest.c_str() + b + 1);
    return f;
}

void Misbehave(const std::string &kind) {
    if (kind == "crash")
        raise(SIGSEGV);
    if (kind == "abort")
        std::abort();
    if (kind == "hang")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (kind == "slow")
        std::this_thread::sleep_for(std::chrono::seconds(3));
}

void MaybeFault(Fault &f, const std::string &op, bool after) {
    if (f.op != op)
        return;
    if (!after)
        ++f.seen;
    if (f.nth != 0 && f.seen != f.nth)
        return;
    const bool afterKind = f.kind.size() > 6 && f.kind.compare(f.kind.size() - 6, 6, "-after") == 0;
    if (after && afterKind)
        Misbehave(f.kind.substr(0, f.kind.size() - 6));
    if (!after && !afterKind)
        Misbehave(f.kind);
}
#endif

} // namespace

int main() {
    // Only a program of ours starts the helper, with its socket as descriptor 3.
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(kSocket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
        std::fprintf(stderr,
                     "setup-display-helper: part of Korvane Setup, not to be run by itself\n");
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = RequestStop; // no SA_RESTART: a waiting recv returns at once
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(s, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // The watchdog's X connection is its own, but Xlib's shared state is not.
    XInitThreads();
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("setup-display-helper: pipe");
        return 2;
    }

#ifdef KVN_DISPLAY_HELPER_FAULTS
    Fault fault = ReadFault();
#endif
    // The version this helper was built to speak, which may differ from the library's.
    sdldx::video::DisplayWorker worker(KVN_HELPER_PROTOCOL, true);
    // Opened now: a stuck display driver may hold what opening a connection needs.
    ::Display *watchdogX = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    std::thread(Watchdog, &worker, watchdogX).detach();
    std::string buffer;
    while (!stopRequested) {
        if (worker.VideoKept()) {
            // SDL's video waits for the next round of tests; without one it stops.
            pollfd next{kSocket, POLLIN, 0};
            const int ready = poll(&next, 1, sdldx::video::kKeptVideoMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                worker.Shutdown();
                continue;
            }
        }
        buffer.assign(sdldx::video::kMaxMessage, '\0');
        const ssize_t n = recv(kSocket, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the program has ended
        buffer.resize(static_cast<size_t>(n));
        namespace video = sdldx::video;
        const std::optional<video::Request> request = video::DecodeRequest(buffer);
        // A failure carries no values: it reads the same as the answer to any request.
        auto failure = [](const std::string &why) {
            return video::Encode(
                video::Answer<video::Stop>{video::Failed(DDERR_GENERIC, sdldx::Cause::Other, why)});
        };
        if (!request) {
            const std::string reply = failure("the display helper cannot read the request");
            if (send(kSocket, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                break;
            continue;
        }
#ifdef KVN_DISPLAY_HELPER_FAULTS
        const std::string op = video::NameOf(*request);
        MaybeFault(fault, op, false);
#endif
        std::string reply = worker.Handle(*request);
#ifdef KVN_DISPLAY_HELPER_FAULTS
        MaybeFault(fault, op, true);
        if (std::getenv("KVN_DISPLAY_HELPER_LONG_REPLY") &&
            std::holds_alternative<video::List>(*request))
            reply = video::Encode(video::Answer<video::List>{
                video::Fine(), {{std::string(video::kMaxMessage, 'x')}}});
#endif
        if (reply.size() > video::kMaxMessage)
            reply =
                failure("the display helper's answer is too long (" + std::to_string(reply.size()) +
                        " bytes, at most " + std::to_string(video::kMaxMessage) + ")");
        if (send(kSocket, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    worker.Shutdown();
    // Ends here, before the watchdog could take the ordinary ending for a stuck one.
    std::fflush(nullptr);
    _exit(0);
}
