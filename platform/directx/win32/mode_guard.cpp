// The guard process that puts the display mode back under Wine after the program ends.
//
// Wine gives the screen back neither when a process that switched it ends nor when it is
// killed. The program shares with its guard the modes the displays showed before its display
// tests, and a flag that says whether a mode of the program's own may be in force: from the
// start of each driver enumeration, inside which every display test runs, until one ends with
// every display back at those modes. The guard resets the display only then, so another
// program's full-screen mode is left alone.
//
// The modes are recorded rather than taken from what Wine keeps as the desktop's: under Wine 8
// that record follows the screen, and now and then (a process of the session ending while a
// test holds 640 x 480) it takes the test's mode, after which every reset leaves the screen at
// 640 x 480. After each test the program therefore checks the screen against its own record,
// puts the recorded mode back where a test left another, and mends Wine's record.
#include "platform/directx/win32/mode_guard.h"

#include "platform/directx/display_tests.h"

#include "platform/directx/win32/desktop_modes.h"

#include "platform/winapi/win32/hooks.h"
#include "platform/wine/wine.h"

#include <windows.h>

#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace modeguard;

namespace {

// The displays attached to the desktop, each with the mode it shows now.
std::vector<DisplayMode> CurrentModes() {
    std::vector<DisplayMode> displays;
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0) && displays.size() < kMaxDisplays;
         ++i, device = DISPLAY_DEVICEW{}, device.cb = sizeof device) {
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DisplayMode display{};
        static_assert(sizeof display.device == sizeof device.DeviceName);
        std::memcpy(display.device, device.DeviceName, sizeof display.device);
        display.device[31] = L'\0';
        if (ReadMode(display.device, ENUM_CURRENT_SETTINGS, display.mode))
            displays.push_back(display);
    }
    return displays;
}

// What Wine keeps as each display's desktop mode (what a reset puts back) is made the recorded
// one where it differs; the screen is not touched.
void MendKeptModes(const SharedState &state) {
    for (LONG i = 0; i < state.displays; ++i) {
        const DisplayMode &display = state.desktop[i];
        DEVMODEW kept;
        if (ReadMode(display.device, ENUM_REGISTRY_SETTINGS, kept) && SameMode(kept, display.mode))
            continue;
        DEVMODEW mode = display.mode;
        ChangeDisplaySettingsExW(display.device, &mode, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET,
                                 nullptr);
    }
}

// ---- the program's side

struct Program {
    HANDLE mapping = nullptr;
    SharedState *state = nullptr;
    HANDLE self = nullptr; // inheritable: the guard waits on it
    HANDLE guard = nullptr;
    HANDLE ready = nullptr; // set while a guard runs, and after a first start that failed
    HANDLE testLock = INVALID_HANDLE_VALUE;
    bool testsLocked = false;
    std::wstring launch; // the guard's program: its own, or this one, where Wine can start it
    const char *problem = "";
    bool keeperSays = false; // the keeper thread runs and says a failed start itself
};
Program program;

DWORD WINAPI SayProblem(LPVOID);

bool LaunchGuard() {
    // Only these two handles go to the guard.
    HANDLE inherited[] = {program.self, program.mapping};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        program.problem = "the display mode guard cannot be started (attribute list)";
        return false;
    }
    bool started = false;
    if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  sizeof inherited, nullptr, nullptr)) {
        std::wstring command =
            L"\"" + program.launch + L"\" " +
            std::wstring(kGuardArgument, kGuardArgument + std::strlen(kGuardArgument)) + L" " +
            std::to_wstring(reinterpret_cast<uintptr_t>(program.self)) + L" " +
            std::to_wstring(reinterpret_cast<uintptr_t>(program.mapping));
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = attributes;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.launch.c_str(), command.data(), nullptr, nullptr, TRUE,
                           EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr, nullptr,
                           &startup.StartupInfo, &process)) {
            CloseHandle(process.hThread);
            program.guard = process.hProcess;
            started = true;
        } else {
            static char problem[96];
            std::snprintf(problem, sizeof problem,
                          "the display mode guard cannot be started (CreateProcess: error %lu)",
                          static_cast<unsigned long>(GetLastError()));
            program.problem = problem;
        }
    }
    DeleteProcThreadAttributeList(attributes);
    return started;
}

constexpr wchar_t kGuardCopy[] = L"korvane-setup-guard-";

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    return n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring();
}

// The folders the guard's program may be written to, each ending in a backslash: the temporary
// folder first, then the user's local application data, and under Wine a folder of the user's
// own on the Unix side (the runtime folder, a file system of its own, or ~/.cache): a full or
// read-only temporary folder leaves the others.
std::vector<std::wstring> GuardFolders() {
    std::vector<std::wstring> folders;
    if (std::wstring temp = TempFolder(); !temp.empty())
        folders.push_back(temp);
    wchar_t local[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH + 1);
    if (n > 0 && n < MAX_PATH)
        folders.push_back(std::wstring(local, n) + L"\\");
    if (wine::Running()) {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        for (const std::string &unixFolder :
             {runtime && runtime[0] == '/' ? UnixFolderMade(std::string(runtime) + "/korvane-setup")
                                           : std::string(),
              UserCacheFolder()})
            if (!unixFolder.empty())
                folders.push_back(wine::WindowsPathOf(unixFolder) + L"\\");
    }
    return folders;
}

// Copies of the guard left by guards that could not remove their own (Wine keeps a running
// program's file) are removed; those of running guards stay.
void RemoveGuardCopies(const std::vector<std::wstring> &folders) {
    for (const std::wstring &folder : folders) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((folder + kGuardCopy + L"*.exe").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            DeleteFileW((folder + found.cFileName).c_str());
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
}

// The guard's own program, carried in the dialog's resources, written to a new file at `path`.
// False where this program carries none (the device report and the tests run a copy of
// themselves as the guard) or the file cannot be made; a file already at `path` is left alone.
bool WriteGuardProgram(const std::wstring &path) {
    const HMODULE self = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(self, L"DISPLAYGUARD", MAKEINTRESOURCEW(10)); // RT_RCDATA
    const HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const DWORD size = found ? SizeofResource(self, found) : 0;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return false;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    if (!CloseHandle(file) || !whole) {
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

// What the guard runs from. This program's own file, started as the guard, would load every DLL
// the dialog imports, which under Wine takes some 150 ms of the processor and of the Wine server
// while the dialog starts; the guard's own program loads none of them. It is written to the
// first of the guard folders that takes it, as is a copy of this program where it carries none
// and its path is too long for Wine (which starts no program from a path of MAX_PATH characters
// or more, nor from its short form, measured under Wine 8). Copies left there by earlier guards
// are removed first.
void ChooseGuardProgram() {
    const std::vector<std::wstring> folders = GuardFolders();
    RemoveGuardCopies(folders);
    const std::wstring &exe = program.launch;
    for (const std::wstring &folder : folders) {
        const std::wstring copy =
            folder + kGuardCopy + std::to_wstring(GetCurrentProcessId()) + L".exe";
        if (copy.size() >= MAX_PATH)
            continue;
        if (WriteGuardProgram(copy)) {
            program.launch = copy;
            return;
        }
        if (exe.size() >= MAX_PATH) {
            const std::wstring from = exe.rfind(L"\\\\", 0) == 0 ? exe : L"\\\\?\\" + exe;
            if (CopyFileW(from.c_str(), copy.c_str(), FALSE)) {
                program.launch = copy;
                return;
            }
            DeleteFileW(copy.c_str()); // a part of it, in a full folder
        }
    }
}

// Starts the guard off the dialog's way (starting a process costs tens of milliseconds under
// Wine) and replaces one that ends before the program (killed, say) at once. A guard that
// cannot be started at all is not tried again: the problem is reported and nobody waits.
DWORD WINAPI KeepGuard(LPVOID) {
    ChooseGuardProgram();
    const bool started = LaunchGuard();
    SetEvent(program.ready);
    if (!started) {
        SayProblem(nullptr);
        return 0;
    }
    for (;;) {
        WaitForSingleObject(program.guard, INFINITE);
        ResetEvent(program.ready);
        CloseHandle(program.guard);
        program.guard = nullptr;
        while (!LaunchGuard())
            Sleep(500);
        SetEvent(program.ready);
    }
}

LONG testDepth = 0; // display tests are running (enumerations can nest)

} // namespace

void StartDisplayModeGuard() {
    if (!wine::KeepsTheModeOfAnEndedProgram() || program.state)
        return;
    std::wstring exe(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0 || length >= exe.size()) {
        program.problem = "the display mode guard cannot be started (no program path)";
        return;
    }
    exe.resize(length);
    program.launch = exe;

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    program.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                         sizeof(SharedState), nullptr);
    if (!program.mapping) {
        program.problem = "the display mode guard cannot be started (shared memory)";
        return;
    }
    auto *state = static_cast<SharedState *>(
        MapViewOfFile(program.mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedState)));
    if (!state) {
        program.problem = "the display mode guard cannot be started (shared memory)";
        return;
    }
    program.state = state;

    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                         &program.self, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        program.problem = "the display mode guard cannot be started (process handle)";
        return;
    }
    program.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!program.ready) {
        program.problem = "the display mode guard cannot be started (event)";
        return;
    }
    const HANDLE keeper = CreateThread(nullptr, 0, KeepGuard, nullptr, 0, nullptr);
    if (!keeper) {
        program.problem = "the display mode guard cannot be started (thread)";
        SetEvent(program.ready);
        return;
    }
    program.keeperSays = true;
    CloseHandle(keeper);
}

const char *DisplayModeGuardProblem() {
    // The first start is settled once the keeper has tried it.
    if (program.ready)
        WaitForSingleObject(program.ready, 5000);
    return program.problem;
}

namespace {
DWORD WINAPI SayProblem(LPVOID) {
    const char *problem = DisplayModeGuardProblem();
    if (!*problem)
        return 0;
    const std::string line = std::string("Korvane Setup: ") + problem +
                             "; should the program be killed during a display test, the screen "
                             "may stay in the game's mode\n";
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    OutputDebugStringA(line.c_str());
    return 0;
}
} // namespace

void SayDisplayModeGuardProblem() {
    // The keeper thread says what its start of the guard ran into, so that the start-up waits
    // for nothing; a guard that could not even be prepared is said here and now.
    if (!program.keeperSays)
        SayProblem(nullptr);
}

void DisplayTestsBegin() {
    if (!program.state)
        return;
    if (testDepth++ == 0) {
        if (program.ready)
            WaitForSingleObject(program.ready, 5000);
        // Another prefix's round of tests is waited for (30 s at most, then the tests go on).
        if (program.testLock == INVALID_HANDLE_VALUE)
            program.testLock = OpenTestLock();
        if (!program.testsLocked) // still held when the last round left a test's mode
            program.testsLocked = LockTests(program.testLock, 30000, 100);
        // The screen is the desktop's unless the last tests could not put it back: the modes
        // are taken afresh (the player may have changed them since), before the flag is set.
        SharedState &state = *program.state;
        if (!state.switched || state.displays == 0) {
            const std::vector<DisplayMode> now = CurrentModes();
            state.displays = 0;
            for (const DisplayMode &display : now)
                state.desktop[state.displays++] = display;
        }
        InterlockedExchange(&state.switched, 1);
    }
}

namespace {

// After a test: each display back at the desktop's mode, whatever Wine's reset did.
void AfterTest() {
    if (program.state && testDepth > 0)
        PutDesktopModesBack(*program.state, false);
}

} // namespace

void DisplayTestsEnd() {
    if (!program.state || testDepth == 0)
        return;
    if (--testDepth == 0) {
        SharedState &state = *program.state;
        const bool back = PutDesktopModesBack(state, false);
        if (back)
            MendKeptModes(state);
        InterlockedExchange(&state.switched, back ? 0 : 1);
        // Kept while a test's mode may be left: the next copy must not take it for the desktop's.
        if (back && program.testsLocked) {
            UnlockTests(program.testLock);
            program.testsLocked = false;
        }
    }
}

namespace {

// A top-level window of this thread as it was before a display test.
struct WindowState {
    HWND window;
    bool visible;
    LONG_PTR style, exStyle;
    RECT rect;
};

BOOL CALLBACK AddWindowState(HWND window, LPARAM list) {
    WindowState state{window, IsWindowVisible(window) != FALSE,
                      GetWindowLongPtrW(window, GWL_STYLE), GetWindowLongPtrW(window, GWL_EXSTYLE),
                      RECT{}};
    GetWindowRect(window, &state.rect);
    reinterpret_cast<std::vector<WindowState> *>(list)->push_back(state);
    return TRUE;
}

std::vector<WindowState> ThreadWindows() {
    std::vector<WindowState> windows;
    EnumThreadWindows(GetCurrentThreadId(), AddWindowState, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Wine shows, restyles and resizes the window given to DirectDraw for the exclusive mode, and
// leaves it so (Windows leaves a window given with DDSCL_NOWINDOWCHANGES alone): see
// wine::ShowsTheWindowOfAnExclusiveMode. Once a test has let go of the screen, each window is
// put back as it was, a hidden one hidden again.
void PutBack(const std::vector<WindowState> &before) {
    for (const WindowState &w : before) {
        if (!IsWindow(w.window))
            continue;
        RECT rect{};
        GetWindowRect(w.window, &rect);
        const bool visible = IsWindowVisible(w.window) != FALSE;
        const LONG_PTR style = GetWindowLongPtrW(w.window, GWL_STYLE);
        const LONG_PTR exStyle = GetWindowLongPtrW(w.window, GWL_EXSTYLE);
        if (visible == w.visible && style == w.style && exStyle == w.exStyle &&
            EqualRect(&rect, &w.rect))
            continue;
        if (visible && !w.visible)
            ShowWindow(w.window, SW_HIDE);
        SetWindowLongPtrW(w.window, GWL_STYLE,
                          (w.style & ~LONG_PTR{WS_VISIBLE}) |
                              (GetWindowLongPtrW(w.window, GWL_STYLE) & LONG_PTR{WS_VISIBLE}));
        SetWindowLongPtrW(w.window, GWL_EXSTYLE, w.exStyle);
        SetWindowPos(w.window, (w.exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST,
                     w.rect.left, w.rect.top, w.rect.right - w.rect.left,
                     w.rect.bottom - w.rect.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

// ---- what the player sees of a window while a test has it
//
// A window hidden before the tests (the dialog during its start-up) is kept away from the
// screen from its first test until the program shows it: one pixel in size, past the left and
// top of any desktop, whenever the screen is at the desktop's modes (the driver shows it
// full-screen at the desktop's size just before the switch and again once the desktop's mode is
// back). In a test's mode it is the test's screen, where the driver puts it. Hiding it is not
// enough: Wine 10 keeps the X window of a window that a test has used mapped, also while the
// window is hidden, and a window moved off the screen keeps a tenth of it on the screen there.
// Wine 8 does not map a window that lies wholly outside the screen. The program's own show puts
// it back at its own place and size.
//
// A window shown before the test (a change handler's test) is kept where and as it was by every
// change that reaches it, also those that Wine's DirectDraw makes past the window's procedure
// (KeptInFront), and is veiled in a test's mode (an empty window region: nothing of it is
// drawn).

constexpr int kAway = -30000;

struct Watched {
    HWND window;
    bool hiddenBefore;
    RECT own;                // where and how large it was before its first test
    LONG_PTR style, exStyle; // shown before: its styles
    LONG_PTR procedure;      // its window procedure when it was last watched
    bool veiled = false;
};
std::vector<Watched> watchedWindows; // the windows of the tests so far, on this thread

Watched *WatchedOf(HWND window) {
    for (Watched &w : watchedWindows)
        if (w.window == window)
            return &w;
    return nullptr;
}

void Veil(Watched &w, bool veil) {
    if (w.veiled == veil)
        return;
    w.veiled = veil; // first: SetWindowRgn sends messages that come back here
    SetWindowRgn(w.window, veil ? CreateRectRgn(0, 0, 0, 0) : nullptr, TRUE);
}

bool InTests() {
    return testDepth > 0 && program.state;
}

constexpr UINT_PTR kWatchedId = 0x4b564e;

// Bends a change of a watched window that a test would make; true when the program itself
// shows a window that was hidden before its tests.
bool Keep(const Watched &w, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool inTest = InTests();
    const bool atDesktop = inTest && AtDesktopModes(*program.state);
    if (message == WM_WINDOWPOSCHANGING) {
        auto &change = *reinterpret_cast<WINDOWPOS *>(lParam);
        if (w.hiddenBefore && atDesktop) {
            change.flags &= ~UINT{SWP_NOMOVE | SWP_NOSIZE};
            change.x = change.y = kAway;
            change.cx = change.cy = 1;
        } else if (w.hiddenBefore ? !inTest && (change.flags & SWP_SHOWWINDOW) : inTest) {
            // Shown by the program, or a shown window while a test has it: at its own place.
            if (!w.hiddenBefore)
                change.flags |= SWP_NOZORDER;
            change.flags &= ~UINT{SWP_NOMOVE | SWP_NOSIZE};
            change.x = w.own.left;
            change.y = w.own.top;
            change.cx = w.own.right - w.own.left;
            change.cy = w.own.bottom - w.own.top;
            return w.hiddenBefore;
        }
    } else if (message == WM_STYLECHANGING && !w.hiddenBefore && inTest) {
        auto &change = *reinterpret_cast<STYLESTRUCT *>(lParam);
        if (wParam == static_cast<WPARAM>(GWL_STYLE))
            change.styleNew = static_cast<DWORD>(w.style & ~LONG_PTR{WS_VISIBLE}) |
                              (change.styleOld & WS_VISIBLE);
        else if (wParam == static_cast<WPARAM>(GWL_EXSTYLE))
            change.styleNew = static_cast<DWORD>(w.exStyle);
    }
    return false;
}

// After a message has reached a watched window: a window shown before the tests is veiled
// while the screen is in a test's mode.
void AfterMessage(HWND window, UINT message) {
    Watched *w = WatchedOf(window);
    if (w && !w->hiddenBefore && InTests() &&
        (message == WM_DISPLAYCHANGE || message == WM_WINDOWPOSCHANGED))
        Veil(*w, !AtDesktopModes(*program.state));
}

// Wine's Direct3D puts a procedure of its own in front of the window's when a test takes the
// window, and while it restyles and resizes the window itself it hands the messages of those
// changes to the default procedure only, past the window's own and its subclasses (Wine 8.0 and
// 10.0: the re-pick case of the tests). A procedure in front of Wine's sees them first. A thread
// hook sees them too but cannot change them: Wine hands it a copy. So once the procedure of a
// shown window has changed during a test, the next message to it puts one of ours in front.
// Wine's stays behind it and passes everything on after its test, as it does for any program
// that puts its own procedure in front of it.
struct Front {
    HWND window;
    WNDPROC next;
};
std::vector<Front> fronts; // windows with KeptInFront in front of their procedure, on this thread

LRESULT CALLBACK KeptInFront(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC next = nullptr;
    for (const Front &f : fronts)
        if (f.window == window)
            next = f.next;
    if (!next)
        return DefWindowProcW(window, message, wParam, lParam);
    if (const Watched *w = WatchedOf(window); w && !w->hiddenBefore)
        Keep(*w, message, wParam, lParam);
    const LRESULT result = CallWindowProcW(next, window, message, wParam, lParam);
    AfterMessage(window, message);
    if (message == WM_NCDESTROY)
        std::erase_if(fronts, [window](const Front &f) { return f.window == window; });
    return result;
}

HHOOK threadHook = nullptr;

LRESULT CALLBACK PutInFront(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && InTests()) {
        const HWND window = reinterpret_cast<const CWPSTRUCT *>(lParam)->hwnd;
        const Watched *w = WatchedOf(window);
        const bool front =
            std::ranges::any_of(fronts, [window](const Front &f) { return f.window == window; });
        if (w && !w->hiddenBefore && !front &&
            GetWindowLongPtrW(window, GWLP_WNDPROC) != w->procedure) {
            fronts.push_back(
                {window, reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC))});
            if (!SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeptInFront)))
                fronts.pop_back();
        }
    }
    return CallNextHookEx(threadHook, code, wParam, lParam);
}

LRESULT KeptFromView(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    Watched *w = WatchedOf(window);
    if (!w)
        return winapi::CallNextHook(window, message, wParam, lParam);
    const bool shownByProgram = Keep(*w, message, wParam, lParam);
    const LRESULT result = winapi::CallNextHook(window, message, wParam, lParam);
    // Looked up again: the messages passed on may have ended other windows, whose entries go.
    w = WatchedOf(window);
    if (!w)
        return result;
    AfterMessage(window, message);
    if (shownByProgram) // from now on a shown window, kept in place through its tests
        w->hiddenBefore = false;
    else if (message == WM_NCDESTROY)
        std::erase_if(watchedWindows, [window](const Watched &x) { return x.window == window; });
    return result;
}

// Before a driver's test: each window of the thread is watched.
void WatchWindows(const std::vector<WindowState> &windows) {
    for (const WindowState &state : windows) {
        Watched *w = WatchedOf(state.window);
        if (!w) {
            if (!winapi::AddHook(state.window, KeptFromView, kWatchedId, 0))
                continue;
            watchedWindows.push_back({state.window, !state.visible, state.rect, state.style,
                                      state.exStyle,
                                      GetWindowLongPtrW(state.window, GWLP_WNDPROC)});
            continue;
        }
        w->procedure = GetWindowLongPtrW(state.window, GWLP_WNDPROC);
        if (!w->hiddenBefore) {
            w->own = state.rect;
            w->style = state.style;
            w->exStyle = state.exStyle;
        }
    }
}

// After it: a window shown before is seen again as it was.
void UnveilShown() {
    std::vector<HWND> shown; // a veil's messages may end windows, whose entries go
    for (const Watched &w : watchedWindows)
        if (!w.hiddenBefore)
            shown.push_back(w.window);
    for (HWND window : shown)
        if (Watched *w = WatchedOf(window))
            Veil(*w, false);
}

// DirectDraw's own windows (its device window and the hidden one it makes a swapchain on) are of
// this class; every other window it is given is the program's.
constexpr char kDirectDrawWindowClass[] = "DirectDrawDeviceWnd";

BOOL WINAPI DestroyOnlyOwnWindows(HWND window) {
    char name[sizeof kDirectDrawWindowClass + 1] = "";
    if (GetClassNameA(window, name, sizeof name) && std::strcmp(name, kDirectDrawWindowClass) == 0)
        return DestroyWindow(window);
    SetLastError(ERROR_ACCESS_DENIED); // the program's window: DirectDraw has no say over it
    return FALSE;
}

// Where a module's imports from user32 call DestroyWindow: its slot in the import table, found
// by the function's address, which the loader put there.
FARPROC *DestroyWindowSlot(HMODULE module) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const FARPROC destroy = user32 ? GetProcAddress(user32, "DestroyWindow") : nullptr;
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (!destroy || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (nt->Signature != IMAGE_NT_SIGNATURE || !imports.VirtualAddress)
        return nullptr;
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + d->Name), "user32.dll") != 0)
            continue;
        for (auto *slot = reinterpret_cast<FARPROC *>(base + d->FirstThunk); *slot; ++slot)
            if (*slot == destroy)
                return slot;
    }
    return nullptr;
}

// Once DirectDraw is loaded: its calls of DestroyWindow go to DestroyOnlyOwnWindows.
void KeepWindowsFromDirectDraw() {
    static bool done = false;
    const HMODULE ddraw = GetModuleHandleW(L"ddraw.dll");
    if (done || !ddraw || !wine::DestroysTheWindowOfAFailedSwapchain())
        return;
    done = true;
    FARPROC *slot = DestroyWindowSlot(ddraw);
    DWORD old = 0;
    if (!slot || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
        return;
    *slot = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(DestroyOnlyOwnWindows));
    VirtualProtect(slot, sizeof *slot, old, &old);
}

struct Enumeration {
    LPDDENUMCALLBACKA callback;
    LPVOID context;
};

BOOL WINAPI EachDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID context) {
    const auto *enumeration = static_cast<const Enumeration *>(context);
    KeepWindowsFromDirectDraw();
    const std::vector<WindowState> before = ThreadWindows();
    const bool shown = wine::ShowsTheWindowOfAnExclusiveMode();
    if (shown)
        WatchWindows(before);
    // Only while a shown window of the thread has its tests (a change handler's).
    const bool anyShown = shown && std::ranges::any_of(watchedWindows, [](const Watched &w) {
                              return !w.hiddenBefore;
                          });
    if (anyShown && !threadHook)
        threadHook = SetWindowsHookExW(WH_CALLWNDPROC, PutInFront, nullptr, GetCurrentThreadId());
    const BOOL result = enumeration->callback(guid, description, name, enumeration->context);
    AfterTest();
    if (threadHook) {
        UnhookWindowsHookEx(threadHook);
        threadHook = nullptr;
    }
    PutBack(before);
    if (shown)
        UnveilShown();
    return result;
}

} // namespace

HRESULT TestDisplayDrivers(LPDDENUMCALLBACKA callback, LPVOID context) {
    DisplayTestsBegin();
    Enumeration enumeration{callback, context};
    const HRESULT result = callback ? DirectDrawEnumerateA(EachDriver, &enumeration)
                                    : DirectDrawEnumerateA(callback, context);
    DisplayTestsEnd();
    return result;
}
