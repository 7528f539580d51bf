// Device report: what the real DirectX layer finds on this machine, and why a display driver
// is or is not offered by Setup, with what to try. For players' questions and bug reports.
//   setup-probe [--json] [--no-switch] [--sdl-log] [--help] [--version]
#include "devices/probe.h"
#include "platform/directx/common/results.h"
#include "platform/directx/common/tracer.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/naming.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Enumerates the display drivers and sound devices into two global lists, runs the 640x480 test on
// each driver at 16 and 32 bits, and prints the outcome as text or JSON. The enumeration callbacks
// fill the lists; ProbeDriver then points running at a Probe of its own, so that the tracer
// callback WriteDown can append steps to it. Both reports only read what was gathered and take
// their verdicts from Listed and VerdictOf. Order matters: the machine's header is read first,
// CooperativeWindow is set before probing, and LastDetail is read straight after the call it
// belongs to.
struct Step {
    std::string call; // "SetDisplayMode(640, 480, 16)"
    // An HRESULT, except when release is set: then it holds a count, so check release before
    // handing this to ResultName.
    HRESULT result;
    std::string detail;
    bool release = false; // result is the count of references left
};

// One depth's run of the test. WriteDown fills in the steps, the failure and the renderer while
// ProbeMode3D runs; capable is set from its return value. The renderer stays empty unless a
// CreateDevice call was traced.
struct Probe {
    DWORD depth;
    bool capable = false;
    std::vector<Step> steps;
    // Set together with reason. Being empty is also how WriteDown knows that no failure has been
    // recorded yet.
    std::string failedStep; // the call's name
    std::string reason;
    std::optional<sdldx::RendererReport> renderer;
};

// One enumerated driver. No probes means either that creation failed or that testing was switched
// off; createResult tells the two apart.
struct Driver {
    // Empty for the primary driver, which is enumerated with a null GUID and must be created with
    // a null GUID again.
    std::optional<GUID> guid;
    std::string description;
    std::string name;
    // Stays DD_OK when ProbeDriver is not run, so an untested driver does not look like one that
    // failed to be created.
    HRESULT createResult = DD_OK;
    std::string createDetail;
    std::vector<Probe> probes;
    std::vector<std::string> modes; // the full-screen modes the display offers
};

// The machine as the report's header gives it, read before anything switches the screen.
struct Machine {
    std::string sdlVersion;
    std::string session;
    sdldx::GlDriverInfo gl;
};

// A device without a GUID is the default output, which both reports mark as not listed by Setup.
struct SoundDevice {
    std::optional<GUID> guid;
    std::string description;
    std::string module;
};

using dx::ResultName;

// ---- the probe: the dialog's own, on a traced DirectDraw object, each call written down

Probe *running = nullptr; // the probe whose calls the tracer writes down

// The tracer's callback. It has no context argument, so the target comes from running; calls
// reported while that is null belong to no probe and are dropped.
void WriteDown(const dx::TracedCall &call) {
    if (!running)
        return;
    Probe &p = *running;
    // These calls return a reference count, not a result. Compared with DD_OK, which is 0, a count
    // of 1 would pass for a failure, so they must leave before the check below. Of them only
    // Release is written down.
    if (call.counts) {
        if (call.method == "Release")
            p.steps.push_back({call.text, call.result, "", true});
        return;
    }
    // The detail is fetched here, inside the callback, while the call just traced is still the
    // last one made.
    p.steps.push_back({call.text, call.result, sdldx::LastDetail()});
    if (call.method == "CreateDevice")
        p.renderer = sdldx::LastRenderer();
    // RestoreDisplayMode's result does not change the verdict.
    if (call.result != DD_OK && call.method != "RestoreDisplayMode" && p.failedStep.empty()) {
        // Only the first failure is kept. If SetDisplayMode fails and a later call fails too, the
        // verdict still names SetDisplayMode, while both remain visible in the steps.
        p.failedStep = call.method;
        p.reason = sdldx::LastDetail();
    }
}

// ---- gathering

std::vector<Driver> drivers;
// Filled by CollectSound in enumeration order, which is also the order in the reports.
std::vector<SoundDevice> soundDevices;

// Copies the GUID and both texts, because the pointers are only good during the callback. A null
// GUID leaves the optional empty and a null text becomes an empty string. DDENUMRET_OK asks for
// the next driver.
BOOL CollectDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID) {
    Driver d;
    if (guid)
        d.guid = *guid;
    d.description = description ? description : "";
    d.name = name ? name : "";
    drivers.push_back(std::move(d));
    return DDENUMRET_OK;
}

// The DirectSound counterpart of CollectDriver, with the same copying and null handling. TRUE
// continues the enumeration; FALSE would end it after this device.
BOOL CollectSound(GUID *guid, LPCSTR description, LPCSTR module, LPVOID) {
    SoundDevice s;
    if (guid)
        s.guid = *guid;
    s.description = description ? description : "";
    s.module = module ? module : "";
    soundDevices.push_back(std::move(s));
    return TRUE;
}

// Each driver as Setup meets it when it fills the video mode list: one DirectDraw object,
// probed at 16 and then 32 bits by the dialog's probe, released after the last probe.
void ProbeDriver(Driver &d) {
    IDirectDraw *dd = nullptr;
    // DirectDrawCreate wants a pointer to a non-const GUID, hence the local copy. For the primary
    // driver the zero GUID is only a filler: the call below passes null instead.
    GUID guid = d.guid.value_or(GUID{});
    d.createResult = DirectDrawCreate(d.guid ? &guid : nullptr, &dd, nullptr);
    d.createDetail = sdldx::LastDetail();
    // After a failed create the probes stay empty, so Listed answers false and VerdictOf explains
    // the driver from createResult and createDetail.
    if (d.createResult != DD_OK || !dd)
        return;
    // ProbeMode3D is given no object, only a size and depth, so the traced one has to be in this
    // shared slot before the loop starts.
    DisplayObjects.DirectDrawObject = dx::TraceDirectDraw(dd, WriteDown);
    for (DWORD depth : {16u, 32u}) {
        Probe p;
        p.depth = depth;
        // Set only for the length of the probe: p is local to this loop and is moved away below,
        // so a pointer left behind would let WriteDown write into a dead object.
        running = &p;
        // Only a return of exactly 1 counts as capable.
        p.capable = ProbeMode3D(640, 480, depth) == 1;
        running = nullptr;
        d.probes.push_back(std::move(p));
    }
    // One object serves both depths, so it is released only after the loop. With running null
    // again, this release adds no step to the last probe.
    ReleaseSlot(DisplayObjects.DirectDrawObject);
}

// Only the depth varies; the size repeats the one ProbeDriver passes to ProbeMode3D, so the two
// must change together. A depth of 16 gives "640x480x16".
std::string ModeName(DWORD depth) {
    return "640x480x" + std::to_string(depth);
}

// The first probe, at 16 bits, decides alone. A driver capable at 32 bits but not at 16 is not
// listed; one capable at 16 only is. The empty check must come first, as front() on an empty
// vector is undefined.
bool Listed(const Driver &d) {
    return !d.probes.empty() && d.probes.front().capable;
}

// ---- verdicts and what to try

struct Verdict {
    std::string why;    // empty when listed
    std::string advice; // what to try, in plain words
};

// The match is case-sensitive, so the phrases in AdviceFor must follow the wording of the reasons
// exactly.
bool Has(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

// Picks the advice by phrases found in the failure's text. The first match wins, so the order of
// the tests counts, and rewording a reason elsewhere can silently send it to the fallback at the
// end.
std::string AdviceFor(const std::string &reason) {
    if (Has(reason, "can be written by") || Has(reason, "neither root nor the user"))
        return "put the programs where only root or you can change them, not under /tmp or in "
               "a shared folder: install the package, or copy setup, setup-probe and the "
               "helper's folder into a folder of your own";
    if (Has(reason, "crashed") || Has(reason, "did not answer"))
        return "the display driver failed inside the display test; update the graphics driver "
               "(Mesa or the card vendor's)";
    if (Has(reason, "software rasteriser") || Has(reason, "not accelerated") ||
        Has(reason, "does not name its renderer"))
        return "the graphics driver package for the card is missing, so OpenGL runs on the "
               "CPU: install the card's driver (Mesa's hardware drivers, or the vendor's). A "
               "virtual machine or a remote desktop has no 3D hardware";
    if (Has(reason, "cannot show 640 x 480") || Has(reason, "did not switch to"))
        return "the display, or the remote desktop or virtual machine, offers no 640 x 480 "
               "full-screen mode: connect a monitor that offers it, or add the mode";
    if (Has(reason, "no OpenGL"))
        return "install the OpenGL libraries (libgl1-mesa-dri, or the card vendor's driver); a "
               "remote X display may offer no GLX";
    if (Has(reason, "overlaps another display"))
        return "make the display an output of the one X screen (RandR) instead of a separate "
               "X screen";
    // Reached only when no earlier phrase matched: a reason with both "cannot show 640 x 480" and
    // "bits per pixel" gets the advice on missing modes.
    if (Has(reason, "bits per pixel"))
        return "set the desktop to 16 bits per pixel or more";
    if (Has(reason, "depth buffer") || Has(reason, "double-buffered"))
        return "the OpenGL driver offers no double-buffered mode with a 16-bit depth buffer: "
               "update the graphics driver";
    if (Has(reason, "no display"))
        return "start it from a graphical session (X11 or Wayland)";
    // Also the answer for an empty reason, in which none of the phrases can be found.
    return "see the steps below";
}

// The order of the checks carries the meaning. A failed create also leaves no probes, so it has to
// be tested before the empty case, which would blame --no-switch; and the empty case has to be
// ruled out before front() is used.
Verdict VerdictOf(const Driver &d) {
    if (d.createResult != DD_OK)
        return {"its DirectDraw object cannot be created (" + d.createDetail + ")",
                AdviceFor(d.createDetail)};
    if (Listed(d))
        return {};
    if (d.probes.empty())
        return {"it was not probed (--no-switch)", ""};
    // The probe that Listed judged by, so the explanation matches the decision. A failure at 32
    // bits alone never gets here, because the driver is listed.
    const Probe &p = d.probes.front();
    return {"the " + ModeName(p.depth) + " probe fails (" + p.failedStep + ": " + p.reason + ")",
            AdviceFor(p.reason)};
}

// Three states in an int: negative is unknown, 0 is no and anything else is yes, so -1 gives "not
// reported".
std::string Accelerated(int accelerated) {
    return accelerated < 0 ? "not reported" : accelerated ? "yes" : "no";
}

// ---- reports

QString Text(const std::string &s) {
    // The size is passed along, so a zero byte inside the text does not cut it short. Bytes that
    // are not valid UTF-8 become replacement characters.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A default QJsonValue is null, so the key stays in the report and a reader sees null where there
// was no text, not an empty string.
QJsonValue Optional(const std::string &s) {
    return s.empty() ? QJsonValue() : QJsonValue(Text(s));
}

// Null stands for the primary display driver or the default sound output, just as it does in the
// enumeration.
QJsonValue GuidJson(const std::optional<GUID> &g) {
    return g ? QJsonValue(Text(dx::GuidText(*g))) : QJsonValue();
}

QJsonObject Outcome(HRESULT r, const std::string &detail) {
    return {{"result", Text(ResultName(r))}, {"detail", Optional(detail)}};
}

QJsonValue RendererJson(const sdldx::RendererReport &r) {
    // An unknown acceleration becomes null, not false, so that readers can tell "no" from "not
    // reported".
    return QJsonObject{
        {"renderer", Text(r.renderer)},
        {"vendor", Text(r.vendor)},
        {"accelerated", r.accelerated < 0 ? QJsonValue() : QJsonValue(r.accelerated == 1)}};
}

QJsonArray Strings(const std::vector<std::string> &list) {
    QJsonArray out;
    for (const std::string &s : list)
        out.append(Text(s));
    return out;
}

// The JSON report's own version: raised when a field changes its meaning or goes.
constexpr int kJsonFormat = 2;

// Builds the tree from the global lists and the arguments. Fields without a value are mostly
// written as null instead of being left out; the OpenGL details are the exception. QJsonObject
// sorts its keys, so the order written here is not the order printed.
std::string JsonReport(const Machine &m, bool switched, HRESULT ddEnum,
                       const std::string &ddEnumDetail, HRESULT dsEnum,
                       const std::string &dsEnumDetail) {
    QJsonArray displays;
    for (const Driver &d : drivers) {
        QJsonArray probes;
        for (const Probe &p : d.probes) {
            QJsonArray steps;
            for (const Step &s : p.steps) {
                QJsonObject step{{"call", Text(s.call)}};
                // A count goes under a key of its own as a number. Passed through ResultName, a
                // count of 0 would read as DD_OK.
                if (s.release)
                    step["references_left"] = static_cast<int>(s.result);
                else {
                    step["result"] = Text(ResultName(s.result));
                    step["detail"] = Optional(s.detail);
                }
                steps.append(step);
            }
            probes.append(
                QJsonObject{{"mode", Text(ModeName(p.depth))},
                            {"capable", p.capable},
                            {"failed_step", Optional(p.failedStep)},
                            {"reason", Optional(p.reason)},
                            {"renderer", p.renderer ? RendererJson(*p.renderer) : QJsonValue()},
                            {"steps", steps}});
        }
        QJsonArray modes;
        // The 32-bit mode counts only when the 16-bit probe passed as well: not capable at 16 but
        // capable at 32 gives an empty list.
        if (Listed(d))
            for (const Probe &p : d.probes)
                if (p.capable)
                    modes.append(Text(ModeName(p.depth)));
        // Without testing, Listed would be false for every driver, so listed_by_setup is then null
        // and the verdict's text says that no probe was made.
        const Verdict v = VerdictOf(d);
        displays.append(
            QJsonObject{{"description", Text(d.description)},
                        {"name", Text(d.name)},
                        {"guid", GuidJson(d.guid)},
                        {"create", Outcome(d.createResult, d.createDetail)},
                        {"listed_by_setup", switched ? QJsonValue(Listed(d)) : QJsonValue()},
                        {"why_not_listed", Optional(v.why)},
                        {"what_to_try", Optional(v.advice)},
                        {"video_modes", modes},
                        {"modes_offered", Strings(d.modes)},
                        {"probes", probes}});
    }
    QJsonArray sound;
    for (const SoundDevice &s : soundDevices)
        sound.append(QJsonObject{{"description", Text(s.description)},
                                 {"module", Text(s.module)},
                                 {"guid", GuidJson(s.guid)},
                                 {"listed_by_setup", s.guid.has_value()}});
    // The renderer's fields are added only after a successful read. Otherwise the object holds
    // just read and error, so a reader must look at read first.
    QJsonObject gl{{"read", m.gl.read}, {"error", Optional(m.gl.error)}};
    if (m.gl.read) {
        gl["renderer"] = Text(m.gl.renderer.renderer);
        gl["vendor"] = Text(m.gl.renderer.vendor);
        gl["version"] = Text(m.gl.version);
        gl["accelerated"] = m.gl.renderer.accelerated < 0
                                ? QJsonValue()
                                : QJsonValue(m.gl.renderer.accelerated == 1);
        // The judgement on the renderer as a whole, kept beside the raw accelerated value, which
        // may be null.
        gl["hardware"] = sdldx::JudgeRenderer(m.gl.renderer).hardware;
    }
    const QJsonObject root{{"format_version", kJsonFormat},
                           {"program_version", Text(KVN_VERSION)},
                           {"sdl_version", Text(m.sdlVersion)},
                           {"session", Text(m.session)},
                           {"displays_switched", switched},
                           {"left_behind_layout", Optional(sdldx::LeftBehindLayout())},
                           {"opengl", gl},
                           {"video_driver", Optional(sdldx::VideoDriver())},
                           {"display_enumeration", Outcome(ddEnum, ddEnumDetail)},
                           {"display_drivers", displays},
                           {"audio_driver", Optional(sdldx::AudioDriver())},
                           {"sound_enumeration", Outcome(dsEnum, dsEnumDetail)},
                           {"sound_devices", sound}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string Or(const std::string &s, const char *none) {
    return s.empty() ? none : s;
}

// Takes no result for the sound enumeration, unlike JsonReport: only its detail is printed, and
// only when no device was found.
std::string TextReport(const Machine &m, bool switched, HRESULT ddEnum,
                       const std::string &ddEnumDetail, const std::string &dsEnumDetail) {
    std::string out = "Korvane Setup device report\n\n";
    out += "Program:   Korvane Setup " + std::string(KVN_VERSION) + ", SDL " + m.sdlVersion + "\n";
    out += "Session:   " + m.session + "; SDL video driver " + Or(sdldx::VideoDriver(), "none") +
           ", audio driver " + Or(sdldx::AudioDriver(), "none") + "\n";
    if (m.gl.read) {
        const sdldx::RendererVerdict v = sdldx::JudgeRenderer(m.gl.renderer);
        out += "OpenGL:    " + Or(m.gl.renderer.renderer, "(unnamed renderer)") + " from " +
               Or(m.gl.renderer.vendor, "(unnamed vendor)") + ", version " + m.gl.version +
               "\n           " +
               (v.hardware ? "hardware-accelerated" : "not hardware-accelerated") +
               " (accelerated query: " + Accelerated(m.gl.renderer.accelerated) + ")\n";
    } else {
        out += "OpenGL:    not read: " + m.gl.error + "\n";
    }
    if (!switched)
        out +=
            "           (--no-switch: the displays were not tested; the screen was not switched)\n";
    if (!sdldx::LeftBehindLayout().empty())
        out += "Desktop:   " + sdldx::LeftBehindLayout() + "\n";

    out += "\nDisplay drivers: " + std::to_string(drivers.size()) + "\n";
    if (drivers.empty())
        out += "  none: " + ResultName(ddEnum) + (ddEnumDetail.empty() ? "" : ", " + ddEnumDetail) +
               "\n  What to try: " + AdviceFor(ddEnumDetail) + "\n";
    for (size_t i = 0; i < drivers.size(); ++i) {
        const Driver &d = drivers[i];
        const Verdict v = VerdictOf(d);
        out += "  " + std::to_string(i + 1) + ". \"" + d.description + "\"\n";
        // Has to come before Listed, which is false for an untested driver and would report it as
        // turned down by Setup.
        if (!switched) {
            out += "     Not tested (--no-switch)\n";
        } else if (Listed(d)) {
            out += "     Setup lists it with video modes:";
            // At least one mode follows, since Listed has already required the first probe to be
            // capable.
            for (const Probe &p : d.probes)
                if (p.capable)
                    out += " " + ModeName(p.depth);
            out += "\n";
        } else {
            out += "     Setup does not list it: " + v.why + "\n";
            out += "     What to try: " + v.advice + "\n";
        }
        // Each size once, refresh rates aside: "1024x768x24, 800x600x24, 640x480x24".
        std::vector<std::string> sizes;
        for (const std::string &mode : d.modes) {
            // Cuts at the refresh rate: "640x480x24@60" becomes "640x480x24". Without an '@', find
            // gives npos and substr keeps the whole text.
            const std::string size = mode.substr(0, mode.find('@'));
            // A linear search instead of a sorted set keeps the sizes in the order the display
            // gave them.
            if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                sizes.push_back(size);
        }
        out += "     Modes offered: ";
        for (size_t k = 0; k < sizes.size(); ++k)
            out += (k ? ", " : "") + sizes[k];
        out += (sizes.empty() ? "none reported\n" : "\n");
        out += "     name " + d.name + ", GUID " +
               (d.guid ? dx::GuidText(*d.guid) : "null (primary display driver)") + "\n";
        // A driver that could not be created has no probes to print, so its entry ends with this
        // line.
        if (d.createResult != DD_OK) {
            out += "     DirectDrawCreate: " + ResultName(d.createResult) + ": " + d.createDetail +
                   "\n";
            continue;
        }
        for (const Probe &p : d.probes) {
            out += "     " + ModeName(p.depth) + " probe: " +
                   (p.capable ? std::string("capable")
                              : "not capable: " + p.failedStep + " failed: " + p.reason) +
                   "\n";
            for (const Step &s : p.steps) {
                std::string line = "       " + s.call;
                // Lines the results up at column 64, always leaving a space. "SetDisplayMode(640,
                // 480, 16)" with its indent is 35 characters and gets 29 spaces; a line of 70
                // grows to 71 and its result simply starts further right.
                line.resize(std::max<size_t>(line.size() + 1, 64), ' ');
                // Here the result is a count, printed as "1 reference left" or "0 references
                // left".
                if (s.release)
                    line += std::to_string(s.result) +
                            (s.result == 1 ? " reference left" : " references left");
                else
                    line += ResultName(s.result) + (s.detail.empty() ? "" : "  " + s.detail);
                out += line + "\n";
            }
            if (p.renderer)
                out += "       renderer: " + p.renderer->renderer + ", vendor " +
                       p.renderer->vendor +
                       ", accelerated: " + Accelerated(p.renderer->accelerated) + "\n";
        }
    }

    const std::string audio = sdldx::AudioDriver().empty() ? "none" : sdldx::AudioDriver();
    out += "\nSound devices (SDL audio driver: " + audio +
           "): " + std::to_string(soundDevices.size()) + "\n";
    // The detail may explain why the list is empty; when it is empty too, "none" stands alone.
    if (soundDevices.empty())
        out += "  none" + (dsEnumDetail.empty() ? std::string() : ": " + dsEnumDetail) + "\n";
    for (const SoundDevice &s : soundDevices) {
        if (!s.guid)
            out += "  - \"" + s.description +
                   "\"  default output, GUID null (Setup does not list it)\n";
        else
            out += "  - \"" + s.description + "\"  GUID " + dx::GuidText(*s.guid) + ", module " +
                   s.module + "\n";
    }
    return out;
}

// Printed on standard output for --help and on standard error after an unknown option. The options
// and exit statuses it lists are those of main and must be kept in step with it.
constexpr const char *kUsage =
    "usage: setup-probe [--json] [--no-switch] [--sdl-log] [--help] [--version]\n"
    "  Reports what Korvane Setup finds on this machine: the session, SDL and OpenGL driver,\n"
    "  each display with the modes it offers, whether Setup lists it and if not, why and what\n"
    "  to try, each step of its 640x480 3D tests, and the sound devices. The screen switches\n"
    "  to 640 x 480 during the tests, as in Setup.\n"
    "  --json       the report as JSON\n"
    "  --no-switch  report without testing the displays: the screen is not switched\n"
    "  --sdl-log    let SDL's own log messages through to standard error\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "Exit status: 0 report made, 1 the report could not be written, 2 unknown option.\n";

} // namespace

// Options take effect from left to right. "--help" followed by an unknown option prints the usage
// and returns 0; the other way round the unknown option is met first and the status is 2.
int main(int argc, char **argv) {
    bool json = false, switchScreen = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--no-switch"))
            switchScreen = false;
        else if (!std::strcmp(argv[i], "--sdl-log"))
            sdldx::ShowSdlLog(true);
        else if (!std::strcmp(argv[i], "--help"))
            return std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
        else if (!std::strcmp(argv[i], "--version"))
            return std::printf("setup-probe (Korvane Setup) %s\n", KVN_VERSION) < 0 ||
                           std::fflush(stdout) != 0
                       ? 1
                       : 0;
        else {
            std::fprintf(stderr, "setup-probe: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // Without a display that answers Qt cannot start on X; the report then tells what SDL
    // finds without one.
    auto unset = [](const char *name) { return !std::getenv(name) || !*std::getenv(name); };
    // Must happen before QApplication is constructed, which chooses its platform from this
    // variable. A non-empty value set by the user is respected. The final 1 allows overwriting,
    // needed because a variable that exists but is empty also counts as unset.
    if (unset("QT_QPA_PLATFORM") && !sdldx::XDisplayAnswers())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // The header is read before anything switches the screen.
    Machine machine;
    machine.sdlVersion = sdldx::SdlVersion();
    machine.session = sdldx::SessionType();
    machine.gl = sdldx::ReadGlDriver();
    const std::vector<sdldx::DisplayModes> modes = sdldx::ListDisplayModes();

    // The exclusive level needs a window of ours, as Setup gives its dialog's.
    QWidget window;
    window.setWindowTitle("Korvane Setup device report");
    // winId() creates the native window if there is none yet, so a handle exists although the
    // widget is never shown. The widget is declared after app and is therefore destroyed before
    // it.
    CooperativeWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.winId()));

    const HRESULT ddEnum = DirectDrawEnumerateA(CollectDriver, nullptr);
    // Saved before the loop, whose DirectDraw calls leave details of their own.
    const std::string ddEnumDetail = sdldx::LastDetail();
    // By reference, since the modes and the probe results are stored in the list the reports read
    // later.
    for (Driver &d : drivers) {
        for (const sdldx::DisplayModes &m : modes)
            if (m.description == d.description)
                d.modes = m.modes;
        if (switchScreen)
            ProbeDriver(d);
    }
    const HRESULT dsEnum = DirectSoundEnumerateA(CollectSound, nullptr);
    const std::string dsEnumDetail = sdldx::LastDetail();

    const std::string report =
        json ? JsonReport(machine, switchScreen, ddEnum, ddEnumDetail, dsEnum, dsEnumDetail)
             : TextReport(machine, switchScreen, ddEnum, ddEnumDetail, dsEnumDetail);
    // A report that did not reach its file is no report: a full disk or a closed pipe says so.
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() ||
        std::fflush(stdout) != 0) {
        // Copied at once, before another library call can change errno.
        const int error = errno;
        std::fprintf(stderr, "setup-probe: cannot write the report: %s\n", std::strerror(error));
        return 1;
    }
    return 0;
}
