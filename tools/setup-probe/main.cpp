// Device report: what the DirectX layer finds on this machine, and why a display driver is or
// is not offered by Setup, with what to try. For players' questions and bug reports.
//   setup-probe [--json] [--no-switch] [--help] [--version] (and the platform's options)
// With --write it is the dialog's console face instead: the dialog's start-up, the choices
// given (or asked for at a terminal), and the save to kvn.ini (write.h).
#include "devices/probe.h"
#include "tools/setup-probe/platform.h"
#include "tools/setup-probe/report.h"
#include "tools/setup-probe/write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Joins the shared text with the platform's pieces. kOptionsUsage and kWhereTextGoes stand between
// whole lines, so what they hold must end in a line end; kOptionsSynopsis brings its own leading
// blank.
std::string Usage() {
    // The first operand is made a std::string because two const char pointers cannot be joined
    // with +.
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
           "\n"
           "   or: " +
           report::platform::kProgramName +
           " --write [--display TEXT] [--mode 640x480x16|640x480x32]\n"
           "         [--sound TEXT] [--rate 44100|22050|11025] [--video high|low] [--dry-run] "
           "[--json]\n"
           "  Sets up the game as Korvane Setup does, without its window: reads kvn.ini in the\n"
           "  current folder, tests the displays as the dialog does (the screen switches), fills\n"
           "  the same five lists with the same choices preselected, picks each choice given as\n"
           "  a player's pick in the dialog would, and saves kvn.ini as \"&Fertig\" does. A\n"
           "  choice left out keeps what the dialog preselects. The texts must match an entry\n"
           "  byte for byte; \"Kein sound\" is the no-sound entry.\n"
           "  Without choices, at a terminal it asks for each list in turn (Enter keeps the\n"
           "  current choice); elsewhere it saves the preselected choices.\n"
           "  --dry-run    print the five lines kvn.ini would get; write nothing\n"
           "  --json       the lists, the selection and the outcome as JSON\n" +
           report::platform::kWhereTextGoes +
           "  Messages go to standard error, the report and the lines saved to standard output.\n"
           "Exit status: 0 done, 1 the output could not be written (or input ended before the\n"
           "  last answer), 2 unknown option, 3 a choice refused (kvn.ini untouched), 4 kvn.ini\n"
           "  could not be saved.\n";
}

// Whether all of `text` reached standard output.
bool Print(const std::string &text) {
    // The flush is part of the answer: fwrite may only fill the stream's buffer, so a full disk
    // can show first at fflush. An empty text counts as written, as 0 bytes of 0 went out.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

} // namespace

// Parses the whole command line, refuses options that do not go together, then runs either the
// --write path or the report. --help and --version act where they stand: an unknown option before
// them ends with 2, one after them is not looked at.
int main(int argc, char **argv) {
    int status = 0;
    // A helper process has to leave here, before its arguments are taken for options and before a
    // window is made.
    if (report::platform::RunsAsHelper(argc, argv, &status))
        return status;

    bool json = false, switchScreen = true, write = false;
    report::WriteOptions choices;
    // From here on the options come from this converted list, while the calls below still get the
    // original argc and argv.
    const std::vector<std::string> args = report::platform::Arguments(argc, argv);
    // The options given that mean something only with --write. They are checked after the loop, so
    // "--mode 640x480x16 --write" is as good as the other order.
    std::vector<std::string> writeOnly;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Points at the field the option fills, or is null for an option without a value. A field
        // left empty means the choice was not given, which differs from one given as an empty
        // text.
        std::optional<std::string> *value = arg == "--display" ? &choices.display
                                            : arg == "--mode"  ? &choices.mode
                                            : arg == "--sound" ? &choices.sound
                                            : arg == "--rate"  ? &choices.rate
                                            : arg == "--video" ? &choices.video
                                                               : nullptr;
        if (value) {
            // The next argument is taken as the value whatever it looks like, so a device name may
            // begin with dashes; the loop then skips it. An option given twice keeps its last
            // value.
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "%s: %s needs a value\n%s", report::platform::kProgramName,
                             arg.c_str(), Usage().c_str());
                return 2;
            }
            *value = args[++i];
            writeOnly.push_back(arg);
        } else if (arg == "--write") {
            write = true;
        } else if (arg == "--dry-run") {
            choices.dryRun = true;
            writeOnly.push_back(arg);
        } else if (arg == "--json")
            json = true;
        else if (arg == "--no-switch")
            switchScreen = false;
        else if (arg == "--help")
            return Print(Usage()) ? 0 : 1;
        else if (arg == "--version")
            return Print(std::string(report::platform::kProgramName) + " (Korvane Setup) " +
                         KVN_VERSION + "\n")
                       ? 0
                       : 1;
        else if (!report::platform::TakeOption(arg.c_str())) {
            // The platform is asked last, so it cannot take over a shared option, and it applies
            // what it knows while answering. Only an argument that both turn down gets here.
            std::fprintf(stderr, "%s: unknown option %s\n%s", report::platform::kProgramName,
                         arg.c_str(), Usage().c_str());
            return 2;
        }
    }
    // The two checks on combinations wait for the end of the loop and come before any window is
    // made.
    if (write && !switchScreen) {
        std::fprintf(stderr, "%s: --write tests the displays as the dialog does: no --no-switch\n",
                     report::platform::kProgramName);
        return 2;
    }
    // The message names the first such option: "--rate 22050 --dry-run" without --write complains
    // of --rate. --json is not among them, as both paths take it.
    if (!write && !writeOnly.empty()) {
        std::fprintf(stderr, "%s: %s needs --write\n%s", report::platform::kProgramName,
                     writeOnly.front().c_str(), Usage().c_str());
        return 2;
    }
    if (write) {
        // The --write path does its own start-up, so nothing of the report's Begin, window or
        // enumeration below runs for it, and its result is the exit status.
        choices.json = json;
        return report::Write(choices, argc, argv);
    }
    // Begin has to come before MakeWindow: on Linux it creates the QApplication without which no
    // QWidget can be made.
    report::platform::Begin(argc, argv, switchScreen);
    report::platform::ReadMachine(); // before anything switches the screen

    // The exclusive level needs a window of ours, as Setup gives its dialog's.
    const HWND window = report::platform::MakeWindow();
    // Set before Gather and cleared before EndWindow, so that it does not keep the handle of a
    // window that is gone.
    CooperativeWindow = window;
    report::platform::BeforeEnumeration(switchScreen);
    const report::Report gathered = report::Gather(switchScreen);
    CooperativeWindow = nullptr;
    report::platform::EndWindow(window);

    // A report that did not reach its file is no report: a full disk or a closed pipe says so.
    if (!Print(json ? report::JsonReport(gathered) : report::TextReport(gathered))) {
        // Copied first, because later library calls may overwrite errno.
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write the report: %s\n", report::platform::kProgramName,
                     std::strerror(error));
        return 1;
    }
    // Status 0 says that the report was written, not that a display passed its tests.
    return 0;
}
