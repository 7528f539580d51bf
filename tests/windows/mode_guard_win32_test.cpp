// The display tests' guard with the system's own DirectDraw, on a screen that switches modes
// (under Wine: the desktop test bed). Each driver is tested as the dialog's start-up tests it, on
// a window that is either hidden (the dialog before it is shown) or shown (a change handler).
// Wine's DirectDraw shows the window it is given full-screen in whatever mode the screen has: in
// the desktop's mode a hidden window must show nothing and a shown one must stay in place and in
// its frame, and both come back as they were: the shown one at once, the hidden one once the
// program shows it. What the player sees is the window's region too: a window with an empty one
// shows nothing wherever it is.
#include "platform/directx/display_tests.h"
#include "platform/directx/win32/mode_guard.h"
#include "platform/wine/wine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <tuple>

namespace {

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
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int shape = GetWindowRgn(window, region);
    DeleteObject(region);
    if (shape == NULLREGION)
        return false;
    RECT rect{}, overlap{};
    GetWindowRect(window, &rect);
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return IntersectRect(&overlap, &rect, &screen) != FALSE;
}

constexpr RECT kDesigned{120, 90, 120 + 434, 90 + 326};

bool InPlace(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return EqualRect(&rect, &kDesigned) &&
           (static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
}

// What a round of tests let the window do.
struct Seen {
    HWND window = nullptr;
    DWORD desktopWidth = 0, desktopHeight = 0;
    int drivers = 0, switches = 0;
    std::string onDesktop;      // the steps after which it was on the screen in the desktop's mode
    std::string outOfPlace;     // those after which it was seen elsewhere or in another frame
    bool inTestMode = false;    // on the screen while the screen was in the test's mode
    bool offInTestMode = false; // shown, but off the screen, in the test's mode

    void Look(const char *step) {
        const DEVMODEW mode = ScreenMode();
        const bool atDesktop =
            mode.dmPelsWidth == desktopWidth && mode.dmPelsHeight == desktopHeight;
        const bool on = OnScreen(window);
        if (atDesktop && on)
            onDesktop += std::string(step) + "; ";
        if (atDesktop && on && !InPlace(window))
            outOfPlace += std::string(step) + "; ";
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

// A window at the dialog's place, in its frame, hidden (the start-up) or shown (a change handler).
HWND DialogWindow(bool shown) {
    const HWND window =
        CreateWindowExW(0, L"STATIC", L"Mode guard test", kStyle, kDesigned.left, kDesigned.top,
                        kDesigned.right - kDesigned.left, kDesigned.bottom - kDesigned.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window && shown)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

class ModeGuardWindows : public testing::TestWithParam<bool> {};

TEST_P(ModeGuardWindows, TheWindowIsNeverOverTheDesktopAndComesBackAsItWas) {
    const bool shownBefore = GetParam();
    const HWND window = DialogWindow(shownBefore);
    ASSERT_TRUE(window);
    const DEVMODEW desktop = ScreenMode();
    Seen seen;
    seen.window = window;
    seen.desktopWidth = desktop.dmPelsWidth;
    seen.desktopHeight = desktop.dmPelsHeight;
    ASSERT_NE(desktop.dmPelsWidth, 640u) << "the desktop is already at the test's mode";

    ASSERT_EQ(TestDisplayDrivers(TestDriver, &seen), DD_OK);
    ASSERT_GE(seen.drivers, 1);
    ASSERT_GE(seen.switches, 1) << "no driver could switch to 640 x 480: this needs RandR modes";

    if (shownBefore) {
        EXPECT_EQ(seen.outOfPlace, "") << "the shown window left its place over the desktop";
    } else {
        EXPECT_EQ(seen.onDesktop, "") << "a hidden window was shown over the desktop";
        EXPECT_TRUE(seen.inTestMode) << "the window was not the test's screen";
        EXPECT_FALSE(seen.offInTestMode) << "the test's own screen was kept off the screen";
    }

    const DEVMODEW after = ScreenMode();
    EXPECT_EQ(after.dmPelsWidth, desktop.dmPelsWidth);
    EXPECT_EQ(after.dmPelsHeight, desktop.dmPelsHeight);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, shownBefore);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_CAPTION,
              DWORD{WS_CAPTION});
    EXPECT_EQ(OnScreen(window), shownBefore) << "a shown window was left veiled";

    // The program shows a window that was hidden through the tests: now it is seen, in place.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(OnScreen(window));
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_TRUE(EqualRect(&rect, &kDesigned))
        << rect.left << "," << rect.top << " " << rect.right - rect.left << "x"
        << rect.bottom - rect.top;
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(HiddenAndShown, ModeGuardWindows, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &param) {
                             return param.param ? "Shown" : "Hidden";
                         });

// The calls Wine's DirectDraw makes on the window while the screen is at the desktop's mode, in
// the orders seen under load: it takes the window for a test's screen (no frame, the screen's
// size, shown) and gives it back its own frame and rectangle once the test lets go, shown.
constexpr LONG_PTR kTestStyle = WS_POPUP | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

void TestScreen(HWND window) {
    SetWindowLongPtrW(window, GWL_STYLE,
                      kTestStyle | (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE));
    SetWindowPos(window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                 GetSystemMetrics(SM_CYSCREEN), SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

enum class Restore { StyleThenRect, RectThenStyle, ShownInItsFrame, ShowWindowCall };

void GiveBack(HWND w, Restore how) {
    const RECT &r = kDesigned;
    const LONG_PTR own = kStyle;
    switch (how) {
    case Restore::StyleThenRect:
        SetWindowLongPtrW(w, GWL_STYLE, own | WS_VISIBLE);
        SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case Restore::RectThenStyle:
        SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowLongPtrW(w, GWL_STYLE, own | WS_VISIBLE);
        SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        break;
    case Restore::ShownInItsFrame:
        SetWindowLongPtrW(w, GWL_STYLE, own);
        ShowWindow(w, SW_HIDE);
        SetWindowPos(w, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        break;
    case Restore::ShowWindowCall:
        SetWindowLongPtrW(w, GWL_STYLE, own);
        ShowWindow(w, SW_HIDE);
        SetWindowPos(w, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ShowWindow(w, SW_SHOWNA);
        break;
    }
}

struct Played {
    HWND window;
    Restore how;
    bool shownBefore;
    std::string seen; // the steps after which the player saw the window, and how
};

void LookAt(Played &p, const char *step) {
    if (!OnScreen(p.window))
        return;
    p.seen += std::string(step) + (InPlace(p.window) ? " (in place); " : " (elsewhere); ");
}

BOOL WINAPI PlayedDriver(GUID *, LPSTR, LPSTR, LPVOID context) {
    auto &p = *static_cast<Played *>(context);
    for (int test = 0; test < 2; ++test) { // a driver's two tests
        TestScreen(p.window);
        LookAt(p, "test's screen");
        GiveBack(p.window, p.how);
        LookAt(p, "given back");
    }
    return DDENUMRET_OK;
}

class PlayedCalls : public testing::TestWithParam<std::tuple<Restore, bool>> {};

TEST_P(PlayedCalls, AtTheDesktopsModeAHiddenWindowShowsNothingAndAShownOneStaysInPlace) {
    const auto [how, shownBefore] = GetParam();
    const HWND window = DialogWindow(shownBefore);
    ASSERT_TRUE(window);
    Played played{window, how, shownBefore, {}};
    ASSERT_EQ(TestDisplayDrivers(PlayedDriver, &played), DD_OK);
    if (shownBefore)
        EXPECT_EQ(played.seen, "test's screen (in place); given back (in place); "
                               "test's screen (in place); given back (in place); ");
    else
        EXPECT_EQ(played.seen, "") << "a hidden window was seen over the desktop";
    EXPECT_EQ(IsWindowVisible(window) != FALSE, shownBefore);
    EXPECT_EQ(InPlace(window), shownBefore) << "a hidden window is kept away until it is shown";

    // Once the program shows it, it is seen in place, and the tests of a change handler keep it
    // there.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(OnScreen(window));
    EXPECT_TRUE(InPlace(window));
    played.seen.clear();
    ASSERT_EQ(TestDisplayDrivers(PlayedDriver, &played), DD_OK);
    EXPECT_EQ(played.seen, "test's screen (in place); given back (in place); "
                           "test's screen (in place); given back (in place); ");
    EXPECT_TRUE(OnScreen(window));
    DestroyWindow(window);
}

std::string PlayedName(const testing::TestParamInfo<std::tuple<Restore, bool>> &param) {
    static const char *const names[] = {"StyleThenRect", "RectThenStyle", "ShownInItsFrame",
                                        "ShowWindowCall"};
    return std::string(names[static_cast<int>(std::get<0>(param.param))]) +
           (std::get<1>(param.param) ? "Shown" : "Hidden");
}

INSTANTIATE_TEST_SUITE_P(
    Restores, PlayedCalls,
    testing::Combine(testing::Values(Restore::StyleThenRect, Restore::RectThenStyle,
                                     Restore::ShownInItsFrame, Restore::ShowWindowCall),
                     testing::Bool()),
    PlayedName);

// DirectDraw's DestroyWindow as DirectDraw calls it: through its own import table, found by the
// imported function's name.
using DestroyWindowCall = BOOL(WINAPI *)(HWND);
DestroyWindowCall DirectDrawsDestroyWindow() {
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(L"ddraw.dll"));
    if (!base)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const DWORD imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports); d->Name;
         ++d) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + d->Name), "user32.dll") != 0 ||
            !d->OriginalFirstThunk)
            continue;
        auto *name = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slot = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot)
            if (!IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) &&
                std::string(
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + name->u1.AddressOfData)
                        ->Name) == "DestroyWindow")
                return reinterpret_cast<DestroyWindowCall>(slot->u1.Function);
    }
    return nullptr;
}

BOOL WINAPI AnyDriver(GUID *, LPSTR, LPSTR, LPVOID) {
    return DDENUMRET_OK;
}

// Wine's DirectDraw destroys the window it was given for the exclusive mode when it cannot make
// its swapchain for it (under load): after the guard's driver enumeration it destroys its own
// windows only.
TEST(DirectDrawWindows, DirectDrawDestroysOnlyItsOwnWindows) {
    if (!wine::DestroysTheWindowOfAFailedSwapchain())
        GTEST_SKIP() << "DirectDraw destroys no window of the program's here";
    const HWND window = DialogWindow(false);
    ASSERT_TRUE(window);
    ASSERT_EQ(TestDisplayDrivers(AnyDriver, nullptr), DD_OK);
    const DestroyWindowCall destroy = DirectDrawsDestroyWindow();
    ASSERT_TRUE(destroy) << "no DestroyWindow in DirectDraw's imports";
    EXPECT_FALSE(destroy(window));
    EXPECT_TRUE(IsWindow(window)) << "DirectDraw destroyed the program's window";
    const HWND own = CreateWindowExA(0, "DirectDrawDeviceWnd", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                     nullptr, GetModuleHandleW(L"ddraw.dll"), nullptr);
    ASSERT_TRUE(own) << "DirectDraw's window class is not there";
    EXPECT_TRUE(destroy(own));
    EXPECT_FALSE(IsWindow(own)) << "DirectDraw's own window stayed";
    DestroyWindow(window);
}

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
