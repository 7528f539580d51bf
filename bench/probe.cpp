// The cost of one real probe: inside the display driver enumeration, as the driver list's
// callback does it, the primary display's DirectDraw object is created, probed at 640x480x16
// and released, again and again; each round's time is printed. The software renderer is taken
// for a hardware one so that the probe runs to its end on Mesa's llvmpipe. The display work
// runs in the display helper as in the product, or with --in-process in this process, which is
// what the helper's isolation is measured against. CPU time counts the helper's too.
//   bench-probe [--in-process] ROUNDS
#include "devices/probe.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/testing.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Rounds {
    int wanted = 0;
    int capable = 0;
    std::string failed; // why the first probe that failed did
    std::vector<long long> ns;
    std::vector<long long> cpuNs;
};

// CPU time of a process by its /proc record (user + system), all its threads included.
long long ProcCpuNs(pid_t pid) {
    std::FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return 0;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    const char *after = std::strrchr(buffer, ')'); // the name may hold blanks
    unsigned long long utime = 0, stime = 0;
    if (!after || std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                              &utime, &stime) != 2)
        return 0;
    return static_cast<long long>((utime + stime) * (1000000000ULL / sysconf(_SC_CLK_TCK)));
}

// CPU time of the whole process, Mesa's rasteriser threads included, and of the display helper.
long long ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    const pid_t helper = sdldx::testing::DisplayHelperPid();
    return t.tv_sec * 1000000000LL + t.tv_nsec + (helper > 0 ? ProcCpuNs(helper) : 0);
}

BOOL ProbePrimary(GUID *guid, LPSTR, LPSTR, LPVOID context) {
    auto *rounds = static_cast<Rounds *>(context);
    if (guid)
        return DDENUMRET_OK; // the primary display only
    for (int i = 0; i < rounds->wanted; ++i) {
        const long long cpuStart = ProcessCpuNs();
        const auto start = std::chrono::steady_clock::now();
        DirectDrawCreate(guid, &DisplayObjects.DirectDrawObject, nullptr);
        bool capable = false;
        if (DisplayObjects.DirectDrawObject) {
            capable = ProbeMode3D(640, 480, 16);
            rounds->capable += capable;
        }
        if (!capable && rounds->failed.empty())
            rounds->failed = sdldx::LastDetail();
        if (DisplayObjects.DirectDrawObject)
            ReleaseSlot(DisplayObjects.DirectDrawObject);
        const auto end = std::chrono::steady_clock::now();
        rounds->cpuNs.push_back(ProcessCpuNs() - cpuStart);
        rounds->ns.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    return DDENUMRET_OK;
}

} // namespace

int main(int argc, char **argv) {
    const bool inProcess = argc == 3 && !std::strcmp(argv[1], "--in-process");
    if (argc != 2 + inProcess || std::atoi(argv[argc - 1]) < 1) {
        std::fprintf(stderr, "usage: bench-probe [--in-process] ROUNDS\n");
        return 2;
    }
    sdldx::testing::DisplayWorkInProcess(inProcess);
    QApplication app(argc, argv);
    // The dialog's window exists but is not yet shown while Setup probes.
    QWidget window;
    window.setWindowTitle("Korvane bench probe");
    CooperativeWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.winId()));
    sdldx::testing::AcceptSoftwareRenderer(true);

    Rounds rounds;
    rounds.wanted = std::atoi(argv[argc - 1]);
    DirectDrawEnumerateA(ProbePrimary, &rounds);
    if (rounds.ns.empty())
        rounds.failed = "no primary display to probe: " + sdldx::LastDetail();
    for (size_t i = 0; i < rounds.ns.size(); ++i)
        std::printf("round_ns=%lld round_cpu_ns=%lld\n", rounds.ns[i], rounds.cpuNs[i]);
    std::printf("capable=%d of %d\n", rounds.capable, rounds.wanted);
    if (rounds.capable != rounds.wanted)
        std::fprintf(stderr, "bench-probe: %s\n", rounds.failed.c_str());
    return rounds.capable == rounds.wanted ? 0 : 1;
}
