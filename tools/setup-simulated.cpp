// The set-up dialog exactly as the product runs it, on simulated display drivers and sound
// devices read from a fixture: for demos, screenshots and end-to-end tests.
//   setup-simulated --devices FIXTURE.json [--call-log FILE]
#include "app/entry.h"
#include "platform/directx/sim/simulation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
std::string callLogPath;

void WriteCallLogAtExit() {
    if (callLogPath.empty() || sim::WriteCallLog(callLogPath))
        return;
    std::fprintf(stderr, "setup-simulated: cannot write the call log to %s\n", callLogPath.c_str());
    // The dialog's own exit status may already be 0, and exit() cannot be called again from
    // here: a run whose log is lost must not pass for a good one.
    std::fflush(nullptr);
    _exit(1);
}

int Usage() {
    std::fprintf(stderr, "usage: setup-simulated --devices FIXTURE.json [--call-log FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    std::string fixture;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--devices") && i + 1 < argc)
            fixture = argv[++i];
        else if (!std::strcmp(argv[i], "--call-log") && i + 1 < argc)
            callLogPath = argv[++i];
        else
            return Usage();
    }
    if (fixture.empty())
        return Usage();
    std::string error;
    if (!sim::LoadFixtureFile(fixture, &error)) {
        std::fprintf(stderr, "setup-simulated: %s\n", error.c_str());
        return 2;
    }
    // The dialog ends through the standard exit as often as through its loop: log both ways.
    std::atexit(WriteCallLogAtExit);
    return SetupMain();
}
