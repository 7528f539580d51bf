// Device report on Windows: what DirectX finds on this machine, and why a display driver is or
// is not offered by Setup, through the dialog's own probe step by step. For bug reports.
//   setup-probe [--no-switch] [--help] [--version]
#include "devices/probe.h"
#include "devices/soundlists.h"
#include "platform/directx/common/results.h"
#include "platform/directx/common/tracer.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"
#include "platform/directx/win32/mode_guard.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using dx::ResultName;

// One line of a probe's call log. The result field has two meanings, so check release before
// giving it to ResultName: a count of 1 is no HRESULT.
struct Step {
    std::string call; // "SetDisplayMode(640, 480, 16)"
    HRESULT result;
    bool release = false; // result is the count of references left
};

// What one call of ProbeMode3D came to at one depth. The steps and the first failure are filled in
// by WriteDown while running points here; depth has no default and is set by ProbeDriver.
struct Probe {
    DWORD depth;
    bool capable = false;
    std::vector<Step> steps;
    std::string failedStep; // the call's name
    HRESULT failedResult = DD_OK;
};

// An empty guid stands for the primary display driver. The probes stay empty when the displays are
// not tested or the DirectDraw object could not be created.
struct Driver {
    std::optional<GUID> guid;
    std::string description; // bytes as the system gives them: the ANSI code page
    std::string name;
    HRESULT createResult = DD_OK;
    std::vector<Probe> probes;
    std::vector<std::string> modes; // the display modes the driver offers
};

// As with Driver, an empty guid marks the primary entry, which the report shows but leaves out of
// Setup's list.
struct SoundDevice {
    std::optional<GUID> guid;
    std::string description;
    std::string module;
};

// ---- the machine

template <class F> F Entry(const wchar_t *module, const char *name) {
    // GetModuleHandleW does not load the module, so this finds entries only in one that is already
    // in the process, as ntdll is. A missing module and a missing entry both come back as null, so
    // callers need one test.
    const HMODULE handle = GetModuleHandleW(module);
    // Through void (*)(), which any function pointer type may be cast from and to.
    return handle ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)))
                  : nullptr;
}

// The version the system really is: GetVersionEx answers what the manifest asks for.
std::string WindowsVersion() {
    using RtlGetVersion = LONG(WINAPI *)(RTL_OSVERSIONINFOW *);
    const auto get = Entry<RtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion returns an NTSTATUS, where 0 is success.
    if (!get || get(&info) != 0)
        return "unknown";
    std::string text = std::to_string(info.dwMajorVersion) + "." +
                       std::to_string(info.dwMinorVersion) + " build " +
                       std::to_string(info.dwBuildNumber);
    char servicePack[256];
    // Converted to the ANSI code page like the device names, so that the report stays in one
    // encoding. The length -1 includes the terminating zero, which the append below relies on; if
    // the conversion fails, the service pack is left out.
    if (info.szCSDVersion[0] && WideCharToMultiByte(CP_ACP, 0, info.szCSDVersion, -1, servicePack,
                                                    sizeof servicePack, nullptr, nullptr) > 0)
        text += std::string(", ") + servicePack;
    BOOL wow64 = FALSE;
    // The system's width, not the program's: a 64-bit build proves a 64-bit system, while a 32-bit
    // build has to ask whether it runs under WOW64. A 32-bit build on 64-bit Windows thus reports
    // "64-bit" here and "32-bit" in the Program line.
    const bool bits64 =
        sizeof(void *) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    return text + (bits64 ? ", 64-bit" : ", 32-bit");
}

// Wine's version and its host system, or nothing on Windows itself.
std::optional<std::string> WineVersion() {
    using GetVersion = const char *(CDECL *)();
    using GetHost = void(CDECL *)(const char **sysname, const char **release);
    // Wine's ntdll exports this function and Windows' own does not, so a missing entry means
    // Windows.
    const auto version = Entry<GetVersion>(L"ntdll.dll", "wine_get_version");
    if (!version)
        return std::nullopt;
    std::string text = version() ? version() : "(no version)";
    // Looked up separately, so that the version is still reported when the host's name cannot be
    // had.
    if (const auto host = Entry<GetHost>(L"ntdll.dll", "wine_get_host_version")) {
        const char *sysname = nullptr, *release = nullptr;
        host(&sysname, &release);
        if (sysname && release)
            text += std::string(" on ") + sysname + " " + release;
    }
    return text;
}

// ---- the probe: the dialog's own, on a traced DirectDraw object, each call written down

Probe *running = nullptr; // the probe whose calls the tracer writes down

// The tracer's callback. It takes no context, so it finds its probe through running; calls made
// while that is null, such as the last release in ProbeDriver, are dropped.
void WriteDown(const dx::TracedCall &call) {
    if (!running)
        return;
    Probe &p = *running;
    // These calls return a reference count, not an HRESULT. They must leave before the failure
    // test below, where a count of 1 would pass for an error. Of them only Release is kept.
    if (call.counts) {
        if (call.method == "Release")
            p.steps.push_back({call.text, call.result, true});
        return;
    }
    p.steps.push_back({call.text, call.result});
    // RestoreDisplayMode's result does not change the verdict.
    if (call.result != DD_OK && call.method != "RestoreDisplayMode" && p.failedStep.empty()) {
        // Only the first failure is recorded, because failedStep is no longer empty afterwards.
        // The report's reason and advice rest on it; later failures still show among the steps.
        p.failedStep = call.method;
        p.failedResult = call.result;
    }
}

// ---- gathering

std::vector<Driver> drivers;
std::vector<SoundDevice> soundDevices;

// Called once for each display driver. It copies the GUID and the strings, as the pointers belong
// to the enumeration, and turns null strings into empty ones. DDENUMRET_OK asks for the next
// driver.
BOOL WINAPI CollectDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID) {
    Driver d;
    if (guid)
        d.guid = *guid;
    d.description = description ? description : "";
    d.name = name ? name : "";
    drivers.push_back(std::move(d));
    return DDENUMRET_OK;
}

// The DirectSound counterpart of CollectDriver; here TRUE keeps the enumeration going.
BOOL CALLBACK CollectSound(GUID *guid, LPCSTR description, LPCSTR module, LPVOID) {
    SoundDevice s;
    if (guid)
        s.guid = *guid;
    s.description = description ? description : "";
    s.module = module ? module : "";
    soundDevices.push_back(std::move(s));
    return TRUE;
}

// The context is the modes list of the driver being read, handed over by ListModes. A 640 by 480
// mode with a 16-bit pixel format becomes "640x480x16"; without a pixel format it is just
// "640x480".
HRESULT WINAPI CollectMode(DDSURFACEDESC *desc, LPVOID context) {
    auto &modes = *static_cast<std::vector<std::string> *>(context);
    // Comparing with the whole mask demands both flags; a plain nonzero test would accept a mode
    // with only one of the sizes filled in.
    if (desc && (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT)) {
        std::string mode = std::to_string(desc->dwWidth) + "x" + std::to_string(desc->dwHeight);
        if (desc->dwFlags & DDSD_PIXELFORMAT) {
            mode += 'x';
            mode += std::to_string(desc->ddpfPixelFormat.dwRGBBitCount);
        }
        // Modes are compared by their text, so two 16-bit modes that differ only in their colour
        // masks appear once, at the place of the first.
        if (std::find(modes.begin(), modes.end(), mode) == modes.end())
            modes.push_back(mode);
    }
    return DDENUMRET_OK;
}

// Gives DirectDrawCreate its first argument, where null means the primary display driver. The
// pointer refers to the caller's storage, which must therefore outlive the call.
GUID *GuidArgument(Driver &d, GUID &storage) {
    if (!d.guid)
        return nullptr;
    storage = *d.guid;
    return &storage;
}

// The modes the driver offers, read from a DirectDraw object of its own, so that the probe
// below meets a fresh one as Setup's does.
void ListModes(Driver &d) {
    GUID guid;
    IDirectDraw *dd = nullptr;
    // The result kept here also decides in main whether the driver is probed at all.
    d.createResult = DirectDrawCreate(GuidArgument(d, guid), &dd, nullptr);
    if (d.createResult != DD_OK || !dd)
        return;
    dd->EnumDisplayModes(0, nullptr, &d.modes, CollectMode);
    dd->Release();
}

// Each driver as Setup meets it when it fills the video mode list: one DirectDraw object,
// probed at 16 and then 32 bits by the dialog's probe, released after the last probe.
void ProbeDriver(Driver &d) {
    GUID guid;
    IDirectDraw *dd = nullptr;
    // Overwrites the result from ListModes, so a driver that fails only this second time is
    // reported as one whose object cannot be created.
    d.createResult = DirectDrawCreate(GuidArgument(d, guid), &dd, nullptr);
    if (d.createResult != DD_OK || !dd)
        return;
    // ProbeMode3D is told only a size and a depth, so the object reaches it through this shared
    // slot. The wrapper takes over the reference in dd, which is why dd is not released here.
    DisplayObjects.DirectDrawObject = dx::TraceDirectDraw(dd, WriteDown);
    for (DWORD depth : {16u, 32u}) {
        Probe p;
        p.depth = depth;
        // Recording starts just before the probe and must stop before p is moved into the list and
        // goes out of scope, or later calls would be written to a dead object.
        running = &p;
        p.capable = ProbeMode3D(640, 480, depth) == 1;
        running = nullptr;
        d.probes.push_back(std::move(p));
    }
    // Done once, after both depths, since they share the object. Nothing is recording any more, so
    // this release does not appear among the steps.
    ReleaseSlot(DisplayObjects.DirectDrawObject);
}

std::string ModeName(DWORD depth) {
    return "640x480x" + std::to_string(depth);
}

// The first probe, at 16 bits, decides alone: a driver that fails at 16 but passes at 32 counts as
// not listed. A driver without probes is not listed either.
bool Listed(const Driver &d) {
    return !d.probes.empty() && d.probes.front().capable;
}

// ---- what to try

std::string AdviceFor(const std::string &step) {
    // The names compared here are the tracer's method names from failedStep, except this one:
    // creation comes before tracing, so TextReport passes the name itself. Any other step gets the
    // general advice at the end.
    if (step == "DirectDrawCreate")
        return "the display driver offers no DirectDraw: update or reinstall the graphics driver";
    if (step == "SetCooperativeLevel")
        return "another program holds the screen for itself (a game, a screen recorder): close "
               "it and try again";
    if (step == "QueryInterface")
        return "the display driver offers no Direct3D: update the graphics driver; in a virtual "
               "machine, turn on its 3D acceleration";
    if (step == "SetDisplayMode")
        return "the display offers no 640 x 480 full-screen mode at this depth (a remote desktop, "
               "a virtual machine, or under Wine an X server without RandR modes): connect a "
               "monitor that offers it, or add the mode";
    if (step == "CreateDevice")
        return "the graphics card has no hardware 3D device: install the card's own driver "
               "(under Wine, a hardware-accelerated OpenGL driver)";
    return "the card cannot give a full-screen 640 x 480 surface with a Z-buffer: update the "
           "graphics driver and close other programs that use 3D";
}

// ---- the report

std::string Guid(const std::optional<GUID> &g, const char *none) {
    return g ? dx::GuidText(*g) : none;
}

// Builds the whole text in memory from drivers and soundDevices, so gathering must be finished
// before the call. The two enumeration results are used only when the matching list is empty, to
// tell "none found" from a failed enumeration.
std::string TextReport(bool switched, HRESULT ddEnum, HRESULT dsEnum) {
    std::string out = "Korvane Setup device report\n\n";
    out += "Program:   Korvane Setup " + std::string(KVN_VERSION) + ", " +
           (sizeof(void *) == 8 ? "64-bit" : "32-bit") + " build\n";
    out += "Windows:   " + WindowsVersion() + "\n";
    if (const std::optional<std::string> wine = WineVersion()) {
        out += "Wine:      " + *wine + "\n";
        // The problem text is empty when there is nothing to warn of, so its first character
        // serves as the test.
        if (switched && *DisplayModeGuardProblem())
            out += "           Warning: " + std::string(DisplayModeGuardProblem()) +
                   "; should this report be killed during a test, the screen stays switched\n";
    }
    if (!switched)
        out +=
            "           (--no-switch: the displays were not tested; the screen was not switched)\n";

    out += "\nDisplay drivers: " + std::to_string(drivers.size()) + "\n";
    if (drivers.empty())
        out += ddEnum == DD_OK
                   ? "  none found\n"
                   : "  none: DirectDrawEnumerateA failed: " + ResultName(ddEnum) + "\n";
    for (size_t i = 0; i < drivers.size(); ++i) {
        const Driver &d = drivers[i];
        out += "  " + std::to_string(i + 1) + ". \"" + d.description + "\"\n";
        // The order of these branches matters: an untested driver has no probes, and Listed would
        // call it not listed, so --no-switch has to be handled first.
        if (d.createResult != DD_OK) {
            out += "     Setup does not list it: its DirectDraw object cannot be created "
                   "(DirectDrawCreate: " +
                   ResultName(d.createResult) +
                   ")\n     What to try: " + AdviceFor("DirectDrawCreate") + "\n";
        } else if (!switched) {
            out += "     Not tested (--no-switch)\n";
        } else if (Listed(d)) {
            out += "     Setup lists it with video modes:";
            for (const Probe &p : d.probes)
                if (p.capable)
                    out += " " + ModeName(p.depth);
            out += "\n";
        } else {
            // The 16-bit probe, the one that Listed goes by, so its failure is explained even if
            // the 32-bit probe passed.
            const Probe &p = d.probes.front();
            out += "     Setup does not list it: the " + ModeName(p.depth) + " probe fails (" +
                   p.failedStep + ": " + ResultName(p.failedResult) + ")\n";
            out += "     What to try: " + AdviceFor(p.failedStep) + "\n";
        }
        out += "     Modes offered: ";
        for (size_t k = 0; k < d.modes.size(); ++k)
            out += (k ? ", " : "") + d.modes[k];
        out += (d.modes.empty() ? "none reported\n" : "\n");
        out += "     name " + d.name + ", GUID " + Guid(d.guid, "null (primary display driver)") +
               "\n";
        for (const Probe &p : d.probes) {
            out += "     " + ModeName(p.depth) + " probe: " +
                   (p.capable ? std::string("capable")
                              : "not capable: " + p.failedStep +
                                    " failed: " + ResultName(p.failedResult)) +
                   "\n";
            for (const Step &s : p.steps) {
                std::string line = "       " + s.call;
                // Pads the call to 64 columns so that the results line up, with at least one space
                // after a longer one. "SetDisplayMode(640, 480, 16)" with its indent is 35
                // characters and grows to 64; a line of 70 grows to 71.
                line.resize(std::max<size_t>(line.size() + 1, 64), ' ');
                if (s.release)
                    line += std::to_string(s.result) +
                            (s.result == 1 ? " reference left" : " references left");
                else
                    line += ResultName(s.result);
                out += line + "\n";
            }
        }
    }

    out += "\nSound devices: " + std::to_string(soundDevices.size()) + "\n";
    if (soundDevices.empty())
        out += dsEnum == DS_OK
                   ? "  none found\n"
                   : "  none: DirectSoundEnumerateA failed: " + ResultName(dsEnum) + "\n";
    // As Setup's sound device list has them: every device but the primary sound driver.
    std::string listed;
    for (const SoundDevice &s : soundDevices) {
        if (!s.guid) {
            out += "  - \"" + s.description +
                   "\"  default output, GUID null (Setup does not list it)\n";
            continue;
        }
        out += "  - \"" + s.description + "\"  GUID " + dx::GuidText(*s.guid) + ", module " +
               s.module + "\n";
        // Each name brings its own trailing comma, so NoSoundEntry can follow directly, and stands
        // alone when no device is listed.
        listed += "\"" + s.description + "\", ";
    }
    out += "  Setup lists: " + listed + "\"" + NoSoundEntry + "\"\n";
    return out;
}

// Printed to stdout for --help and to stderr after an unknown option. The exit statuses in its
// last line have to match what main returns.
constexpr const char *kUsage =
    "usage: setup-probe [--no-switch] [--help] [--version]\n"
    "  Reports what Korvane Setup finds on this machine: Windows (and Wine) version, each\n"
    "  display driver with the modes it offers, whether Setup lists it and if not, why and\n"
    "  what to try, each step of its 640x480 3D tests, and the sound devices. The screen\n"
    "  switches to 640 x 480 during the tests, as in Setup.\n"
    "  --no-switch  report without testing the displays: the screen is not switched\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "Exit status: 0 report made, 1 the report could not be written, 2 unknown option.\n";

// The exclusive level needs a top-level window of ours, as Setup gives its dialog's; it is
// never shown.
HWND MakeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KorvaneSetupDeviceReport";
    RegisterClassA(&windowClass);
    // Without WS_VISIBLE the window stays hidden. The result may be null, which main checks before
    // destroying it.
    return CreateWindowExA(0, windowClass.lpszClassName, "Korvane Setup device report",
                           WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    int status = 0;
    // Comes before the options are read, because the loop below rejects arguments it does not
    // know. When this is true the run ends here, with the status the call filled in.
    if (IsDisplayModeGuard(argc, argv, status))
        return status;

    bool switchScreen = true;
    // Options take effect in order: "--help --other" prints the help and returns 0, while "--other
    // --help" returns 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-switch"))
            switchScreen = false;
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
    // The report's bytes as they are: line ends and the code page's letters untouched.
    _setmode(_fileno(stdout), _O_BINARY);

    const HWND window = MakeWindow();
    // Set before any probe runs, because the probes ask for the cooperative level with this
    // window.
    CooperativeWindow = window;
    // Started before the first probe, since probing is what switches the screen.
    if (switchScreen)
        StartDisplayModeGuard();

    // Has to finish before the loop below, which holds references into drivers; an entry added
    // meanwhile could move them.
    const HRESULT ddEnum = DirectDrawEnumerateA(CollectDriver, nullptr);
    DisplayTestsBegin();
    for (Driver &d : drivers) {
        // Runs with --no-switch too, as listing the modes does not change the screen.
        ListModes(d);
        if (switchScreen && d.createResult == DD_OK)
            ProbeDriver(d);
    }
    DisplayTestsEnd();
    const HRESULT dsEnum = DirectSoundEnumerateA(CollectSound, nullptr);
    // Cleared before the window is destroyed, so that the global does not keep a dead handle.
    CooperativeWindow = nullptr;
    if (window)
        DestroyWindow(window);

    const std::string report = TextReport(switchScreen, ddEnum, dsEnum);
    // A report that did not reach its file is no report: a full disk or a closed pipe says so.
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() ||
        std::fflush(stdout) != 0) {
        // Saved at once, because fprintf may itself change errno.
        const int error = errno;
        std::fprintf(stderr, "setup-probe: cannot write the report: %s\n", std::strerror(error));
        return 1;
    }
    return 0;
}
