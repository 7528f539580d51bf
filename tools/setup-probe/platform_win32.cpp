// The device report on Windows: the Windows and Wine versions in the header, a window of its
// own for the exclusive level, the modes as DirectDraw lists them, advice by the failing step,
// and the guard that puts the display mode back under Wine.
#include "tools/setup-probe/platform.h"

#include "devices/soundlists.h"
#include "platform/directx/common/results.h"
#include "platform/directx/win32/mode_guard.h"
#include "platform/wine/wine.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace report::platform {
namespace {

// Finds a function in a module that is already loaded. GetModuleHandleW loads nothing and adds no
// reference, so there is nothing to free. The result is null when the module or the name is
// missing, and F must carry the function's real calling convention.
template <class F> F Entry(const wchar_t *module, const char *name) {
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
    // The size must be filled in before the call: the function tells by it which structure it was
    // given.
    info.dwOSVersionInfoSize = sizeof info;
    // The null test comes first, so a missing function is not called. A result of 0 means success.
    if (!get || get(&info) != 0)
        return "unknown";
    std::string text = std::to_string(info.dwMajorVersion) + "." +
                       std::to_string(info.dwMinorVersion) + " build " +
                       std::to_string(info.dwBuildNumber);
    char servicePack[256];
    // The length -1 includes the closing zero, so the buffer can be appended as a C string.
    // Without a service pack, or when the conversion fails, the part is left out and the rest
    // stands: 6, 1 and 7601 with one give "6.1 build 7601, Service Pack 1, 64-bit".
    if (info.szCSDVersion[0] && WideCharToMultiByte(CP_ACP, 0, info.szCSDVersion, -1, servicePack,
                                                    sizeof servicePack, nullptr, nullptr) > 0)
        text += std::string(", ") + servicePack;
    BOOL wow64 = FALSE;
    // This is the system's width, not the program's: a 64-bit program proves a 64-bit Windows,
    // while a 32-bit one has to ask whether it runs under WOW64. Bits() gives the program's own.
    const bool bits64 =
        sizeof(void *) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    return text + (bits64 ? ", 64-bit" : ", 32-bit");
}

// Filled by ReadMachine. An empty wine means the program does not run under Wine, and the header
// and the guard's warning go by that.
struct Machine {
    std::string windows;
    std::optional<std::string> wine;
};
Machine machine;

const char *Bits() {
    return sizeof(void *) == 8 ? "64-bit" : "32-bit";
}

// The guard's trouble, when the report switches the screen under Wine.
std::string GuardWarning(bool switched) {
    // Three things must hold for a warning: Wine, a report that switches the screen, and a problem
    // text that is not empty.
    return machine.wine && switched && *DisplayModeGuardProblem()
               ? std::string(DisplayModeGuardProblem()) +
                     "; should this report be killed during a test, the screen stays switched"
               : "";
}

// Called by EnumDisplayModes once for each mode; context is the driver's mode list that
// ReadOfferedModes passes.
HRESULT WINAPI CollectMode(DDSURFACEDESC *desc, LPVOID context) {
    auto &modes = *static_cast<std::vector<std::string> *>(context);
    // Compared with both flags, because a test for non-zero would let through a mode with only one
    // of the two sizes valid.
    if (desc && (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT)) {
        std::string mode = std::to_string(desc->dwWidth) + "x" + std::to_string(desc->dwHeight);
        // The depth counts only when the flag says the pixel format is filled in: 640, 480 and 16
        // bits give "640x480x16", without the flag "640x480".
        if (desc->dwFlags & DDSD_PIXELFORMAT) {
            mode += 'x';
            mode += std::to_string(desc->ddpfPixelFormat.dwRGBBitCount);
        }
        // A mode reported twice is kept once, in the order of first appearance.
        if (std::find(modes.begin(), modes.end(), mode) == modes.end())
            modes.push_back(mode);
    }
    // Asks for the next mode, also after one that was skipped; DDENUMRET_CANCEL would end the list
    // there.
    return DDENUMRET_OK;
}

// Kept for HeaderJson, which unlike HeaderText is not told whether the screen was switched.
// BeforeEnumeration sets it.
bool switching = true;

} // namespace

const char *const kProgramName = "setup-probe";
const char *const kOptionsSynopsis = "";
const char *const kOptionsUsage = "";
const char *const kWhatIsReported = "Windows (and Wine) version";

// The status is handed on by reference, so the pointer must not be null.
bool RunsAsHelper(int argc, char **argv, int *status) {
    return IsDisplayModeGuard(argc, argv, *status);
}

// With no options of its own here, an argument the shared parser does not know ends as an unknown
// option.
bool TakeOption(const char *) {
    return false;
}

void Begin(int, char **, bool) {
    // The report's bytes as they are: line ends and the code page's letters untouched.
    _setmode(_fileno(stdout), _O_BINARY);
}

void ReadMachine() {
    machine.windows = WindowsVersion();
    if (wine::Running())
        machine.wine = wine::VersionWithHost();
}

// The labels are padded to 11 characters, and the warning is indented by as many, so that the
// values stand in one column.
std::string HeaderText(bool switched) {
    std::string out =
        "Program:   Korvane Setup " + std::string(KVN_VERSION) + ", " + Bits() + " build\n";
    out += "Windows:   " + machine.windows + "\n";
    if (machine.wine) {
        out += "Wine:      " + *machine.wine + "\n";
        if (const std::string warning = GuardWarning(switched); !warning.empty())
            out += "           Warning: " + warning + "\n";
    }
    if (!switched)
        out += kNotSwitchedNote;
    return out;
}

// The members are present in any case: wine_version is null outside Wine, guard_warning when there
// is nothing to warn of.
json::Object HeaderJson() {
    return {{"build", Bits()},
            {"windows_version", machine.windows},
            {"wine_version", json::OrNull(machine.wine)},
            {"guard_warning", json::TextOrNull(GuardWarning(switching))}};
}

std::string SoundHeading() {
    return "";
}

// Never shown.
HWND MakeWindow() {
    // The class and the window name the same module instance, by which CreateWindowExA finds the
    // class. Messages get the system's default handling.
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KorvaneSetupDeviceReport";
    RegisterClassA(&windowClass);
    // With no parent it is a top-level window, which DirectDraw asks for in the exclusive level.
    // Without WS_VISIBLE it stays hidden.
    return CreateWindowExA(0, windowClass.lpszClassName, "Korvane Setup device report",
                           WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

// The handle is null when the window could not be created.
void EndWindow(HWND window) {
    if (window)
        DestroyWindow(window);
}

// The guard has to stand before the first test changes the mode; with --no-switch none is started.
void BeforeEnumeration(bool switchScreen) {
    switching = switchScreen;
    if (switchScreen)
        StartDisplayModeGuard();
}

void TestsBegin() {
    DisplayTestsBegin();
}

void TestsEnd() {
    DisplayTestsEnd();
}

// Read from a DirectDraw object of its own, so that the probe meets a fresh one as Setup's
// does.
void ReadOfferedModes(Driver &d) {
    // A local copy, as DirectDrawCreate wants a pointer to a non-const GUID. A driver without a
    // GUID is asked for with null, which means the primary display, not with the zero GUID made
    // here.
    GUID guid = d.guid.value_or(GUID{});
    IDirectDraw *dd = nullptr;
    d.createResult = DirectDrawCreate(d.guid ? &guid : nullptr, &dd, nullptr);
    if (d.createResult != DD_OK || !dd) {
        d.createAdvice = AfterCall("DirectDrawCreate", d.createResult).advice;
        return;
    }
    // The enumeration ends before the call returns, so the pointer to the driver's list stays
    // valid throughout. No flags and no filter are given.
    dd->EnumDisplayModes(0, nullptr, &d.modes, CollectMode);
    dd->Release();
}

// Chooses the advice by the name of the step that failed; detail and renderer stay empty here.
CallNote AfterCall(const std::string &method, HRESULT result) {
    CallNote note;
    // The two enumerations are left out by name, because otherwise a failure of theirs would fall
    // to the last branch and get advice about surfaces.
    if (result == DD_OK || method == "DirectDrawEnumerateA" || method == "DirectSoundEnumerateA")
        return note;
    if (method == "DirectDrawCreate")
        note.advice =
            "the display driver offers no DirectDraw: update or reinstall the graphics driver";
    else if (method == "SetCooperativeLevel")
        note.advice = "another program holds the screen for itself (a game, a screen recorder): "
                      "close it and try again";
    else if (method == "QueryInterface")
        note.advice = "the display driver offers no Direct3D: update the graphics driver; in a "
                      "virtual machine, turn on its 3D acceleration";
    else if (method == "SetDisplayMode")
        note.advice = "the display offers no 640 x 480 full-screen mode at this depth (a remote "
                      "desktop, a virtual machine, or under Wine an X server without RandR "
                      "modes): connect a monitor that offers it, or add the mode";
    else if (method == "CreateDevice")
        note.advice = "the graphics card has no hardware 3D device: install the card's own "
                      "driver (under Wine, a hardware-accelerated OpenGL driver)";
    else
        note.advice = "the card cannot give a full-screen 640 x 480 surface with a Z-buffer: "
                      "update the graphics driver and close other programs that use 3D";
    return note;
}

} // namespace report::platform

namespace report::platform {
namespace {

// Converts in two calls: the first, without a buffer, gives the length, the second fills the
// string. The size is passed, so no closing zero is counted. An empty text makes the first call
// return 0 and gives an empty string.
std::wstring Wide(const std::string &text, UINT codePage) {
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            n);
    return wide;
}

// The way back, built the same way. The last two arguments must be null for CP_UTF8; for the ANSI
// code page null means that a letter it lacks becomes the system's default character.
std::string Narrow(const std::wstring &wide, UINT codePage) {
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                            nullptr, nullptr);
    return text;
}

// The handle still belongs to the stream, so callers must not close it.
HANDLE HandleOf(std::FILE *stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// GetConsoleMode succeeds only on a console's handle, which tells it from a file or a pipe; the
// mode itself is not used.
bool IsConsole(std::FILE *stream) {
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

} // namespace

const char *const kWhereTextGoes =
    "  Names are printed readably: to a console through its wide characters, elsewhere (a\n"
    "  pipe, a file, a terminal under Wine) converted from the ANSI code page to UTF-8.\n"
    "  Choices typed are converted to the ANSI code page; kvn.ini gets the code page's bytes\n"
    "  as the lists hold them.\n";

// Starts from the wide command line and converts it to the game's bytes: under code page 1252 a
// typed "ü" becomes the one byte FC.
std::vector<std::string> Arguments(int argc, char **argv) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Only when the split fails do the C runtime's arguments serve instead.
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Narrow(wide[i], CP_ACP));
    // The strings lie in the same block as the array, so one call frees them all, after they have
    // been copied.
    LocalFree(wide);
    return arguments;
}

// Goes through UTF-16, as Windows converts between two code pages only that way: FC in code page
// 1252 becomes the bytes C3 BC.
std::string Readable(const std::string &name) {
    return Narrow(Wide(OneLineName(name.c_str()), CP_ACP), CP_UTF8);
}

// The first flush keeps the order: WriteConsoleW goes past the stream's buffer, so text still
// waiting there would appear too late.
bool PrintText(const std::string &text, std::FILE *stream) {
    if (std::fflush(stream) != 0)
        return false;
    if (IsConsole(stream)) {
        const std::wstring wide = Wide(text, CP_UTF8);
        DWORD written = 0;
        // The count is in UTF-16 units, not in bytes of the text, so it is compared with the wide
        // string's size.
        return WriteConsoleW(HandleOf(stream), wide.data(), static_cast<DWORD>(wide.size()),
                             &written, nullptr) &&
               written == wide.size();
    }
    // Binary mode keeps "\n" a single byte, and it stays set on the stream afterwards.
    _setmode(_fileno(stream), _O_BINARY);
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// _isatty adds the character devices that have no console mode.
bool IsTerminal(std::FILE *stream) {
    return IsConsole(stream) || _isatty(_fileno(stream));
}

// The guard is started first, so that a problem in starting it can be told.
void BeginDialog(int, char **) {
    StartDisplayModeGuard();
    SayDisplayModeGuardProblem();
}

} // namespace report::platform
