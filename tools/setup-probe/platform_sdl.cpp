// The device report on Linux: SDL's and OpenGL's view of the machine in the header, a Qt window
// for the exclusive level, the modes as SDL lists them, and the SDL backend's detail and cause
// of each call.
#include "tools/setup-probe/advice_sdl.h"
#include "tools/setup-probe/platform.h"

#include "devices/soundlists.h"
#include "platform/directx/sdl/diagnostics.h"

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace report {

// Maps the backend's cause to one piece of advice. Causes with the same remedy share a text, such
// as a driver that crashed and one that hung. The texts carry no capital and no closing full stop,
// and a new one should follow suit.
std::string AdviceFor(sdldx::Cause cause) {
    using sdldx::Cause;
    // No default: a new cause without advice does not compile.
    switch (cause) {
    case Cause::None:
        return "";
    case Cause::UnsafeHelper:
        return "put the programs where only root or you can change them, in no folder that "
               "others may write to (a folder of your own under /tmp will do): install the "
               "package, or copy korvane-setup, korvane-setup-probe and the helper's folder into "
               "a folder of your own";
    case Cause::DriverCrashed:
    case Cause::DriverHung:
        return "the display driver failed inside the display test; update the graphics driver "
               "(Mesa or the card vendor's)";
    case Cause::SoftwareRenderer:
        return "the graphics driver package for the card is missing, so OpenGL runs on the "
               "CPU: install the card's driver (Mesa's hardware drivers, or the vendor's). A "
               "virtual machine or a remote desktop has no 3D hardware";
    case Cause::No640x480:
    case Cause::DidNotSwitch:
        return "the display, or the remote desktop or virtual machine, offers no 640 x 480 "
               "full-screen mode: connect a monitor that offers it, or add the mode";
    case Cause::NoGlLibrary:
        return "the OpenGL library libGL.so.1 is not installed: install the package libgl1 (on "
               "Debian and Ubuntu), or the card vendor's driver if it brings its own; the "
               "graphics drivers (Mesa's libgl1-mesa-dri) do not bring it";
    case Cause::NoGlx:
        return "the X display offers no OpenGL (GLX): install Mesa's GLX and drivers "
               "(libglx-mesa0 and libgl1-mesa-dri), or the card vendor's driver; a remote X "
               "display may offer no GLX";
    case Cause::OverlappingScreens:
        return "make the display an output of the one X screen (RandR) instead of a separate "
               "X screen";
    case Cause::DesktopDepth:
        return "set the desktop to 16 bits per pixel or more";
    case Cause::NoDepthBuffer:
        return "the OpenGL driver offers no double-buffered mode with a 16-bit depth buffer: "
               "update the graphics driver";
    case Cause::NoDisplay:
        return "start it from a graphical session (X11 or Wayland)";
    case Cause::Other:
        return "see the steps below";
    }
    // Reached only by a value that is none of the enumerators; without it the function would run
    // off its end.
    return "see the steps below";
}

namespace platform {
namespace {

// A snapshot that ReadMachine fills before the tests. The header is written after them, yet its
// session and OpenGL lines still tell of the time before.
struct Machine {
    std::string sdlVersion;
    std::string session;
    sdldx::GlDriverInfo gl;
    std::vector<sdldx::DisplayModes> modes;
};
Machine machine;

// The window needs Qt; both go once the tests are over.
std::unique_ptr<QApplication> application;
// Defined after the application on purpose: globals are destroyed in reverse order, so the widget
// goes first even when the program ends without EndWindow.
std::unique_ptr<QWidget> window;

// Keeps a gap out of the text lines: an empty driver name with "none" gives "none". The JSON uses
// null instead.
std::string Or(const std::string &s, const char *none) {
    return s.empty() ? none : s;
}

// Three answers in one int: negative is unknown, 0 is no, a positive number is yes.
std::string Accelerated(int accelerated) {
    return accelerated < 0 ? "not reported" : accelerated ? "yes" : "no";
}

} // namespace

// Installed beside korvane-setup in the system's programs' folder.
const char *const kProgramName = "korvane-setup-probe";
// Begins with a blank because the usage text joins it straight to "[--no-switch]".
const char *const kOptionsSynopsis = " [--sdl-log]";
// Ends in a line end, since the line for --help follows directly.
const char *const kOptionsUsage =
    "  --sdl-log    let SDL's own log messages through to standard error\n";
// Stands in the middle of a sentence of the usage text, hence no capital and no full stop.
const char *const kWhatIsReported = "the session, SDL and OpenGL driver";

// The status is left alone; with false the caller goes on as the report.
bool RunsAsHelper(int, char **, int *) {
    return false;
}

bool TakeOption(const char *arg) {
    if (std::strcmp(arg, "--sdl-log") != 0)
        return false;
    // Takes effect during parsing, so before Begin and the SDL queries of ReadMachine.
    sdldx::ShowSdlLog(true);
    return true;
}

// Serves the report and, through BeginDialog, the --write path. The left-behind layout is dealt
// with first, so that Qt and the header's queries come after it.
void Begin(int argc, char **argv, bool switching) {
    // Not switching means not even to put back a layout that a killed test left.
    sdldx::PutBackLeftBehindLayouts(switching);
    // Without a display that answers Qt cannot start on X; the report then tells what SDL
    // finds without one.
    auto unset = [](const char *name) { return !std::getenv(name) || !*std::getenv(name); };
    // A variable set to an empty text counts as unset, and a platform the user chose is kept. This
    // has to precede the QApplication, which reads the variable when it is constructed.
    if (unset("QT_QPA_PLATFORM") && !sdldx::XDisplayAnswers())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to the count for its whole life, so it must outlive this
    // function; the parameter would not.
    static int qtArgc = argc;
    application = std::make_unique<QApplication>(qtArgc, argv);
}

// Has to run before HeaderText, HeaderJson and ReadOfferedModes, which read the snapshot; without
// it ReadOfferedModes finds no display to match.
void ReadMachine() {
    machine.sdlVersion = sdldx::SdlVersion();
    machine.session = sdldx::SessionType();
    machine.gl = sdldx::ReadGlDriver();
    machine.modes = sdldx::ListDisplayModes();
}

// Mixes two times: the version, session and OpenGL come from the snapshot, while the SDL drivers
// and the left-behind layout are asked for now.
std::string HeaderText(bool switched) {
    std::string out = "Program:   Korvane Setup " + std::string(KVN_VERSION) + ", SDL " +
                      machine.sdlVersion + "\n";
    out += "Session:   " + machine.session + "; SDL video driver " +
           Or(sdldx::VideoDriver(), "none") + ", audio driver " + Or(sdldx::AudioDriver(), "none") +
           "\n";
    const sdldx::GlDriverInfo &gl = machine.gl;
    // When the driver was not read, only its error text is used.
    if (gl.read) {
        // The verdict is printed beside the raw answer to the accelerated query, so that a reader
        // sees both where they differ.
        const sdldx::RendererVerdict v = sdldx::JudgeRenderer(gl.renderer);
        out += "OpenGL:    " + Or(gl.renderer.renderer, "(unnamed renderer)") + " from " +
               Or(gl.renderer.vendor, "(unnamed vendor)") + ", version " + gl.version +
               "\n           " +
               (v.hardware ? "hardware-accelerated" : "not hardware-accelerated") +
               " (accelerated query: " + Accelerated(gl.renderer.accelerated) + ")\n";
    } else {
        out += "OpenGL:    not read: " + gl.error + "\n";
    }
    if (!switched)
        out += kNotSwitchedNote;
    if (!sdldx::LeftBehindLayout().empty())
        out += "Desktop:   " + sdldx::LeftBehindLayout() + "\n";
    return out;
}

json::Object HeaderJson() {
    const sdldx::GlDriverInfo &gl = machine.gl;
    // "read" tells a consumer whether the members added below are there: after a failed read the
    // object holds only "read" and "error".
    json::Object opengl{{"read", gl.read}, {"error", json::TextOrNull(gl.error)}};
    if (gl.read) {
        // Unknown becomes null here: -1 gives null, 0 gives false and 1 gives true.
        const int accelerated = gl.renderer.accelerated;
        opengl.insert(opengl.end(),
                      {{"renderer", gl.renderer.renderer},
                       {"vendor", gl.renderer.vendor},
                       {"version", gl.version},
                       {"accelerated", accelerated < 0 ? json::Value() : accelerated == 1},
                       {"hardware", sdldx::JudgeRenderer(gl.renderer).hardware}});
    }
    return {{"sdl_version", machine.sdlVersion},
            {"session", machine.session},
            {"left_behind_layout", json::TextOrNull(sdldx::LeftBehindLayout())},
            {"opengl", std::move(opengl)},
            {"video_driver", json::TextOrNull(sdldx::VideoDriver())},
            {"audio_driver", json::TextOrNull(sdldx::AudioDriver())}};
}

// The leading blank joins it to the words before it, as in "Sound devices (SDL audio driver:
// none): 2".
std::string SoundHeading() {
    return " (SDL audio driver: " + Or(sdldx::AudioDriver(), "none") + ")";
}

// Needs the QApplication from Begin. The widget stays owned by the global pointer; the caller gets
// only its number.
HWND MakeWindow() {
    window = std::make_unique<QWidget>();
    window->setWindowTitle("Korvane Setup device report");
    // winId creates the native window if there is none yet, so there is an id to hand out although
    // the widget is not shown.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window->winId()));
}

// The widget must go before the application, as Qt allows no widget without one. The handle is not
// needed, because the global pointer owns the window.
void EndWindow(HWND) {
    window.reset();
    application.reset();
}

void BeforeEnumeration(bool) {}
void TestsBegin() {}
void TestsEnd() {}

// Picks the modes from the snapshot by the display's description. With no match the driver's modes
// stay as they were; of several matches the last counts. No DirectDraw object is made, so
// createResult is not touched.
void ReadOfferedModes(Driver &d) {
    for (const sdldx::DisplayModes &m : machine.modes)
        if (m.description == d.description)
            d.modes = m.modes;
}

// Reads what the backend remembers of its last call, so it has to follow the call in question
// before another one replaces that.
CallNote AfterCall(const std::string &method, HRESULT result) {
    // The detail is passed on for a success too, the advice only for a result other than DD_OK.
    // The renderer starts empty and is filled for CreateDevice alone.
    CallNote note{sdldx::LastDetail(), result == DD_OK ? "" : AdviceFor(sdldx::LastCause()), {}};
    if (method == "CreateDevice")
        if (const std::optional<sdldx::RendererReport> r = sdldx::LastRenderer())
            note.renderer = Renderer{r->renderer, r->vendor, r->accelerated};
    return note;
}

} // namespace platform
} // namespace report

namespace report::platform {

const char *const kWhereTextGoes =
    "  Names are printed as the devices give them (UTF-8), control characters as blanks;\n"
    "  kvn.ini gets the same bytes as the lists hold.\n";

// The program's name stays at index 0, which is why main starts its loop at 1.
std::vector<std::string> Arguments(int argc, char **argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// The names are UTF-8 already, so they need no conversion, only the step to one line.
std::string Readable(const std::string &name) {
    return OneLineName(name.c_str());
}

// True only once the flush has succeeded, as buffered bytes may still fail to get out.
bool PrintText(const std::string &text, std::FILE *stream) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

bool IsTerminal(std::FILE *stream) {
    return isatty(fileno(stream)) == 1;
}

// The same start-up as the report's with switching allowed; main refuses --no-switch together with
// --write.
void BeginDialog(int argc, char **argv) {
    // The form is made on the session's display as the dialog's is, for the display tests'
    // exclusive level, but never shown.
    Begin(argc, argv, true);
}

} // namespace report::platform
