// The call tracer over the simulated drivers: the probe run on a traced DirectDraw object makes
// exactly the calls it makes on the plain one, with the same results, the traced arguments
// reach the real objects unwrapped, and every reference is given back on every path. The
// simulated drivers' own objects are traced already (their call log is the tracer's), so the
// traced run here is a tracer over a tracer, as in the device report on the simulated backend.
#include "devices/probe.h"
#include "platform/directx/common/tracer.h"

#include "tests/support/sim_support.h"

#include <QWidget>

using testsupport::CallNames;
using testsupport::LoadSim;

namespace {

class Tracer : public testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        window_.setWindowTitle("Korvane Setup program");
        window_.winId();
        FindCooperativeWindow();
        LoadSim(std::string(R"({"displays":[{"description":"Sim 3D","guid":null,"results":{)") +
                GetParam() + "}}]}");
    }
    QWidget window_;
};

TEST_P(Tracer, TheProbeMakesTheSameCallsWithTheSameResults) {
    // As the dialog calls it first: the simulated driver's own log is the reference.
    ASSERT_EQ(DirectDrawCreate(nullptr, &DisplayObjects.DirectDrawObject, nullptr), DD_OK);
    sim::ClearCallLog();
    const int plain = ProbeMode3D(640, 480, 32);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    const std::vector<sim::Call> reference = sim::CallLog();
    ASSERT_EQ(sim::OutstandingReferences(), 0u);

    // The same driver again, its scripted results counted afresh.
    LoadSim(std::string(R"({"displays":[{"description":"Sim 3D","guid":null,"results":{)") +
            GetParam() + "}}]}");
    IDirectDraw *real = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &real, nullptr), DD_OK);
    std::vector<dx::TracedCall> traced;
    DisplayObjects.DirectDrawObject =
        dx::TraceDirectDraw(real, [&](const dx::TracedCall &c) { traced.push_back(c); });
    sim::ClearCallLog();
    EXPECT_EQ(ProbeMode3D(640, 480, 32), plain);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    EXPECT_EQ(sim::OutstandingReferences(), 0u)
        << "the tracer holds nothing after the last release";

    const std::vector<sim::Call> &seen = sim::CallLog();
    ASSERT_EQ(seen.size(), reference.size());
    ASSERT_EQ(traced.size(), reference.size())
        << "one traced call for each call that reached the driver";
    for (size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(seen[i].call, reference[i].call) << i;
        EXPECT_EQ(seen[i].args, reference[i].args)
            << i << ": the real objects get the real arguments";
        EXPECT_EQ(traced[i].method, reference[i].call) << i;
        EXPECT_EQ(traced[i].result, reference[i].result) << i << " " << traced[i].text;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Tracer,
                         testing::Values("", R"("SetDisplayMode":"DDERR_UNSUPPORTEDMODE")",
                                         R"("AddAttachedSurface":"DDERR_GENERIC")",
                                         R"("CreateDevice":"D3DERR_NOHALDEVICE")",
                                         R"("RestoreDisplayMode":"DDERR_GENERIC")"));

TEST(TracerText, NamesEachStepInPlainWords) {
    QWidget window;
    window.setWindowTitle("Korvane Setup program");
    window.winId();
    FindCooperativeWindow();
    LoadSim(R"({"displays":[{"description":"Sim 3D","guid":null}]})");
    IDirectDraw *real = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &real, nullptr), DD_OK);
    std::vector<std::string> texts;
    DisplayObjects.DirectDrawObject =
        dx::TraceDirectDraw(real, [&](const dx::TracedCall &c) { texts.push_back(c.text); });
    ASSERT_EQ(ProbeMode3D(640, 480, 16), 1);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    const std::vector<std::string> expected = {
        "SetCooperativeLevel(window, 0x17)",
        "QueryInterface(IID_IDirect3D2)",
        "SetDisplayMode(640, 480, 16)",
        "CreateSurface(primary flip chain, 1 back buffer, caps 0x2218)",
        "GetAttachedSurface(DDSCAPS_BACKBUFFER)",
        "CreateSurface(16-bit Z-buffer 640x480, video memory)",
        "AddAttachedSurface(Z-buffer to back buffer)",
        "CreateDevice(IID_IDirect3DHALDevice, back buffer)",
        "Release(Device3D)",
        "Release(ZBuffer)",
        "Release(BackBuffer)",
        "Release(PrimarySurface)",
        "Release(Direct3D2)",
        "RestoreDisplayMode()",
        "Release(DirectDraw)",
    };
    EXPECT_EQ(texts, expected);
}

} // namespace
