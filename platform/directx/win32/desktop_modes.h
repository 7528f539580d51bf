// What the program and its guard under Wine share: the modes the displays showed before the
// program's display tests, kept in memory that both map; putting them back; the lock that lets one
// round of tests at a time use an X display; and the guard's wait for the program's end.
#pragma once

#include <windows.h>

#include <string>

namespace modeguard {

inline constexpr const char *kGuardArgument = "--put-display-mode-back-after";

// A display attached to the desktop and its mode.
struct DisplayMode {
    wchar_t device[32]; // as EnumDisplayDevicesW names it
    DEVMODEW mode;
};
inline constexpr LONG kMaxDisplays = 16;

// The memory the program and its guard share.
struct SharedState {
    volatile LONG switched; // nonzero while a mode of the program's may be in force
    LONG displays;          // how many of desktop[] hold a display
    DisplayMode desktop[kMaxDisplays];
};

bool SameMode(const DEVMODEW &a, const DEVMODEW &b);
bool ReadMode(const wchar_t *device, DWORD which, DEVMODEW &mode);

// Every recorded display shows its recorded mode.
bool AtDesktopModes(const SharedState &state);

// Gives each recorded display its recorded mode where it shows another (every one when told
// to), and makes that mode the one Wine keeps as the desktop's. A recorded mode Wine cannot
// set gives way, in the record too, to the largest that fits in it. True when each display
// shows its recorded mode.
bool PutDesktopModesBack(SharedState &state, bool everyOne);

// Under Wine: a Unix folder, made where it is missing (its parent must be there already); empty
// when Wine cannot name it or it cannot be made.
std::string UnixFolderMade(const std::string &unixPath);
// Under Wine: ~/.cache/korvane-setup, a folder of the user's own, made where it is missing;
// empty without HOME or when it cannot be made.
std::string UserCacheFolder();

// The lock of a round of display tests on this X display: its file, or INVALID_HANDLE_VALUE
// where there is none (not under Wine, say).
HANDLE OpenTestLock();
// Takes the lock, trying every `every` ms for up to `within` ms.
bool LockTests(HANDLE file, DWORD within, DWORD every);
void UnlockTests(HANDLE file);

} // namespace modeguard
