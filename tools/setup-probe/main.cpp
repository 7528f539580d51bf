// Device report: what the DirectX layer finds on this machine, and why a display driver is or
// is not offered by Setup, with what to try. For players' questions and bug reports.
//   setup-probe [--json] [--no-switch] [--help] [--version] (and the platform's options)
#include "devices/probe.h"
#include "tools/setup-probe/platform.h"
#include "tools/setup-probe/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Usage() {
    return std::string("usage: ") + report::platform::kProgramName + " [--json] [--no-switch]" +
           report::platform::kOptionsSynopsis +
           " [--help] [--version]\n"
           "  Reports what Korvane Setup finds here: " +
           report::platform::kWhatIsReported +
           ",\n"
           "  each display driver with the modes it offers, whether Setup lists it and if not, "
           "why\n"
           "  and what to try, each step of its 640x480 3D tests, and the sound devices. The "
           "screen\n"
           "  switches to 640 x 480 during the tests, as in Setup.\n"
           "  --json       the report as JSON\n"
           "  --no-switch  report without testing the displays: the screen is not switched\n" +
           report::platform::kOptionsUsage +
           "  --help       this text\n"
           "  --version    the program's version\n"
           "Exit status: 0 report made, 1 the report could not be written, 2 unknown option.\n";
}

// Whether all of `text` reached standard output.
bool Print(const std::string &text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char **argv) {
    int status = 0;
    if (report::platform::RunsAsHelper(argc, argv, &status))
        return status;

    bool json = false, switchScreen = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--no-switch"))
            switchScreen = false;
        else if (!std::strcmp(argv[i], "--help"))
            return Print(Usage()) ? 0 : 1;
        else if (!std::strcmp(argv[i], "--version"))
            return Print(std::string(report::platform::kProgramName) + " (Korvane Setup) " +
                         KVN_VERSION + "\n")
                       ? 0
                       : 1;
        else if (!report::platform::TakeOption(argv[i])) {
            std::fprintf(stderr, "%s: unknown option %s\n%s", report::platform::kProgramName,
                         argv[i], Usage().c_str());
            return 2;
        }
    }
    report::platform::Begin(argc, argv, switchScreen);
    report::platform::ReadMachine(); // before anything switches the screen

    // The exclusive level needs a window of ours, as Setup gives its dialog's.
    const HWND window = report::platform::MakeWindow();
    CooperativeWindow = window;
    report::platform::BeforeEnumeration(switchScreen);
    const report::Report gathered = report::Gather(switchScreen);
    CooperativeWindow = nullptr;
    report::platform::EndWindow(window);

    // A report that did not reach its file is no report: a full disk or a closed pipe says so.
    if (!Print(json ? report::JsonReport(gathered) : report::TextReport(gathered))) {
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write the report: %s\n", report::platform::kProgramName,
                     std::strerror(error));
        return 1;
    }
    return 0;
}
