// The desktop's modes as the program recorded them, put back; the lock of a round of display
// tests; and the guard's side: wait for the program's end, then give the desktop back should the
// program have ended inside its tests. The guard is a small program of its own that loads the
// display settings' DLL only when it has to put a mode back.
#include "platform/directx/win32/desktop_modes.h"
#include "platform/directx/win32/mode_guard.h"
#include "platform/wine/wine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace modeguard {

bool SameMode(const DEVMODEW &a, const DEVMODEW &b) {
    return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight &&
           a.dmBitsPerPel == b.dmBitsPerPel;
}

bool ReadMode(const wchar_t *device, DWORD which, DEVMODEW &mode) {
    mode = DEVMODEW{};
    mode.dmSize = sizeof(DEVMODEW);
    return EnumDisplaySettingsExW(device, which, &mode, 0) != FALSE;
}

// Every recorded display shows its recorded mode.
bool AtDesktopModes(const SharedState &state) {
    for (LONG i = 0; i < state.displays; ++i) {
        DEVMODEW now;
        if (!ReadMode(state.desktop[i].device, ENUM_CURRENT_SETTINGS, now) ||
            !SameMode(now, state.desktop[i].mode))
            return false;
    }
    return true;
}

namespace {

// The display's largest mode that fits in the given one, at its depth: what stands in for a
// desktop Wine reports but cannot set (a panning desktop reads as its whole panned area).
bool FittingMode(const wchar_t *device, const DEVMODEW &wanted, DEVMODEW &fitting) {
    bool found = false;
    DEVMODEW mode;
    for (DWORD i = 0; ReadMode(device, i, mode); ++i) {
        if (mode.dmPelsWidth > wanted.dmPelsWidth || mode.dmPelsHeight > wanted.dmPelsHeight ||
            mode.dmBitsPerPel != wanted.dmBitsPerPel)
            continue;
        if (!found ||
            mode.dmPelsWidth * mode.dmPelsHeight > fitting.dmPelsWidth * fitting.dmPelsHeight) {
            fitting = mode;
            found = true;
        }
    }
    return found;
}

} // namespace

bool PutDesktopModesBack(SharedState &state, bool everyOne) {
    bool changed = false;
    for (LONG i = 0; i < state.displays; ++i) {
        DisplayMode &display = state.desktop[i];
        DEVMODEW now;
        if (!everyOne && ReadMode(display.device, ENUM_CURRENT_SETTINGS, now) &&
            SameMode(now, display.mode))
            continue;
        changed = true;
        DEVMODEW mode = display.mode;
        if (ChangeDisplaySettingsExW(display.device, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr) ==
            DISP_CHANGE_SUCCESSFUL)
            continue;
        DEVMODEW fitting{};
        if (FittingMode(display.device, display.mode, fitting) &&
            !SameMode(fitting, display.mode)) {
            fitting.dmFields &= ~DWORD{DM_POSITION};
            mode = fitting;
            if (ChangeDisplaySettingsExW(display.device, &mode, nullptr, CDS_UPDATEREGISTRY,
                                         nullptr) == DISP_CHANGE_SUCCESSFUL)
                display.mode = fitting;
        }
    }
    return !changed || AtDesktopModes(state); // each display was just read at its mode
}

// ---- one round of display tests at a time on an X display, across Wine prefixes
//
// Each prefix has a session of its own, whose named objects the programs of another never see,
// but they share the screen: a copy that recorded the desktop's modes while another prefix's
// test held 640 x 480 would put 640 x 480 back as the desktop's. A round of tests therefore
// holds a lock on a file named for the X display, in a folder of the user's own (the runtime
// folder, or ~/.cache/korvane-setup, never a shared one such as /tmp, where another user could
// hold the lock or put a link), which every prefix reaches through Wine's mapping of Unix paths;
// Wine holds such a lock for all its sessions (and for Unix programs) and drops it when its
// process ends. When the program ends inside its tests, its guard takes the lock before it puts
// the modes back. Without such a folder there is no lock.

namespace {

// The Unix folder for the lock; empty when there is none.
std::string TestLockFolder() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? std::string(runtime) : UserCacheFolder();
}

std::string TestLockPath() {
    std::string path = TestLockFolder();
    if (path.empty())
        return "";
    path += "/.korvane-setup-display-tests-";
    // The display's name, with anything but letters, digits, '.' and '-' as '_'.
    const char *display = std::getenv("DISPLAY");
    for (const char *c = display ? display : ""; *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                           (*c >= '0' && *c <= '9') || *c == '.' || *c == '-';
        path += plain ? *c : '_';
    }
    return path;
}

} // namespace

std::string UnixFolderMade(const std::string &unixPath) {
    const std::wstring name = wine::WindowsPathOf(unixPath);
    const bool there = !name.empty() && (CreateDirectoryW(name.c_str(), nullptr) ||
                                         GetLastError() == ERROR_ALREADY_EXISTS);
    return there ? unixPath : std::string();
}

std::string UserCacheFolder() {
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/' || UnixFolderMade(std::string(home) + "/.cache").empty())
        return "";
    return UnixFolderMade(std::string(home) + "/.cache/korvane-setup");
}

HANDLE OpenTestLock() {
    const std::string path = TestLockPath();
    const std::wstring name = path.empty() ? std::wstring() : wine::WindowsPathOf(path);
    if (name.empty())
        return INVALID_HANDLE_VALUE;
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file;
}

// Takes the lock, trying every `every` ms for up to `within` ms.
bool LockTests(HANDLE file, DWORD within, DWORD every) {
    if (file == INVALID_HANDLE_VALUE)
        return false;
    for (DWORD waited = 0;; waited += every) {
        OVERLAPPED first{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || waited >= within)
            return false;
        Sleep(every);
    }
}

void UnlockTests(HANDLE file) {
    OVERLAPPED first{};
    UnlockFileEx(file, 0, 1, 0, &first);
}

namespace {

// The guard's reset after a program that ended inside its tests: just after the program's end
// the current mode may still read as the desktop's although the screen is not there yet, so
// every display is given its mode whatever it reads, and once more should the check fail.
bool RestoreDesktop(SharedState &state) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        PutDesktopModesBack(state, true);
        for (int i = 0; i < 30; ++i) {
            if (AtDesktopModes(state))
                return true;
            Sleep(100);
        }
    }
    return false;
}

} // namespace

} // namespace modeguard

using namespace modeguard;

bool IsDisplayModeGuard(int argc, char **argv, int &exitStatus) {
    if (argc != 4 || std::strcmp(argv[1], kGuardArgument) != 0)
        return false;
    exitStatus = 2;
    char *end = nullptr;
    const unsigned long long process = std::strtoull(argv[2], &end, 10);
    if (!end || *end || process == 0)
        return true;
    const unsigned long long shared = std::strtoull(argv[3], &end, 10);
    if (!end || *end || shared == 0)
        return true;
    const HANDLE watched = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(process));
    const HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(shared));
    // Only handles handed down to us are used; anything else ends the guard.
    if (GetProcessId(watched) == 0)
        return true;
    const auto *state = static_cast<const SharedState *>(
        MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(SharedState)));
    if (!state)
        return true;
    const HANDLE testLock = OpenTestLock();
    WaitForSingleObject(watched, INFINITE);
    CloseHandle(watched);
    exitStatus = 0;
    // The program gave the screen back itself, or never had it: nothing to say to the display.
    SharedState record = *state;
    if (record.displays < 0 || record.displays > kMaxDisplays)
        record.displays = 0;
    // The program's lock went with it: taken again at once, before another prefix's copy
    // records the test's mode as the desktop's (or, after 30 s, the modes go back without it).
    if (record.switched) {
        LockTests(testLock, 30000, 10);
        if (!RestoreDesktop(record))
            exitStatus = 1;
    }
    UnmapViewOfFile(state);
    CloseHandle(mapping);
    return true;
}
