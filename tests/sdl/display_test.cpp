// The SDL DirectDraw/Direct3D layer on real X servers (Xvfb with Mesa), one suite per screen
// set-up; CMakeLists.txt runs each suite on its own server.
#include "devices/probe.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/testing.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// Exercises enumeration, display modes, surface chains and devices on a live X display, judging
// them by return codes, by reference counts and by the windows the X server reports as viewable.
// The Layer fixture supplies an owner window and afterwards requires SDL to have stopped, so a
// test must release each object it obtained. Tests of ProbeMode3D hand over the object and the
// window through the globals DisplayObjects and CooperativeWindow, which the fixture clears. The
// software renderer is refused until a test accepts it, and on llvmpipe that decides whether a
// probe can succeed.
constexpr DWORD kExclusive =
    DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE;

// winId() creates the native window when there is none yet, so a widget that is never shown has a
// handle too. The handle carries the X window's number and is not an address to follow.
HWND HandleOf(QWidget &w) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w.winId()));
}

// Holds copies of what the callback was given, so it stays usable after the enumeration. For the
// primary display guid is all zeros and only the flag tells.
struct Listed {
    bool primary;
    GUID guid;
    std::string description;
    std::string name;
};

struct Enumeration {
    std::vector<Listed> drivers;
    size_t stopAfter = 0; // 0: never
};

// The driver is stored before the limit is tested, so a limit of 1 gives one entry. The strings
// are copied without a null check.
BOOL Collect(GUID *guid, LPSTR description, LPSTR name, LPVOID context) {
    auto *e = static_cast<Enumeration *>(context);
    e->drivers.push_back({guid == nullptr, guid ? *guid : GUID{}, description, name});
    return e->stopAfter && e->drivers.size() >= e->stopAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

// A cancelled enumeration must return DD_OK as well, since the same check covers both.
std::vector<Listed> Enumerate(size_t stopAfter = 0) {
    Enumeration e;
    e.stopAfter = stopAfter;
    EXPECT_EQ(DirectDrawEnumerateA(Collect, &e), DD_OK) << sdldx::LastDetail();
    return e.drivers;
}

// The layer's windows that are on the screen now, each as "WxH", asked of the X server itself.
std::vector<std::string> VisibleLayerWindows() {
    std::vector<std::string> sizes;
    FILE *tree = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (!tree)
        return {"(xwininfo did not run)"};
    char line[512];
    std::vector<std::pair<std::string, std::string>> windows; // id, size
    while (std::fgets(line, sizeof line, tree)) {
        const std::string text = line;
        // The quotes are part of the match. The test's own windows are titled "Korvane Setup
        // program" and so are not counted.
        if (text.find("\"Korvane Setup: display test\"") == std::string::npos)
            continue;
        char id[32], size[32];
        const size_t close = text.find("\":");
        // The size is looked for after the bracketed class names that follow the title. A line
        // like 0x200001 "title": ("a" "b") 640x480+0+0 gives the id 0x200001 and the size 640x480,
        // because the scan set stops at the plus sign. If the title's end is not found, this
        // search fails too and the line is skipped.
        const size_t paren = text.find(')', close);
        if (std::sscanf(text.c_str(), " %31s", id) == 1 && paren != std::string::npos &&
            std::sscanf(text.c_str() + paren + 1, " %31[0-9x]", size) == 1)
            windows.push_back({id, size});
    }
    pclose(tree);
    // The tree also lists windows that are not mapped, so each one is asked for its state. A
    // window that has gone in the meantime prints no such line and is left out.
    for (const auto &[id, size] : windows) {
        FILE *info = popen(("xwininfo -id " + id + " 2>/dev/null").c_str(), "r");
        while (info && std::fgets(line, sizeof line, info))
            if (std::string(line).find("Map State: IsViewable") != std::string::npos)
                sizes.push_back(size);
        if (info)
            pclose(info);
    }
    return sizes;
}

// Waits about two seconds at most. qWait runs the event loop, without which the focus and
// activation changes waited for would not be delivered.
bool WaitFor(const std::function<bool()> &condition) {
    for (int i = 0; i < 100 && !condition(); ++i)
        QTest::qWait(20);
    // Asked once more, so that a change during the last wait still counts.
    return condition();
}

// The suites are aliases of this class or derive from it: they share its set-up, yet each has a
// name of its own by which it can be run on its own server.
class Layer : public ::testing::Test {
  protected:
    void SetUp() override {
        window_.setWindowTitle("Korvane Setup program");
        hwnd_ = HandleOf(window_);
        // Set for each test, so that one which accepted the software renderer does not change the
        // next.
        sdldx::testing::AcceptSoftwareRenderer(false);
    }
    // The leak check comes before ResetBackend, so that it sees the state the test itself left
    // behind.
    void TearDown() override {
        // Every object released means SDL has stopped; anything else is a leak.
        EXPECT_FALSE(sdldx::SdlRunning()) << "an object of the layer is still alive";
        // The tests release what they hold themselves; the slots only forget it.
        DisplayObjects = {};
        CooperativeWindow = nullptr;
        sdldx::testing::ResetBackend();
    }

    // A null guid means the primary display. A failure is only recorded and the test goes on, so
    // the caller has to check for null. The caller owns the one reference.
    IDirectDraw *Create(GUID *guid = nullptr) {
        IDirectDraw *dd = nullptr;
        EXPECT_EQ(DirectDrawCreate(guid, &dd, nullptr), DD_OK) << sdldx::LastDetail();
        return dd;
    }

    // Never shown: it only lends its handle as the cooperative window.
    QWidget window_;
    HWND hwnd_ = nullptr;
};

// ---- any screen with 640 x 480

using Enumeration640 = Layer;

TEST_F(Enumeration640, FindsThePrimaryDisplayWithANullGuidTheSameOnEveryRun) {
    // SDL has stopped again before the second enumeration, so equal descriptions show that they do
    // not depend on one SDL session.
    const std::vector<Listed> first = Enumerate();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].primary);
    EXPECT_EQ(first[0].description, "screen"); // Xvfb's name for its output
    EXPECT_EQ(first[0].name, "display");
    EXPECT_FALSE(sdldx::SdlRunning()) << "SDL runs only during the enumeration";

    const std::vector<Listed> second = Enumerate();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].description, first[0].description);
}

// The parameter is the colour depth in bits per pixel.
class ModeSwitch : public Layer, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ModeSwitch, ProbeRunsToTheEndOnlyWhenTheSoftwareRendererIsAccepted) {
    const DWORD depth = GetParam();
    // ProbeMode3D takes no object as an argument; it finds it in this slot and its window in
    // CooperativeWindow, so both are set first.
    DisplayObjects.DirectDrawObject = Create();
    ASSERT_NE(DisplayObjects.DirectDrawObject, nullptr);
    CooperativeWindow = hwnd_;

    EXPECT_EQ(ProbeMode3D(640, 480, depth), 0);
    EXPECT_THAT(sdldx::LastDetail(),
                HasSubstr("no hardware 3D renderer: llvmpipe is a software rasteriser"));
    // The renderer is on record although it was refused, so the refusal came after it had been
    // identified.
    ASSERT_TRUE(sdldx::LastRenderer());
    EXPECT_EQ(sdldx::LastRenderer()->accelerated, 0);
    // A failed probe leaves the display in the probed mode: the real window is up.
    EXPECT_EQ(VisibleLayerWindows(), std::vector<std::string>{"640x480"});

    // The second probe on the same object starts again from the cooperative level.
    sdldx::testing::AcceptSoftwareRenderer(true);
    // Nothing was released or restored in between, so this call must cope with a display that is
    // still in the probed mode.
    EXPECT_EQ(ProbeMode3D(640, 480, depth), 1) << sdldx::LastDetail();
    EXPECT_TRUE(VisibleLayerWindows().empty()) << "RestoreDisplayMode leaves full-screen";
    // Released through the slot, which keeps the stale pointer until TearDown overwrites it.
    EXPECT_EQ(DisplayObjects.DirectDrawObject->Release(), 0u);
}

// Goes through the steps by hand, so that the count left by each release can be checked. Each step
// needs the one before it: level, mode, primary surface with its back buffer, Z-buffer, device.
TEST_P(ModeSwitch, FlipChainAndDeviceAreReleasedWithoutLeaks) {
    const DWORD depth = GetParam();
    sdldx::testing::AcceptSoftwareRenderer(true);
    IDirectDraw *dd = Create();
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd_, kExclusive), DD_OK) << sdldx::LastDetail();
    IDirect3D2 *d3d = nullptr;
    // This interface is counted apart from dd: at the end each of the two must reach 0 by its own
    // release.
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d)), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, depth), DD_OK) << sdldx::LastDetail();
    EXPECT_THAT(sdldx::LastDetail(),
                HasSubstr(depth == 16 ? "back buffer 5-6-5" : "back buffer 8-8-8-8"));
    EXPECT_EQ(VisibleLayerWindows(), std::vector<std::string>{"640x480"});

    DDSURFACEDESC desc = PrimarySurfaceDescription();
    IDirectDrawSurface *primary = nullptr, *back = nullptr, *z = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK) << sdldx::LastDetail();
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    // The back buffer comes with the primary surface and is fetched, not created. Fetching adds a
    // reference, which has to be released as well.
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);

    DDSURFACEDESC zdesc = ZBufferDescription(640, 480);
    ASSERT_EQ(dd->CreateSurface(&zdesc, &z, nullptr), DD_OK) << sdldx::LastDetail();
    ASSERT_EQ(back->AddAttachedSurface(z), DD_OK) << sdldx::LastDetail();
    DDSCAPS zcaps{DDSCAPS_ZBUFFER};
    IDirectDrawSurface *zAgain = nullptr;
    // The fetch adds a third reference to the Z-buffer, after the ones from creation and
    // attachment, so 2 are left once it is given back.
    ASSERT_EQ(back->GetAttachedSurface(&zcaps, &zAgain), DD_OK);
    EXPECT_EQ(zAgain, z);
    EXPECT_EQ(zAgain->Release(), 2u); // ours and the back buffer's

    IDirect3DDevice2 *device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device), DD_OK)
        << sdldx::LastDetail();
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("double-buffered"));

    // In the probe's order; what is left is what the others still hold.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(z->Release(), 1u);    // attached to the back buffer
    EXPECT_EQ(back->Release(), 1u); // part of the primary's chain
    // The last references to the back buffer and the Z-buffer are the chain's, so the test
    // releases neither of them again.
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
    EXPECT_TRUE(VisibleLayerWindows().empty());
    EXPECT_EQ(dd->Release(), 0u);
}

// Names the cases bpp16 and bpp32 in place of plain indices.
INSTANTIATE_TEST_SUITE_P(Depths, ModeSwitch, ::testing::Values(16u, 32u),
                         [](const auto &p) { return "bpp" + std::to_string(p.param); });

using Rules640 = Layer;

TEST_F(Rules640, ExclusiveLevelNeedsAWindowOfOursAndTheRightFlags) {
    // Gives a handle that was valid once, so the layer has to find out whether the window still
    // exists; a null check would not catch it.
    auto gone = std::make_unique<QWidget>();
    const HWND goneHandle = HandleOf(*gone);
    gone.reset(); // the handle outlives its window

    struct Case {
        const char *what;
        HWND window;
        DWORD flags;
        HRESULT expected;
    };
    // Each refused row departs from the first one in its window or its flags alone, so the refusal
    // has a single cause.
    const Case cases[] = {
        {"our window, exclusive full-screen", hwnd_, kExclusive, DD_OK},
        {"null window", nullptr, kExclusive, DDERR_INVALIDPARAMS},
        {"a destroyed window's handle", goneHandle, kExclusive, DDERR_INVALIDPARAMS},
        {"exclusive without full-screen", hwnd_, DDSCL_EXCLUSIVE, DDERR_INVALIDPARAMS},
        {"full-screen without exclusive", hwnd_, DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {"no level at all", hwnd_, 0, DDERR_INVALIDPARAMS},
        {"normal and exclusive at once", hwnd_, kExclusive | DDSCL_NORMAL, DDERR_INVALIDPARAMS},
        {"normal, no window", nullptr, DDSCL_NORMAL, DD_OK},
    };
    // A new object for each row keeps a level that was granted in one from influencing the next.
    for (const Case &c : cases) {
        IDirectDraw *dd = Create();
        ASSERT_NE(dd, nullptr);
        EXPECT_EQ(dd->SetCooperativeLevel(c.window, c.flags), c.expected) << c.what;
        if (c.expected != DD_OK) {
            EXPECT_FALSE(sdldx::LastDetail().empty()) << c.what << ": a failure says why";
        }
        EXPECT_EQ(dd->Release(), 0u) << c.what;
    }
}

TEST_F(Rules640, OneExclusiveHolderPerDisplayAndReleasingItGivesTheDesktopBack) {
    IDirectDraw *first = Create();
    IDirectDraw *second = Create();
    ASSERT_TRUE(first && second);
    // No cooperative level has been set yet, and the mode depends on it.
    EXPECT_EQ(first->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(first->SetCooperativeLevel(hwnd_, kExclusive), DD_OK);
    // The exclusive level is held by now, so it is the depth of 24 that is refused; the next line
    // asks for the same size at 16.
    EXPECT_EQ(first->SetDisplayMode(640, 480, 24), DDERR_UNSUPPORTEDMODE);
    ASSERT_EQ(first->SetDisplayMode(640, 480, 16), DD_OK) << sdldx::LastDetail();
    EXPECT_EQ(VisibleLayerWindows(), std::vector<std::string>{"640x480"});
    // Both objects were created for the primary display, and the first still holds it.
    EXPECT_EQ(second->SetCooperativeLevel(hwnd_, kExclusive), DDERR_NOEXCLUSIVEMODE);

    // Released at the exclusive level and in full-screen, without RestoreDisplayMode.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_TRUE(VisibleLayerWindows().empty());
    EXPECT_TRUE(sdldx::SdlRunning()) << "the second object still needs SDL";

    // The call refused above now succeeds, because releasing the first object freed the level.
    ASSERT_EQ(second->SetCooperativeLevel(hwnd_, kExclusive), DD_OK);
    ASSERT_EQ(second->SetDisplayMode(640, 480, 32), DD_OK) << sdldx::LastDetail();
    // Going back to normal gives up the exclusive level along with the mode, so the next
    // SetDisplayMode is refused as it was at the start.
    EXPECT_EQ(second->SetCooperativeLevel(hwnd_, DDSCL_NORMAL), DD_OK);
    EXPECT_TRUE(VisibleLayerWindows().empty()) << "the normal level gives the desktop back";
    EXPECT_EQ(second->SetDisplayMode(640, 480, 32), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(Rules640, RefusesWhatItCannotDoAndLeavesOutputsNull) {
    GUID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A pointer that is not null and is never followed: only if the call itself clears it can the
    // check below pass. The same is done with other and device further down.
    IDirectDraw *none = reinterpret_cast<IDirectDraw *>(&unknown);
    EXPECT_EQ(DirectDrawCreate(&unknown, &none, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(none, nullptr);

    IDirectDraw *dd = Create();
    ASSERT_NE(dd, nullptr);
    void *other = &unknown;
    // This GUID names a device class, not an interface that the object could hand out.
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3DHALDevice, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    DDSURFACEDESC desc = PrimarySurfaceDescription();
    IDirectDrawSurface *primary = nullptr;
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd_, kExclusive), DD_OK);
    // The exclusive level alone is not enough for a flip chain; the same description succeeds once
    // the mode is set.
    EXPECT_NE(dd->CreateSurface(&desc, &primary, nullptr), DD_OK) << "no full-screen mode set yet";
    EXPECT_EQ(primary, nullptr);

    // Accepted so that a refused renderer cannot be the reason for the device failures below.
    sdldx::testing::AcceptSoftwareRenderer(true);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK) << sdldx::LastDetail();
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface *back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);

    // Creating it at 320 x 240 is allowed; the size is compared with the 640 x 480 back buffer
    // only when it is attached.
    DDSURFACEDESC zdesc = ZBufferDescription(320, 240);
    IDirectDrawSurface *smallZ = nullptr;
    ASSERT_EQ(dd->CreateSurface(&zdesc, &smallZ, nullptr), DD_OK);
    EXPECT_EQ(back->AddAttachedSurface(smallZ), DDERR_INVALIDPARAMS)
        << "a Z-buffer of another size";
    // Reaching 0 shows that the failed attachment kept no reference.
    EXPECT_EQ(smallZ->Release(), 0u);

    IDirect3D2 *d3d = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d)), DD_OK);
    IDirect3DDevice2 *device = reinterpret_cast<IDirect3DDevice2 *>(&unknown);
    // The reverse mix-up: an interface's GUID where a device class is expected.
    EXPECT_NE(d3d->CreateDevice(IID_IDirect3D2, back, &device), DD_OK) << "not a device class";
    EXPECT_EQ(device, nullptr);

    // After RestoreDisplayMode the chain is lost: no device can render into it.
    EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
    EXPECT_NE(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device), DD_OK);
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("display mode was restored"));
    EXPECT_EQ(device, nullptr);

    // The lost surfaces keep their counts, so they are released in the usual way: the back buffer
    // still belongs to the chain and leaves 1.
    EXPECT_EQ(back->Release(), 1u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(dd->Release(), 0u);
}

// The full-screen window takes the focus from the dialog; after a probe the dialog is active
// again with its focus where it was.
TEST_F(Rules640, AfterAProbeTheDialogIsActiveAgainWithItsFocus) {
    QWidget dialog;
    dialog.setWindowTitle("Korvane Setup program");
    auto *layout = new QVBoxLayout(&dialog);
    auto *first = new QLineEdit(&dialog);
    auto *second = new QLineEdit(&dialog);
    layout->addWidget(first);
    layout->addWidget(second);
    dialog.show();
    dialog.activateWindow(); // there is no window manager to do it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The second field and not the first, so that a focus which merely falls to the first field
    // does not pass.
    second->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == second; }));
    // The probe is given the visible dialog here, not the fixture's hidden window.
    CooperativeWindow = HandleOf(dialog);

    // Failure: the display stays in the probed mode and the caller's release gives it back.
    DisplayObjects.DirectDrawObject = Create();
    ASSERT_NE(DisplayObjects.DirectDrawObject, nullptr);
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 0);
    // The loss of activation arrives as an event, so it is waited for. It also proves that the
    // dialog's return below is a real change.
    ASSERT_TRUE(WaitFor([&] { return !dialog.isActiveWindow(); }))
        << "the full-screen window takes the focus";
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    EXPECT_TRUE(WaitFor([&] { return dialog.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), second);

    // Success: RestoreDisplayMode gives it back inside the probe. The focus events of the
    // window that came and went arrive afterwards: let them all in before looking.
    sdldx::testing::AcceptSoftwareRenderer(true);
    DisplayObjects.DirectDrawObject = Create();
    ASSERT_NE(DisplayObjects.DirectDrawObject, nullptr);
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 1);
    // A fixed wait is needed: the dialog may still count as active before the late events arrive,
    // and WaitFor would then return at once.
    QTest::qWait(500);
    EXPECT_TRUE(WaitFor([&] { return dialog.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), second);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
}

// A helper that is let go of is collected, not left behind as a zombie.
TEST_F(Rules640, AHelperLetGoOfIsCollected) {
    ASSERT_EQ(Enumerate().size(), 1u);
    // The enumeration above has started the helper. Its process id has to be read before
    // ResetBackend lets go of it.
    const int pid = sdldx::testing::DisplayHelperPid();
    ASSERT_GT(pid, 0);
    sdldx::testing::ResetBackend();
    int status = 0;
    // Cleared, so that ECHILD can only come from the waitpid call.
    errno = 0;
    // For a child already collected waitpid gives -1 with ECHILD. It would give 0 for one still
    // running, and the process id for one that had ended but was not yet collected.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1) << "the helper was not collected";
    EXPECT_EQ(errno, ECHILD);
}

// ---- a screen without 640 x 480 (800 x 600 only)

using NoVgaMode = Layer;

TEST_F(NoVgaMode, SetDisplayModeFailsAtBothDepthsAndSaysWhy) {
    // Accepted in advance, so that the missing mode is the only thing left to refuse.
    sdldx::testing::AcceptSoftwareRenderer(true);
    for (DWORD depth : {16u, 32u}) {
        IDirectDraw *dd = Create();
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(dd->SetCooperativeLevel(hwnd_, kExclusive), DD_OK);
        EXPECT_EQ(dd->SetDisplayMode(640, 480, depth), DDERR_UNSUPPORTEDMODE) << depth;
        EXPECT_THAT(sdldx::LastDetail(), HasSubstr("display cannot show 640 x 480"));
        EXPECT_THAT(sdldx::LastDetail(), HasSubstr("800 x 600"));
        EXPECT_TRUE(VisibleLayerWindows().empty()) << "nothing is left on the screen";

        // The same object goes on to the probe, already at the exclusive level and after a refused
        // mode, and the probe must fail as well.
        DisplayObjects.DirectDrawObject = dd;
        CooperativeWindow = hwnd_;
        EXPECT_EQ(ProbeMode3D(640, 480, depth), 0);
        ReleaseSlot(DisplayObjects.DirectDrawObject);
    }
    // The mode the screen does have works: the check compares, it does not refuse all.
    IDirectDraw *dd = Create();
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd_, kExclusive), DD_OK);
    // The same depth of 16 as in the loop, so only the size makes the difference.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16), DD_OK) << sdldx::LastDetail();
    EXPECT_EQ(dd->Release(), 0u);
}

// ---- a screen without GLX

using NoGlx = Layer;

TEST_F(NoGlx, TheDisplayIsListedButItsProbeFailsAtSetDisplayModeForWantOfOpenGL) {
    const std::vector<Listed> drivers = Enumerate();
    ASSERT_EQ(drivers.size(), 1u);
    // With the software renderer accepted, only the missing OpenGL can make the probe fail.
    sdldx::testing::AcceptSoftwareRenderer(true);
    DisplayObjects.DirectDrawObject = Create();
    ASSERT_NE(DisplayObjects.DirectDrawObject, nullptr);
    CooperativeWindow = hwnd_;
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 0);
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("no OpenGL (GLX) on this display"));
    // Unlike a refused software renderer, which is still on record after its probe, here there is
    // none to report.
    EXPECT_FALSE(sdldx::LastRenderer()) << "no context was ever made";
    ReleaseSlot(DisplayObjects.DirectDrawObject);
}

// ---- two screens: 640 x 480 and 800 x 600

using TwoScreens = Layer;

TEST_F(TwoScreens, SecondDisplayHasAGuidAndADescriptionOfItsOwnOnEveryRun) {
    const std::vector<Listed> first = Enumerate();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].primary);
    EXPECT_FALSE(first[1].primary);
    EXPECT_EQ(first[0].description, "screen");
    EXPECT_EQ(first[1].description, "screen (2)");
    EXPECT_EQ(first[1].name, "display2");

    // The GUID is compared across two enumerations, since a caller may pass one from an earlier
    // enumeration to DirectDrawCreate.
    const std::vector<Listed> second = Enumerate();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].description, first[1].description);
    EXPECT_EQ(second[1].guid, first[1].guid);

    // Needs two displays to mean anything: with one, the list would have one entry even if the
    // cancel were ignored.
    EXPECT_EQ(Enumerate(1).size(), 1u) << "DDENUMRET_CANCEL stops the enumeration";
}

TEST_F(TwoScreens, TheGuidReachesItsOwnDisplayWhichHoldsItsOwnExclusiveLevel) {
    std::vector<Listed> drivers = Enumerate();
    ASSERT_EQ(drivers.size(), 2u);
    IDirectDraw *primary = Create();
    // Points into the list, which therefore has to stay alive and unchanged during the call.
    IDirectDraw *other = Create(&drivers[1].guid);
    ASSERT_TRUE(primary && other);
    ASSERT_EQ(primary->SetCooperativeLevel(hwnd_, kExclusive), DD_OK);
    // Both hold the exclusive level at once because they are on different displays; on the same
    // display the second would get DDERR_NOEXCLUSIVEMODE.
    ASSERT_EQ(other->SetCooperativeLevel(hwnd_, kExclusive), DD_OK) << sdldx::LastDetail();
    EXPECT_EQ(primary->SetDisplayMode(640, 480, 16), DD_OK) << sdldx::LastDetail();
    // Separate X screens overlap in SDL's eyes: the second is refused by name rather than
    // switched on the first screen's behalf.
    EXPECT_EQ(other->SetDisplayMode(640, 480, 16), DDERR_UNSUPPORTEDMODE);
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("SDL cannot put a window on \"screen (2)\""));
    // Still the first display's window alone: the refused switch neither added one nor closed it.
    EXPECT_EQ(VisibleLayerWindows(), std::vector<std::string>{"640x480"});
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
}

} // namespace
