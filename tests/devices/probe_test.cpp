// The 3D mode probe on simulated drivers: the call order, what each failure releases, the
// display mode it leaves, and references after every path.
#include "devices/probe.h"

#include "tests/support/sim_support.h"

#include <QWidget>

using testsupport::CallNames;
using testsupport::LoadSim;

namespace {

// Runs ProbeMode3D against one scripted driver and checks the resulting call log, the screen mode
// and the live references. A test first scripts results through Create, which also makes the
// DirectDraw object and empties the log, so that the probe's first call is log entry 0. It then
// probes, checks what is still held, and finally gives back the DirectDraw object. That order
// matters because the steps share the global DisplayObjects slots, CooperativeWindow and the
// simulation's own state.
const char *kDriver = "Sim 3D";

// The results text is pasted unchecked between the braces, so it must be comma-separated
// "key":"code" pairs with no trailing comma. An empty string gives "results":{}, which scripts
// nothing.
std::string Fixture(const std::string &results) {
    return R"({"displays":[{"description":"Sim 3D","guid":null,"desktop":"1024x768x32","results":{)" +
           results + "}}]}";
}

class Probe : public testing::Test {
  protected:
    void SetUp() override {
        window_.setWindowTitle("KORVANE setup PROGRAM"); // the lookup ignores letter case
        window_.winId();                                 // exists, never shown
        // Has to follow the title and winId(): the lookup goes by title and leaves its result in
        // CooperativeWindow, which the probe reads.
        FindCooperativeWindow();
        ASSERT_NE(CooperativeWindow, nullptr);
    }
    // Creates the driver's object as the list callbacks do, and starts the log after it.
    void Create(const std::string &results) {
        LoadSim(Fixture(results));
        ASSERT_EQ(DirectDrawCreate(nullptr, &DisplayObjects.DirectDrawObject, nullptr), DD_OK);
        // Drops the entries made by creating the object, so that expected logs can begin at
        // SetCooperativeLevel.
        sim::ClearCallLog();
    }
    void ExpectOnlyDirectDrawHeld() {
        EXPECT_EQ(DisplayObjects.Direct3DObject, nullptr);
        EXPECT_EQ(DisplayObjects.PrimarySurface, nullptr);
        EXPECT_EQ(DisplayObjects.BackBuffer, nullptr);
        EXPECT_EQ(DisplayObjects.ZBufferSurface, nullptr);
        EXPECT_EQ(DisplayObjects.Device3D, nullptr);
        // An assertion rather than an expectation, because the next check reads element 0.
        ASSERT_EQ(sim::LiveObjects().size(), 1u);
        EXPECT_EQ(sim::LiveObjects()[0].kind, "DirectDraw");
        // One live object could still carry a surplus reference, which the size check above would
        // not show.
        EXPECT_EQ(sim::OutstandingReferences(), 1u);
    }
    // Call it after ExpectOnlyDirectDrawHeld, which needs this last object alive. In cases that
    // end at 640x480x16, the mode check here proves that the release itself brings the desktop
    // mode back.
    void ReleaseDirectDraw() {
        ReleaseSlot(DisplayObjects.DirectDrawObject);
        EXPECT_EQ(sim::OutstandingReferences(), 0u);
        EXPECT_EQ(sim::DisplayMode(kDriver), "1024x768x32")
            << "releasing the object gives the desktop back";
        EXPECT_FALSE(sim::HoldsExclusiveLevel(kDriver));
    }
    QWidget window_;
};

// The order is that of the probe, and a prefix of it describes a run cut short. The log holds bare
// method names, so the primary surface and the Z-buffer both appear as CreateSurface.
const std::vector<std::string> kSteps = {
    "SetCooperativeLevel", "QueryInterface", "SetDisplayMode",     "CreateSurface",
    "GetAttachedSurface",  "CreateSurface",  "AddAttachedSurface", "CreateDevice"};

struct FailureCase {
    const char *name;
    const char *key;                   // the scripted call
    size_t callsMade;                  // steps reached, the failing one included
    std::vector<std::string> released; // in order
    // Read while the DirectDraw object is still held, so before its release can change the mode.
    const char *modeAfter;
};

class ProbeFailure : public Probe, public testing::WithParamInterface<FailureCase> {};

TEST_P(ProbeFailure, ReleasesWhatItBuiltNewestFirstAndLeavesTheMode) {
    const FailureCase &c = GetParam();
    Create(std::string("\"") + c.key + "\":\"DDERR_GENERIC\"");
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 0);

    // With callsMade 5 the log must hold the steps up to GetAttachedSurface, then "Release
    // PrimarySurface" and "Release Direct3D2". No RestoreDisplayMode is expected on a failing
    // path.
    std::vector<std::string> expected(kSteps.begin(),
                                      kSteps.begin() + static_cast<long>(c.callsMade));
    for (const std::string &kind : c.released)
        expected.push_back("Release " + kind);
    EXPECT_EQ(CallNames(), expected);
    EXPECT_EQ(sim::DisplayMode(kDriver), c.modeAfter);
    ExpectOnlyDirectDrawHeld();
    ReleaseDirectDraw();
}

// Serves both of the last two steps, since a failed attach or device creation adds no object to
// release.
const std::vector<std::string> kAllSurfaces = {"ZBuffer", "BackBuffer", "PrimarySurface",
                                               "Direct3D2"};

// The mode changes from the fourth case on, because SetDisplayMode is the third step and has
// succeeded by then. The lambda turns the name field into the test's suffix, so names must be
// unique and purely alphanumeric or underscore.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ProbeFailure,
    testing::Values(
        FailureCase{"CooperativeLevel", "SetCooperativeLevel", 1, {}, "1024x768x32"},
        FailureCase{"QueryInterface", "QueryInterface", 2, {}, "1024x768x32"},
        FailureCase{"DisplayMode", "SetDisplayMode", 3, {"Direct3D2"}, "1024x768x32"},
        FailureCase{"PrimarySurface", "CreateSurface(primary)", 4, {"Direct3D2"}, "640x480x16"},
        FailureCase{
            "BackBuffer", "GetAttachedSurface", 5, {"PrimarySurface", "Direct3D2"}, "640x480x16"},
        FailureCase{"ZBuffer",
                    "CreateSurface(zbuffer)",
                    6,
                    {"BackBuffer", "PrimarySurface", "Direct3D2"},
                    "640x480x16"},
        FailureCase{"Attach", "AddAttachedSurface", 7, kAllSurfaces, "640x480x16"},
        FailureCase{"NoHalDevice", "CreateDevice", 8, kAllSurfaces, "640x480x16"}),
    [](const testing::TestParamInfo<FailureCase> &i) { return std::string(i.param.name); });

// The releases come before the restore, giving eight steps and six closing entries.
TEST_F(Probe, SuccessReleasesAllFiveThenRestoresTheModeOnce) {
    Create("");
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 1);
    std::vector<std::string> expected = kSteps;
    for (const char *r : {"Release Device3D", "Release ZBuffer", "Release BackBuffer",
                          "Release PrimarySurface", "Release Direct3D2", "RestoreDisplayMode"})
        expected.push_back(r);
    EXPECT_EQ(CallNames(), expected);
    EXPECT_EQ(sim::DisplayMode(kDriver), "1024x768x32");
    EXPECT_TRUE(sim::HoldsExclusiveLevel(kDriver))
        << "the level stays until the object is released";
    ExpectOnlyDirectDrawHeld();
    ReleaseDirectDraw();
}

// The result of the restore does not alter the verdict, but the screen then stays at 640x480x16
// until the object is released.
TEST_F(Probe, FailingRestoreStillCountsAsCapable) {
    Create(R"("RestoreDisplayMode":"DDERR_GENERIC")");
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 1);
    EXPECT_EQ(sim::DisplayMode(kDriver), "640x480x16");
    ExpectOnlyDirectDrawHeld();
    ReleaseDirectDraw();
}

// DD_FALSE is not negative, so a SUCCEEDED() test would accept it; the probe must compare with
// DD_OK. Each round releases the object because Create fills the same slot again.
TEST_F(Probe, NonZeroSuccessCodeIsAFailure) {
    for (const char *step : {"SetDisplayMode", "CreateDevice"}) {
        Create(std::string("\"") + step + "\":\"DD_FALSE\"");
        EXPECT_EQ(ProbeMode3D(640, 480, 16), 0) << step;
        ExpectOnlyDirectDrawHeld();
        ReleaseDirectDraw();
    }
}

// Two probes share one object and one log. The same Z-buffer text is expected after both modes, so
// its depth stays 16 even when the screen is at 32 bits.
TEST_F(Probe, SurfaceDescriptionsAtBothDepths) {
    Create("");
    ASSERT_EQ(ProbeMode3D(640, 480, 16), 1);
    ASSERT_EQ(ProbeMode3D(640, 480, 32), 1);
    std::vector<std::string> surfaces;
    for (const sim::Call &c : sim::CallLog())
        if (c.call == "CreateSurface" || c.call == "SetCooperativeLevel" ||
            c.call == "SetDisplayMode")
            surfaces.push_back(c.call + " " + c.args);
    const std::string primary =
        R"(CreateSurface {"dwBackBufferCount":1,"dwCaps":"0x2218","dwFlags":"0x21","dwSize":108,"outer":"null"})";
    const std::string zbuffer =
        R"(CreateSurface {"dwCaps":"0x24000","dwFlags":"0x47","dwHeight":480,"dwSize":108,"dwWidth":640,"dwZBufferBitDepth":16,"outer":"null"})";
    const std::string level = R"(SetCooperativeLevel {"flags":"0x17","hwnd":"set"})";
    EXPECT_EQ(surfaces, (std::vector<std::string>{
                            level, R"(SetDisplayMode {"bpp":16,"height":480,"width":640})", primary,
                            zbuffer, level, R"(SetDisplayMode {"bpp":32,"height":480,"width":640})",
                            primary, zbuffer}));
    ReleaseDirectDraw();
}

TEST_F(Probe, SecondProbeStartsOverWhateverTheFirstGave) {
    Create(R"("CreateDevice@16":"D3DERR_NOHALDEVICE")");
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 0);
    // The log is not cleared between the probes, so its size here is the index of the second
    // probe's first call.
    const size_t first = sim::CallLog().size();
    EXPECT_EQ(ProbeMode3D(640, 480, 32), 1);
    EXPECT_EQ(sim::CallLog()[first].call, "SetCooperativeLevel");
    EXPECT_EQ(sim::CallLog()[first + 1].call, "QueryInterface");
    ExpectOnlyDirectDrawHeld();
    ReleaseDirectDraw();
}

// Uses no fixture, so no titled window exists. Nothing is scripted to fail either: the single
// logged call shows that the null handle reached SetCooperativeLevel and that the probe stopped
// there.
TEST(ProbeWithoutWindow, NullHandleIsHandedOnUnchecked) {
    FindCooperativeWindow(); // no window bears the title
    EXPECT_EQ(CooperativeWindow, nullptr);
    LoadSim(Fixture(""));
    ASSERT_EQ(DirectDrawCreate(nullptr, &DisplayObjects.DirectDrawObject, nullptr), DD_OK);
    sim::ClearCallLog();
    EXPECT_EQ(ProbeMode3D(640, 480, 16), 0);
    ASSERT_EQ(sim::CallLog().size(), 1u);
    EXPECT_EQ(sim::CallLog()[0].args, R"({"flags":"0x17","hwnd":"null"})");
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    EXPECT_EQ(sim::OutstandingReferences(), 0u);
}

} // namespace
