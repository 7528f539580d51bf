// The display helper: does the display work of the backend (display_worker.h) for the program
// that started it, over the socket it finds as descriptor 3. When that socket closes (the
// program ended, however it ended) or the helper is asked to stop by a signal, it leaves every
// full-screen mode, so that the desktop has its mode back, and ends.
#include "platform/directx/sdl/display_worker.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef KVN_DISPLAY_HELPER_FAULTS
#include <chrono>
#include <thread>
#endif

namespace {

constexpr int kSocket = 3;
volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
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

#ifdef KVN_DISPLAY_HELPER_FAULTS
    Fault fault = ReadFault();
#endif
    sdldx::video::DisplayWorker worker;
    std::string buffer;
    while (!stopRequested) {
        buffer.assign(sdldx::video::kMaxMessage, '\0');
        const ssize_t n = recv(kSocket, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the program has ended
        buffer.resize(static_cast<size_t>(n));
        const auto request = sdldx::video::Decode(buffer);
        if (!request)
            break;
#ifdef KVN_DISPLAY_HELPER_FAULTS
        const std::string op = request->empty() ? std::string() : (*request)[0];
        MaybeFault(fault, op, false);
#endif
        const std::string reply = sdldx::video::Encode(worker.Handle(*request));
#ifdef KVN_DISPLAY_HELPER_FAULTS
        MaybeFault(fault, op, true);
#endif
        if (send(kSocket, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    worker.Shutdown();
    return 0;
}
