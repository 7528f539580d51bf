// Wine: whether the Windows program runs under it, which version, and each behaviour of Wine that
// the program answers differently from Windows. Nothing else in the program asks whether it runs
// under Wine: every workaround is reached through one of the questions below, so that on Windows
// the program takes the plain Win32 path, and a workaround runs only in the Wine versions that
// show its behaviour. docs/windows.md lists each behaviour with its code, its test and the Wine
// versions in which it was measured.
//
// Only kernel32 is needed (the display mode guard's own program links this too).
#pragma once

#include <string>

namespace wine {

struct Version {
    int major = 0, minor = 0;
    friend auto operator<=>(const Version &, const Version &) = default;
};

// True under Wine, whatever its version.
bool Running();
// Wine's version ("10.0", "9.0-rc3"), empty on Windows.
const std::string &VersionText();
// Its major and minor number; 0.0 on Windows.
Version RunningVersion();
// Wine's version as text, with the host system's name and release where Wine tells them
// ("10.0 on Linux 6.1.0"); empty on Windows.
std::string VersionWithHost();

// ---- behaviours (Windows: none of them)

// The display mode a program set is not put back when the program ends, however it ends.
// Answered by the display mode guard, a process of its own (platform/directx/win32/mode_guard.h).
// Measured: 8.0, 10.0. Shown by: wine.SIGKILL, wine.close, wine.guard-killed.
bool KeepsTheModeOfAnEndedProgram();

// The window given to DirectDraw for the exclusive mode is shown, restyled and resized to the
// screen (also with DDSCL_NOWINDOWCHANGES), at the desktop's mode just before a test's switch
// and again once the desktop's mode is back, and left so. 10.0 also keeps a window once shown by
// a test mapped on the X screen after it is hidden again, and keeps part of a window moved off
// the screen on it. Answered by the guard around each display test: a window hidden before the
// test shows nothing while the screen is at the desktop's modes, a shown one stays in place, and
// each is put back as it was once the test is over.
// Measured: 8.0, 10.0. Shown by: wine.soak-5 (make soak-wine), wine.repick,
// wine.mode-guard-windows.
bool ShowsTheWindowOfAnExclusiveMode();

// DirectDraw destroys the window given for the exclusive mode when it cannot make its swapchain
// for that window (the swapchain's window is destroyed on that failure, whether DirectDraw made
// it or not), which ends the dialog during its start-up tests: seen under Wine 10.0 with every
// core busy, 4 times in some 900 starts; Wine 8.0's DirectDraw has the same code. Answered by the
// display tests' guard, which lets DirectDraw destroy only windows of its own.
// Measured: 8.0 and 10.0 (their ddraw.dll). Shown by: wine.mode-guard-windows (DirectDraw's
// DestroyWindow on a window of the program's), make soak-wine with every core busy.
bool DestroysTheWindowOfAFailedSwapchain();

// Once a display test has used a window for OpenGL, the painting of its child windows no longer
// reaches the screen (they stay black) while the window's own painting does. Answered by the
// Win32 form, which then draws its controls from their own printing.
// Measured: 8.0 (there); 10.0 (not there: the printing path draws every control black there).
// Shown by: wine.first-start and wine.repick (the controls' pixels).
bool LosesChildPaintingAfterOpenGL();

// Once a display test has used a window for OpenGL, the window's own painting of its client
// area goes straight to its X window, past the copy Wine keeps of the window, into which the
// child windows paint; when the window is uncovered (restored, or another window moved away)
// Wine puts that copy back and asks the window to paint nothing of its client area: the
// window's own drawing (the banner, the panels' ground) is black there while the controls draw.
// Answered by the Win32 form, which paints itself again after such an exposure.
// Measured: 10.0 (there); 8.0 (not there). Shown by: wine.first-start (after a cover and
// uncover).
bool LosesFormPaintingWhenExposed();

// A program started in a folder whose path is longer than 258 characters runs in the Windows
// folder instead. Answered by the save, which refuses that folder and says why.
// Measured: 8.0, 10.0. Shown by: wine.long-folder.
bool StartsLongFoldersInTheWindowsFolder();

// A window that the window manager minimised or covered is reported as neither iconic nor
// behind another, so restoring it or making it the foreground window from another process does
// nothing. Answered by the second copy of the program, which minimises the first copy's dialog
// and restores it, which does bring it back and to the front.
// Measured: 8.0, 10.0. Shown by: wine.second-to-front.
bool MissesWindowManagerMinimising();

// A Unix path as Wine names it for Windows programs (\\?\unix\... or a drive letter); empty on
// Windows or where Wine cannot name it.
std::wstring WindowsPathOf(const std::string &unixPath);

} // namespace wine
