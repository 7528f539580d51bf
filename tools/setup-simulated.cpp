// The set-up dialog exactly as the product runs it, on simulated display drivers and sound
// devices read from a fixture: for demos, screenshots and end-to-end tests.
//   setup-simulated --devices FIXTURE.json [--call-log FILE] | --help | --version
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

// The usage text: on standard output for --help, on standard error after a wrong argument.
int Usage(std::FILE *to, int status) {
    std::fprintf(to, "usage: setup-simulated --devices FIXTURE.json [--call-log FILE]\n"
                     "       setup-simulated --help | --version\n"
                     "  The Korvane Setup dialog on simulated display drivers and sound devices\n"
                     "  read from FIXTURE.json; like setup, it reads and writes kvn.ini in the\n"
                     "  current folder.\n"
                     "  --devices FIXTURE.json  the simulated hardware (see fixtures/)\n"
                     "  --call-log FILE         write every DirectX call made to FILE at the end\n"
                     "  --help                  this text\n"
                     "  --version               the program's version\n");
    return status;
}

int Version() {
    std::printf("setup-simulated (Korvane Setup) %s\n", KVN_VERSION);
    return 0;
}
} // namespace

int main(int argc, char **argv) {
    std::string fixture;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--devices") && i + 1 < argc)
            fixture = argv[++i];
        else if (!std::strcmp(argv[i], "--call-log") && i + 1 < argc)
            callLogPath = argv[++i];
        else if (!std::strcmp(argv[i], "--help"))
            return Usage(stdout, 0);
        else if (!std::strcmp(argv[i], "--version"))
            return Version();
        else
            return Usage(stderr, 2);
    }
    if (fixture.empty())
        return Usage(stderr, 2);
    std::string error;
    if (!sim::LoadFixtureFile(fixture, &error)) {
        std::fprintf(stderr, "setup-simulated: %s\n", error.c_str());
        return 2;
    }
    // The dialog ends through the standard exit as often as through its loop: log both ways.
    std::atexit(WriteCallLogAtExit);
    return SetupMain();
}
