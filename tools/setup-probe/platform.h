// What only one platform knows, for the device report: its header lines, its options, the
// window for the exclusive level, the modes a display offers, the detail and the advice of a
// failed call, and what happens around the display tests. platform_sdl.cpp (Linux) and
// platform_win32.cpp (Windows) give it.
#pragma once

#include "tools/setup-probe/report.h"

#include <cstdio>
#include <string>
#include <vector>

namespace report::platform {

// Whether this process is not the report but a helper of it (the Windows mode guard); then
// `*status` is its exit status.
bool RunsAsHelper(int argc, char **argv, int *status);

// The program's name where the platform installs it: in its usage, --version and messages.
extern const char *const kProgramName;

// The platform's own options, for the usage text ("  --name  what it does\n" each), and
// whether `arg` is one of them (then it is applied).
extern const char *const kOptionsUsage;
extern const char *const kOptionsSynopsis; // " [--name]" each
extern const char *const kWhatIsReported;  // the usage text's words on the header
bool TakeOption(const char *arg);

// Before the header is read: what the platform needs for a window and for its output, and
// whether the report may switch the screen (with --no-switch nothing of it changes the screen).
void Begin(int argc, char **argv, bool switching);

// What the header tells of the machine, read before anything switches the screen.
void ReadMachine();
// The header's lines from "Program:" on (the program's version included), as they stand once
// the report is gathered; the same as JSON members.
std::string HeaderText(bool switched);
json::Object HeaderJson();
// What follows "Sound devices" in the text before ": N" (the sound driver, where it names one).
std::string SoundHeading();

// A window of the report's own for the exclusive level, never shown; and its end.
HWND MakeWindow();
void EndWindow(HWND window);

// Before the display enumeration, and around the display tests.
void BeforeEnumeration(bool switching);
void TestsBegin();
void TestsEnd();

// The modes the driver offers; where that needs a DirectDraw object of its own, its
// creation's result goes to the driver's createResult.
void ReadOfferedModes(Driver &d);

// What the platform says about the call just made (a traced call, DirectDrawCreate or an
// enumeration): its detail, what to try when it failed, and the renderer it met.
struct CallNote {
    std::string detail;
    std::string advice;
    std::optional<Renderer> renderer;
};
CallNote AfterCall(const std::string &method, HRESULT result);

// ---- the dialog's console face (--write)

// The command line's arguments as the dialog would see the same text typed into it: on Windows
// in the ANSI code page (the game's bytes), on Linux as given.
std::vector<std::string> Arguments(int argc, char **argv);
// A device name from the lists (the game's bytes) as UTF-8 text for a person to read; control
// characters become blanks.
std::string Readable(const std::string &name);
// Writes UTF-8 text to the stream as the place it goes to can show it; false when not all of it
// got there.
bool PrintText(const std::string &text, std::FILE *stream);
// Whether the stream is a terminal (or a console) a person reads and types at.
bool IsTerminal(std::FILE *stream);
// Before the dialog's form is created: what the platform needs for it and for the display
// tests, which switch the screen as the dialog's start-up does.
void BeginDialog(int argc, char **argv);
// Where the text of each output goes, for the usage text.
extern const char *const kWhereTextGoes;

} // namespace report::platform
