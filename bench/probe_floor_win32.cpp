// Floor of setup.exe's start-up under Wine: the work its start-up cannot leave out and nothing
// else. Every display driver is tested once for the game's 3D mode (the dialog's own probe, one
// DirectDraw object per driver); the first driver that passed is enumerated again and tested at
// both of its modes, nothing kept from the first round; the sound devices are listed. All this
// while the one window is hidden: it is the tests' cooperative window, as the dialog's is. Then
// the window is shown with the dialog's frame and client size and paints its background.
// No controls, no settings file (the benchmark's folder has none), no process guarding the
// display mode: a probe that switched puts the mode back itself, and the floor checks after each
// round of tests that it did.
//   bench-probe-floor.exe TITLE
// Prints what it found before it shows the window.
#include "bench/floor_window_win32.h"
#include "devices/probe.h"
#include "platform/directx/dsound.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> displayDrivers; // those whose 3D test passed, in enumeration order
std::string selectedDriver;              // the first of them, as a fresh list preselects
int modeCount = 0;
std::vector<std::string> soundDevices;

BOOL CALLBACK TestDriver(GUID *guid, LPSTR description, LPSTR, LPVOID) {
    DirectDrawCreate(guid, &DisplayObjects.DirectDrawObject, nullptr);
    if (!DisplayObjects.DirectDrawObject)
        return DDENUMRET_OK;
    if (ProbeMode3D(640, 480, 16) == 1)
        displayDrivers.emplace_back(description);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    return DDENUMRET_OK;
}

BOOL CALLBACK TestSelectedModes(GUID *guid, LPSTR description, LPSTR, LPVOID) {
    if (selectedDriver != description)
        return DDENUMRET_OK;
    DirectDrawCreate(guid, &DisplayObjects.DirectDrawObject, nullptr);
    if (!DisplayObjects.DirectDrawObject)
        return DDENUMRET_OK;
    modeCount = ProbeMode3D(640, 480, 16) + ProbeMode3D(640, 480, 32);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    return DDENUMRET_OK;
}

// The desktop's mode before the tests. Under load Wine sometimes leaves the screen at a test's
// mode after RestoreDisplayMode: the dialog then puts the desktop's mode back after its round of
// tests, and so does the floor, since its window is to show on the desktop.
DEVMODEW desktopMode{};
int modePutBack = 0;

bool ReadCurrentMode(DEVMODEW &mode) {
    mode = DEVMODEW{};
    mode.dmSize = sizeof mode;
    return EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &mode, 0) != FALSE;
}

void KeepDesktopMode() {
    DEVMODEW now;
    if (!ReadCurrentMode(now) || (now.dmPelsWidth == desktopMode.dmPelsWidth &&
                                  now.dmPelsHeight == desktopMode.dmPelsHeight &&
                                  now.dmBitsPerPel == desktopMode.dmBitsPerPel))
        return;
    DEVMODEW mode = desktopMode;
    ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    ++modePutBack;
}

BOOL CALLBACK AddSoundDevice(GUID *guid, LPCSTR description, LPCSTR, LPVOID) {
    if (guid) // the primary sound driver is not listed
        soundDevices.emplace_back(description);
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    const char *title = argc > 1 ? argv[1] : "Korvane bench probe floor";
    const HWND window = bench::CreateFloorWindow(title);
    if (!window)
        return 1;
    CooperativeWindow = window;

    ReadCurrentMode(desktopMode);
    DirectDrawEnumerateA(TestDriver, nullptr);
    KeepDesktopMode();
    if (!displayDrivers.empty())
        selectedDriver = displayDrivers.front();
    DirectDrawEnumerateA(TestSelectedModes, nullptr);
    KeepDesktopMode();
    DirectSoundEnumerateA(AddSoundDevice, nullptr);
    // What was found, for the benchmark to check that the tests ran as the dialog's do.
    std::printf("display drivers %zu, modes %d, sound devices %zu\n", displayDrivers.size(),
                modeCount, soundDevices.size());
    std::printf("desktop mode put back %d times\n", modePutBack);
    std::fflush(stdout);

    // A full-screen test may have restyled, moved and shown the window: it opens as designed.
    const RECT frame = bench::DialogFrame();
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(bench::kFrameStyle));
    SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(bench::kFrameExStyle));
    SetWindowPos(window, HWND_NOTOPMOST, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ShowWindow(window, SW_SHOW);
    // Wine may have left the X window at a test's full-screen size, which it does not correct
    // while the window is hidden, nor repaint once it is shown: the size is given again and the
    // window drawn, as the dialog does.
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 1, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    return bench::ShowAndRun(window);
}
