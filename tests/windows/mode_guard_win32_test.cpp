// The driver enumeration of the mode guard with the system's own DirectDraw, on a screen that
// switches modes (under Wine: the desktop test bed). Each driver is tested as the dialog's
// start-up tests it, on a window that is either hidden (the dialog before it is shown) or shown
// (a change handler). Wine's DirectDraw shows the window it is given full-screen in whatever
// mode the screen has; a hidden window must not appear over the desktop, in the desktop's mode,
// and both come back as they were.
#include "platform/directx/ddraw.h"
#include "platform/directx/win32/mode_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

constexpr RECT kDesigned{120, 90, 120 + 434, 90 + 326};
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;

DEVMODEW ScreenMode() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

bool OnScreen(HWND window) {
    if (!IsWindowVisible(window))
        return false;
    RECT rect{}, overlap{};
    GetWindowRect(window, &rect);
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return IntersectRect(&overlap, &rect, &screen) != FALSE;
}

// What a round of tests let the window do.
struct Seen {
    HWND window = nullptr;
    DWORD desktopWidth = 0, desktopHeight = 0;
    int drivers = 0, switches = 0;
    std::string onDesktop;      // the steps after which it was on the screen in the desktop's mode
    bool inTestMode = false;    // on the screen while the screen was in the test's mode
    bool offInTestMode = false; // shown, but off the screen, in the test's mode

    void Look(const char *step) {
        const DEVMODEW mode = ScreenMode();
        const bool atDesktop =
            mode.dmPelsWidth == desktopWidth && mode.dmPelsHeight == desktopHeight;
        const bool on = OnScreen(window);
        if (atDesktop && on)
            onDesktop += std::string(step) + "; ";
        if (!atDesktop && on)
            inTestMode = true;
        if (!atDesktop && !on && IsWindowVisible(window))
            offInTestMode = true;
    }
};

// The dialog's test of one mode, as its start-up makes it: exclusive full-screen on the window,
// the switch, and the mode given back before the driver is let go.
BOOL WINAPI TestDriver(GUID *guid, LPSTR, LPSTR, LPVOID context) {
    auto &seen = *static_cast<Seen *>(context);
    ++seen.drivers;
    IDirectDraw *draw = nullptr;
    if (DirectDrawCreate(guid, &draw, nullptr) != DD_OK || !draw)
        return DDENUMRET_OK;
    if (draw->SetCooperativeLevel(seen.window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT |
                                                   DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE) ==
        DD_OK) {
        seen.Look("exclusive mode taken");
        for (DWORD depth : {16u, 32u}) {
            if (draw->SetDisplayMode(640, 480, depth) != DD_OK)
                continue;
            ++seen.switches;
            seen.Look("switched");
            draw->RestoreDisplayMode();
            seen.Look("mode given back");
        }
    }
    draw->Release();
    seen.Look("driver let go");
    return DDENUMRET_OK;
}

class ModeGuardWindows : public testing::TestWithParam<bool> {};

TEST_P(ModeGuardWindows, TheWindowIsNeverOverTheDesktopAndComesBackAsItWas) {
    const bool shownBefore = GetParam();
    const HWND window =
        CreateWindowExW(0, L"STATIC", L"Mode guard test", kStyle, kDesigned.left, kDesigned.top,
                        kDesigned.right - kDesigned.left, kDesigned.bottom - kDesigned.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window);
    if (shownBefore)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    const DEVMODEW desktop = ScreenMode();
    Seen seen;
    seen.window = window;
    seen.desktopWidth = desktop.dmPelsWidth;
    seen.desktopHeight = desktop.dmPelsHeight;
    ASSERT_NE(desktop.dmPelsWidth, 640u) << "the desktop is already at the test's mode";

    ASSERT_EQ(GuardedDirectDrawEnumerateA(TestDriver, &seen), DD_OK);
    ASSERT_GE(seen.drivers, 1);
    ASSERT_GE(seen.switches, 1) << "no driver could switch to 640 x 480: this needs RandR modes";

    if (!shownBefore) {
        EXPECT_EQ(seen.onDesktop, "") << "a hidden window was shown over the desktop";
    }
    EXPECT_TRUE(seen.inTestMode) << "the window was not the test's screen";
    EXPECT_FALSE(seen.offInTestMode) << "the test's own screen was kept off the screen";

    const DEVMODEW after = ScreenMode();
    EXPECT_EQ(after.dmPelsWidth, desktop.dmPelsWidth);
    EXPECT_EQ(after.dmPelsHeight, desktop.dmPelsHeight);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, shownBefore);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_TRUE(EqualRect(&rect, &kDesigned))
        << rect.left << "," << rect.top << " " << rect.right - rect.left << "x"
        << rect.bottom - rect.top;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_CAPTION,
              DWORD{WS_CAPTION});
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(HiddenAndShown, ModeGuardWindows, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &param) {
                             return param.param ? "Shown" : "Hidden";
                         });

} // namespace

// The guard is this same program, started with its argument.
int main(int argc, char **argv) {
    int status = 0;
    if (IsDisplayModeGuard(argc, argv, status))
        return status;
    StartDisplayModeGuard();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
