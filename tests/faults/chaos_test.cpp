// DirectX chaos: every call of many simulated drivers gets seeded random results; the start-up
// and driver changes must leak nothing, restore every mode, and list exactly what the probes found.
//
// Each seed runs in a child forked from this Qt-free process, so it starts from the
// program-start values of the module-level state. Replay one seed: KVN_CHAOS_SEED=n chaos_test.
#include "app/setupform.h"
#include "devices/probe.h"
#include "platform/directx/sim/simulation.h"
#include "settings/settings.h"
#include "tests/support/files.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a seed into a random but repeatable set of drivers, settings and player picks, runs the
// real form on it, and judges the outcome from the simulation's call log. MakeScenario builds the
// input, Run drives the form and gathers violations, RunSeed wraps that in a temporary directory,
// and Passes does it in a forked child. An observer splits the log into one range for each driver
// callback; the checks rebuild from those ranges what the two lists should hold. The observer must
// therefore be in place before start-up.
constexpr int kShards = 4;
// Four shards of 75 cover seeds 0 to 299 by default; shard 2 takes 150 to 224.
constexpr int kSeedsPerShard = 75;

// Each key draws from the generator in turn, so adding or moving one changes the scenario that
// existing seeds produce.
const char *const kCallKeys[] = {
    "DirectDrawCreate",       "SetCooperativeLevel", "QueryInterface",         "SetDisplayMode",
    "CreateSurface(primary)", "GetAttachedSurface",  "CreateSurface(zbuffer)", "AddAttachedSurface",
    "CreateDevice",           "RestoreDisplayMode"};
// The count must agree with the pick(9) that indexes this table.
const char *const kFailures[] = {
    "E_NOINTERFACE",         "DDERR_GENERIC",          "DDERR_INVALIDPARAMS",
    "DDERR_UNSUPPORTED",     "DDERR_OUTOFVIDEOMEMORY", "DDERR_NOEXCLUSIVEMODE",
    "DDERR_UNSUPPORTEDMODE", "DDERR_INVALIDOBJECT",    "D3DERR_NOHALDEVICE"};

// The probe's calls, in order, up to its success.
const std::vector<std::string> kProbeSteps = {
    "SetCooperativeLevel", "QueryInterface",     "SetDisplayMode",
    "CreateSurface",       "GetAttachedSurface", "CreateSurface",
    "AddAttachedSurface",  "CreateDevice",       "RestoreDisplayMode"};

struct Scenario {
    std::string fixture;
    // Parallel lists: entry i of both belongs to display i of the fixture.
    std::vector<std::string> descriptions, desktops;
    std::string settings;   // empty: no kvn.ini
    std::vector<int> picks; // ComboBox1 indexes the player picks after start-up
};

// All randomness comes from one generator used in a fixed order, which lets Replay rebuild the
// scenario from the seed alone. An added or reordered draw shifts the ones after it.
Scenario MakeScenario(uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(rng) < p; };
    // Gives 0 to n - 1; n must be above zero because of the modulo.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };

    Scenario s;
    // One to eight drivers, so pick(count) further down never divides by zero.
    const int count = 1 + pick(8);
    std::ostringstream json;
    json << R"({"sound":[{"description":"Primary Sound Driver","guid":null}],"displays":[)";
    for (int i = 0; i < count; ++i) {
        s.descriptions.push_back("Chaos Driver " + std::to_string(i));
        s.desktops.push_back(chance(0.5) ? "1024x768x32" : "800x600x16");
        char guid[64];
        // The quotes are part of the text because the first driver gets a bare null instead.
        // Driver 1 ends in 000000000002, so the GUIDs differ.
        std::snprintf(guid, sizeof guid, "\"{6B6F7276-0100-4433-8000-%012X}\"", i + 1);
        json << (i ? "," : "") << R"({"description":")" << s.descriptions.back() << R"(","guid":)"
             << (i == 0 ? "null" : guid) << R"(,"desktop":")" << s.desktops.back()
             << R"(","results":{)";
        bool first = true;
        for (const char *key : kCallKeys) {
            // About two thirds of the calls get no scripted result; the others get one or two
            // entries.
            for (int forms = chance(0.35) ? 1 + pick(2) : 0; forms > 0; --forms) {
                std::string name = key;
                // Four in ten keep the plain name, three in ten gain a depth as in
                // CreateDevice@16, and three in ten gain a number as in QueryInterface#2.
                const int form = pick(10);
                if (form >= 4 && form < 7)
                    name += chance(0.5) ? "@16" : "@32";
                else if (form >= 7)
                    name.append("#").append(std::to_string(1 + pick(3)));
                // Of twenty values, five give DD_OK, four DD_FALSE and eleven a failure code.
                // DD_FALSE is there because it is a success code that the probe must still refuse.
                const int what = pick(20);
                const std::string result = what < 5   ? "DD_OK"
                                           : what < 9 ? "DD_FALSE"
                                                      : kFailures[pick(9)];
                json << (first ? "" : ",") << '"' << name << "\":\"" << result << '"';
                first = false;
            }
        }
        json << "}}";
    }
    json << "]}";
    s.fixture = json.str();

    // One saved name in five is "Not Here", which matches no driver and so exercises the fallback
    // to the first list entry.
    if (chance(0.6)) {
        const std::string saved =
            chance(0.8) ? s.descriptions[static_cast<size_t>(pick(count))] : "Not Here";
        s.settings = SettingsText(saved, chance(0.5) ? "640x480x16" : "640x480x32",
                                  "Primary Sound Driver", 0, 0);
    }
    // Zero to three picks, drawn over all the drivers; Go reduces them to the length of the list.
    for (int k = pick(4); k > 0; --k)
        s.picks.push_back(pick(count));
    return s;
}

// What the log shows of one callback: its driver, pass, and range of calls.
struct Callback {
    std::string driver;
    int pass; // 1: the driver pass, 2: the start-up mode pass, 3 and on: driver changes
    // A half-open range of indexes into sim::CallLog(); equal values mean that the callback made
    // no calls.
    size_t begin, end;
};

// Drives one scenario and collects violations instead of stopping at the first. It relies on the
// module-level state having its program-start values, so a process can run one scenario only.
class Run {
  public:
    explicit Run(Scenario s) : s_(std::move(s)) {}

    // Runs start-up and the picks; returns the violations found.
    std::vector<std::string> Go() {
        std::string error;
        if (!sim::LoadFixture(s_.fixture, &error))
            return {"fixture: " + error};
        if (!s_.settings.empty())
            testsupport::WriteFile(SettingsFileName, s_.settings);

        // Set before start-up so that passes 1 and 2 are recorded; the later checks look callbacks
        // up by pass number.
        sim::SetEnumerationObserver([this](const std::string &driver) { AfterCallback(driver); });
        Application->Initialize();
        Application->CreateForm(Form1);
        CheckModeList(2, true);
        CheckDriverList();

        for (int index : s_.picks) {
            // An empty list leaves nothing to pick and would make the modulo below divide by zero.
            if (Form1->ComboBox1->Items().Count() == 0)
                break;
            // The list holds just the capable drivers, so the index is wrapped: pick 6 with four
            // entries selects entry 2.
            Form1->ComboBox1->SetItemIndex(index % Form1->ComboBox1->Items().Count());
            Form1->ComboBox1Change(Form1->ComboBox1); // what a pick in the list runs
            // passes_ now numbers the pass that this change has just run. The saved mode is not
            // considered after start-up, hence false.
            CheckModeList(passes_, false);
        }
        // The observer captures this object, so it is removed before the object goes away.
        sim::SetEnumerationObserver({});
        if (sim::OutstandingReferences() != 0)
            Fail("references left at the end: " + std::to_string(sim::OutstandingReferences()));
        return violations_;
    }

  private:
    void Fail(const std::string &what) { violations_.push_back(what); }

    void AfterCallback(const std::string &driver) {
        // A pass starts with its DirectDrawEnumerateA entry in the log.
        const auto &log = sim::CallLog();
        // Calls since the previous callback belong to this one. If that callback ended at 12 and
        // entry 12 is a new enumeration, the pass number rises and this range begins at 13.
        size_t begin = callbacks_.empty() ? 0 : callbacks_.back().end;
        for (size_t i = begin; i < log.size(); ++i)
            if (log[i].call == "DirectDrawEnumerateA") {
                ++passes_;
                begin = i + 1;
            }
        callbacks_.push_back({driver, passes_, begin, log.size()});

        const std::string where =
            "after the pass " + std::to_string(passes_) + " callback of " + driver + ": ";
        const TDisplayObjects &d = DisplayObjects;
        // Even the DirectDraw slot must be empty here, since a callback gives back the object it
        // created.
        if (d.DirectDrawObject || d.Direct3DObject || d.PrimarySurface || d.BackBuffer ||
            d.ZBufferSurface || d.Device3D)
            Fail(where + "a DirectX slot is not null");
        for (const sim::LiveObject &o : sim::LiveObjects())
            Fail(where + o.kind + " of " + o.driver + " still holds " + std::to_string(o.refs) +
                 " references");
        // Looks at each driver and not just the one called back, to catch a mode or level left on
        // another screen.
        for (size_t i = 0; i < s_.descriptions.size(); ++i) {
            if (sim::DisplayMode(s_.descriptions[i]) != s_.desktops[i])
                Fail(where + "the screen of " + s_.descriptions[i] + " is at " +
                     sim::DisplayMode(s_.descriptions[i]));
            if (sim::HoldsExclusiveLevel(s_.descriptions[i]))
                Fail(where + s_.descriptions[i] + " is still held at the exclusive level");
        }
        CheckProbeCalls(callbacks_.back());
    }

    // The outcomes of the probes of one callback, from the log: a probe succeeded when it
    // reached RestoreDisplayMode. Also checks that each probe ran its steps in order and
    // stopped at its first failing call.
    std::vector<bool> Probes(const Callback &c) {
        // Points into the log, so the entries are used up before anything can add to it.
        std::vector<std::vector<const sim::Call *>> probes;
        const auto &log = sim::CallLog();
        for (size_t i = c.begin; i < c.end; ++i) {
            const sim::Call &call = log[i];
            // Creating and releasing objects goes on around and between the probe's steps, so
            // these calls are left out of the comparison.
            if (call.call == "Release" || call.call == "AddRef" || call.call == "DirectDrawCreate")
                continue;
            // This is the first step of a probe, so each occurrence opens a new one.
            if (call.call == "SetCooperativeLevel")
                probes.emplace_back();
            if (probes.empty()) {
                Fail(c.driver + ": " + call.call + " outside a probe");
                continue;
            }
            probes.back().push_back(&call);
        }
        std::vector<bool> outcomes;
        for (const auto &steps : probes) {
            bool stopped = false;
            for (size_t k = 0; k < steps.size(); ++k) {
                // The length test comes first to protect the index into kProbeSteps. A call after
                // a failed one is a violation as well, and the first violation ends the check of
                // that probe.
                if (k >= kProbeSteps.size() || steps[k]->call != kProbeSteps[k] || stopped) {
                    Fail(c.driver + ": probe step " + std::to_string(k + 1) + " is " +
                         steps[k]->call);
                    break;
                }
                // DD_FALSE stops a probe like an error does. A failing restore is exempt because
                // the mode has already proved capable by then.
                stopped = steps[k]->result != DD_OK && steps[k]->call != "RestoreDisplayMode";
            }
            // Nine steps mean success; a probe whose CreateDevice fails has eight.
            outcomes.push_back(steps.size() == kProbeSteps.size());
        }
        return outcomes;
    }

    void CheckProbeCalls(const Callback &c) {
        const std::vector<bool> probes = Probes(c);
        const bool created = CreatedObject(c);
        // The driver pass probes 16 bits alone, while a mode pass probes 16 and then 32. Without
        // an object there is nothing to probe.
        const size_t expected = !created ? 0 : c.pass == 1 ? 1 : 2;
        if (probes.size() != expected)
            Fail(c.driver + ": " + std::to_string(probes.size()) + " probes in a pass " +
                 std::to_string(c.pass) + " callback, expected " + std::to_string(expected));
    }

    // A created DirectDraw object shows in the log by its release; one that is never released
    // is reported as a leak.
    static bool CreatedObject(const Callback &c) {
        for (size_t i = c.begin; i < c.end; ++i) {
            const sim::Call &call = sim::CallLog()[i];
            // The quotes are searched for too, so that the kind must match in full.
            if (call.call == "Release" && call.args.find("\"DirectDraw\"") != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<Callback> Pass(int pass) const {
        std::vector<Callback> out;
        for (const Callback &c : callbacks_)
            if (c.pass == pass)
                out.push_back(c);
        return out;
    }

    void CheckDriverList() {
        std::vector<std::string> expected;
        for (const Callback &c : Pass(1)) {
            const std::vector<bool> p = Probes(c);
            // The driver pass makes one probe, so p[0] is its verdict; p is empty when no object
            // could be created.
            if (!p.empty() && p[0])
                expected.push_back(c.driver);
        }
        std::vector<std::string> listed;
        for (int i = 0; i < Form1->ComboBox1->Items().Count(); ++i)
            listed.push_back(Form1->ComboBox1->Items().Strings(i));
        if (listed != expected)
            Fail("ComboBox1 holds " + Join(listed) + ", the 16-bit probes passed " +
                 Join(expected));

        // Nothing is selected in an empty list; otherwise the saved driver is, or the first entry
        // if that driver is not listed. With drivers 0, 2 and 5 listed and driver 2 saved, the
        // index is 1.
        int selected = expected.empty() ? -1 : 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i] == SavedSettings.DisplayDriverName)
                selected = static_cast<int>(i);
        if (Form1->ComboBox1->ItemIndex() != selected)
            Fail("ComboBox1 selects " + std::to_string(Form1->ComboBox1->ItemIndex()) +
                 ", expected " + std::to_string(selected));
    }

    void CheckModeList(int pass, bool startUp) {
        const std::string chosen = Form1->ComboBox1->Items().Strings(Form1->ComboBox1->ItemIndex());
        std::vector<std::string> expected;
        for (const Callback &c : Pass(pass)) {
            const std::vector<bool> p = Probes(c);
            if (c.driver != chosen) {
                // A mode pass calls back for other drivers too, but must not touch them.
                if (c.end != c.begin)
                    Fail("pass " + std::to_string(pass) + ": calls for " + c.driver +
                         ", which is not selected");
                continue;
            }
            expected.clear();
            // Guards both indexes; a driver whose object could not be created has no probes and
            // leaves the mode list empty.
            if (p.size() == 2) {
                if (p[0])
                    expected.push_back("640x480x16");
                if (p[1])
                    expected.push_back("640x480x32");
            }
        }
        std::vector<std::string> listed;
        for (int i = 0; i < Form1->ComboBox4->Items().Count(); ++i)
            listed.push_back(Form1->ComboBox4->Items().Strings(i));
        if (listed != expected)
            Fail("pass " + std::to_string(pass) + ": ComboBox4 holds " + Join(listed) +
                 ", the probes passed " + Join(expected));

        int selected = expected.empty() ? -1 : 0;
        const TSavedSettings &saved = SavedSettings;
        // The saved mode counts only at start-up and only for the driver it was saved with. With
        // both modes listed and a saved depth of 32 the index is 1; otherwise the first mode is
        // selected.
        if (startUp && saved.DisplayDriverName == chosen && saved.ModeWidth == 640)
            for (size_t i = 0; i < expected.size(); ++i)
                if (expected[i] == "640x480x" + std::to_string(saved.ModeDepth))
                    selected = static_cast<int>(i);
        if (Form1->ComboBox4->ItemIndex() != selected)
            Fail("pass " + std::to_string(pass) + ": ComboBox4 selects " +
                 std::to_string(Form1->ComboBox4->ItemIndex()) + ", expected " +
                 std::to_string(selected));
    }

    static std::string Join(const std::vector<std::string> &v) {
        std::string out = "[";
        for (const std::string &s : v)
            out += (out.size() > 1 ? ", " : "") + s;
        return out + "]";
    }

    Scenario s_;
    std::vector<Callback> callbacks_;
    int passes_ = 0;
    std::vector<std::string> violations_;
};

// Builds the scenario anew from the seed, so the parent can describe it even when the child died
// without a report.
std::string Replay(uint64_t seed) {
    const Scenario s = MakeScenario(seed);
    return "seed " + std::to_string(seed) + " (replay: KVN_CHAOS_SEED=" + std::to_string(seed) +
           ")\n  fixture: " + s.fixture +
           "\n  kvn.ini: " + (s.settings.empty() ? "none" : "names a driver");
}

// The child's side: 0 when the seed passed; the violations go to stderr.
int RunSeed(uint64_t seed) {
    // A writable array, because mkdtemp fills in the X characters in place.
    char dir[] = "/tmp/kvn-chaos-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 2;
    // Both variables must be set before QApplication is constructed, as Qt chooses its platform
    // there.
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "chaos_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::vector<std::string> violations = Run(MakeScenario(seed)).Go();
    const std::string clean = std::string("rm -rf '") + dir + "'";
    // The directory is removed before the verdict is looked at, so failing seeds clean up too.
    // Status 2 marks trouble with the directory and 1 marks violations; Passes counts both as
    // failures.
    if (std::system(clean.c_str()) != 0)
        return 2;
    if (violations.empty())
        return 0;
    std::string report = Replay(seed);
    for (size_t i = 0; i < violations.size() && i < 20; ++i)
        report += "\n  " + violations[i];
    if (violations.size() > 20)
        report += "\n  and " + std::to_string(violations.size() - 20) + " more";
    std::fprintf(stderr, "%s\n", report.c_str());
    return 1;
}

// Runs one seed in a child process; true when it passed.
bool Passes(uint64_t seed) {
    // Empties the stdio buffers first, so that the child does not inherit pending output and write
    // it a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(RunSeed(seed));
    int status = 0;
    waitpid(child, &status, 0);
    // A crashed child could not print its own report, so the parent does it here.
    if (WIFSIGNALED(status))
        std::fprintf(stderr, "%s\n  killed by signal %d\n", Replay(seed).c_str(), WTERMSIG(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint64_t FirstSeed() {
    static const uint64_t first = []() -> uint64_t {
        if (const char *e = std::getenv("KVN_CHAOS_FIRST"))
            return std::strtoull(e, nullptr, 10);
        return 0; // fixed, so that every run checks the same seeds; KVN_CHAOS_FIRST explores others
    }();
    return first;
}

class Chaos : public testing::TestWithParam<int> {};

TEST_P(Chaos, NothingLeaksAndTheListsShowWhatTheProbesFound) {
    // The variable reaches every shard, so shard 0 replays the seed and the others skip.
    if (const char *one = std::getenv("KVN_CHAOS_SEED")) {
        if (GetParam() != 0)
            GTEST_SKIP() << "replaying one seed";
        const uint64_t seed = std::strtoull(one, nullptr, 10);
        EXPECT_TRUE(Passes(seed)) << "seed " << seed;
        return;
    }
    const uint64_t first = FirstSeed() + static_cast<uint64_t>(GetParam()) * kSeedsPerShard;
    // Failing seeds are gathered rather than asserted one by one, so one bad seed does not hide
    // the rest of the shard.
    std::vector<uint64_t> failed;
    for (uint64_t seed = first; seed < first + kSeedsPerShard; ++seed)
        if (!Passes(seed))
            failed.push_back(seed);
    std::string seeds;
    for (uint64_t s : failed)
        seeds.append(" ").append(std::to_string(s));
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << kSeedsPerShard
                                << " seeds failed:" << seeds;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Chaos, testing::Range(0, kShards));

} // namespace
