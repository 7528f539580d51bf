// The dialog's start-up on simulated hardware: device sets and saved settings against the
// entries, selections and enabled states of all five lists; then the two change handlers.
#include "devices/probe.h"
#include "tests/support/sim_support.h"

#include <QComboBox>
#include <QTest>

#include <optional>

using namespace testsupport;

namespace {

using Entries_t = std::vector<std::string>;

// What one list should look like after start-up. An empty list is written with index -1, since
// nothing can be selected in it. `enabled` defaults to true, so the table names it only for a list
// that start-up is expected to disable.
struct ListState {
    Entries_t entries;
    int index;
    bool enabled = true;
};

// One row of the start-up table. `drivers`, `modes` and `devices` are compared with ComboBox1,
// ComboBox4 and ComboBox2, and the two rate fields with ComboBox3. `settings` keeps two cases
// apart: nullopt leaves the folder without a kvn.ini, while an empty string writes a file of zero
// bytes.
struct StartCase {
    const char *name;
    std::string displays; // JSON array
    std::string sound;    // JSON array
    std::optional<std::string> settings;
    ListState drivers, modes, devices;
    int rateIndex;
    bool rateEnabled;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as StartCase. Without it a failing case would be shown as a dump of the
// struct's raw bytes.
void PrintTo(const StartCase &c, std::ostream *os) {
    *os << c.name;
}

// A display driver: primary (no GUID) when n is 0.
std::string D(const std::string &description, int n, const std::string &results = "") {
    // The last group of a GUID needs twelve digits: ten zeros plus 10 + n, so n = 1 ends in 11.
    // The sum has two digits only for n up to 89. The quotes belong to the string, because the
    // primary driver's null must stand in the JSON without them.
    std::string guid =
        n == 0 ? "null" : "\"{6B6F7276-0100-4433-8000-0000000000" + std::to_string(10 + n) + "}\"";
    // `results` holds ready-made JSON members without their braces, and an empty string gives an
    // empty object. The description is pasted in unescaped, so a caller must write quotes and
    // control characters as JSON escapes.
    return R"({"description":")" + description + R"(","guid":)" + guid + R"(,"results":{)" +
           results + "}}";
}
// The sound counterpart of D, without scripted results. Its GUIDs differ from the display ones in
// the second group (0200 against 0100), so the same n can be used in both lists without a clash.
std::string S(const std::string &description, int n) {
    std::string guid =
        n == 0 ? "null" : "\"{6B6F7276-0200-4433-8000-0000000000" + std::to_string(10 + n) + "}\"";
    return R"({"description":")" + description + R"(","guid":)" + guid + "}";
}
// Joins finished JSON values into an array; no items give "[]".
std::string List(std::initializer_list<std::string> items) {
    std::string s = "[";
    // The string starts as "[", of length 1, so the first item gets no comma and each later one
    // does: items a and b become "[a", then "[a,b", then "[a,b]".
    for (const std::string &i : items)
        s += (s.size() > 1 ? "," : "") + i;
    return s + "]";
}

// Scripted failures for D. A bare call name fails at either depth, and a suffix such as @16 or @32
// limits the failure to that colour depth. A suffix such as #2, used in the table, picks out the
// second call instead.
const std::string kNoHal = R"("CreateDevice":"D3DERR_NOHALDEVICE")";
const std::string kNo32 = R"("SetDisplayMode@32":"DDERR_UNSUPPORTEDMODE")";
// The listing pass probes at 16 bits, so a driver with this failure is left out of the list
// although 32 bits would work; the case Only32FailsListing relies on that.
const std::string kNo16 = R"("CreateDevice@16":"D3DERR_NOHALDEVICE")";
// Three drivers, of which two get listed: the primary fails its probe, Banshee manages 16 bits
// only and TNT2 manages both depths. List positions therefore differ from positions in this array:
// Banshee is entry 0 and TNT2 entry 1. The failure strings must be defined above, as globals of
// one source file are initialised in order.
const std::string kDrivers =
    List({D("Primary Display Driver", 0, kNoHal), D("Banshee", 1, kNo32), D("TNT2", 2)});
// The primary sound driver has no GUID and is not listed, so Live is entry 0, Audigy 1 and Vortex
// 2.
const std::string kSound =
    List({S("Primary Sound Driver", 0), S("Live", 1), S("Audigy", 2), S("Vortex", 3)});
// Entry 0 is the 16-bit mode and entry 1 the 32-bit one, which is how the mode indexes in the
// table are to be read.
const Entries_t kBoth = {"640x480x16", "640x480x32"};
// "Kein sound" is appended after the devices, here as entry 3.
const Entries_t kSoundList = {"Live", "Audigy", "Vortex", "Kein sound"};
// The state start-up falls back to when the saved sound name matches no device exactly; a
// difference in case or a trailing blank is enough to miss.
const ListState kFirstSound{kSoundList, 0};

// The rate is given in hertz, as text: 44100 selects entry 0, 22050 entry 1 and 11025 entry 2. A
// rate outside these, such as 48000, ends at entry 0.
std::string Saved(const std::string &display, const std::string &mode, const std::string &sound,
                  const std::string &rate) {
    return SettingsFileFor(display, mode, sound, rate);
}

class StartUp : public InFolder, public testing::WithParamInterface<StartCase> {};

// Hardware and settings file must both be in place before CreateDialog, because the dialog probes
// the one and reads the other while it starts.
TEST_P(StartUp, ListsAfterStartUp) {
    const StartCase &c = GetParam();
    LoadSim(R"({"displays":)" + c.displays + R"(,"sound":)" + c.sound + "}");
    if (c.settings)
        WriteFile("kvn.ini", *c.settings);
    CreateDialog();

    // The text passed as `what` tells the three lists apart in a failure message, since they share
    // these lines.
    auto expect = [](TComboBox *box, const ListState &s, const char *what) {
        EXPECT_EQ(Entries(box), s.entries) << what;
        EXPECT_EQ(box->ItemIndex(), s.index) << what;
        EXPECT_EQ(box->Enabled(), s.enabled) << what;
    };
    expect(Form1->ComboBox1, c.drivers, "display drivers");
    // The mode list stays enabled even when it is empty; with no capable driver only the driver
    // list is disabled.
    expect(Form1->ComboBox4, c.modes, "video modes");
    expect(Form1->ComboBox2, c.devices, "sound devices");
    // The rate is restored independently of the sound device: with only the primary sound driver
    // present, a saved 11025 still selects entry 2 although the list is disabled.
    EXPECT_EQ(Form1->ComboBox3->ItemIndex(), c.rateIndex);
    EXPECT_EQ(Form1->ComboBox3->Enabled(), c.rateEnabled);
    EXPECT_EQ(Entries(Form1->ComboBox3),
              (Entries_t{"Hoch     (44 kHz)", "Mittel     (22 kHz)", "Niedrig  (11 kHz)"}));
    // The video sequence choice is not among the values read back into TSavedSettings, so this
    // list starts at entry 0 whatever the file says.
    EXPECT_EQ(Form1->ComboBox5->ItemIndex(), 0);
    EXPECT_EQ(Entries(Form1->ComboBox5),
              (Entries_t{"Hoch     (640 x 400)", "Niedrig   (320 x 200)"}));
    EXPECT_EQ(sim::OutstandingReferences(), 0u) << "nothing is held once start-up is over";
}

// Each row varies one thing against "Typical". In "Only32PassesInModePass" the first CreateDevice
// is the listing probe and passes, the second is the 16-bit try and fails, and the third passes,
// leaving 640x480x32 as entry 0. "SavedHeightIgnored" still selects 32 bits because only width and
// depth are compared, while a saved width of 800 matches nothing and gives entry 0. Where names
// repeat, the last match is selected.
INSTANTIATE_TEST_SUITE_P(
    Table, StartUp,
    testing::Values(
        StartCase{"Typical",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x32", "Audigy", "22050"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 1},
                  {kSoundList, 1},
                  1,
                  true},
        StartCase{"NoSettingsFile",
                  kDrivers,
                  kSound,
                  std::nullopt,
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"EmptySettingsFile",
                  kDrivers,
                  kSound,
                  std::string(),
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"SavedDriverMissing",
                  kDrivers,
                  kSound,
                  Saved("Voodoo", "640x480x32", "Live", "44100"),
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"SavedDriverFailsProbe",
                  kDrivers,
                  kSound,
                  Saved("Primary Display Driver", "640x480x16", "Live", "11025"),
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  kFirstSound,
                  2,
                  true},
        StartCase{"Saved16",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "Live", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"SavedHeightIgnored",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x999x32", "Live", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 1},
                  kFirstSound,
                  0,
                  true},
        StartCase{"SavedWidthOther",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "800x600x32", "Live", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"Saved32Only16Passes",
                  kDrivers,
                  kSound,
                  Saved("Banshee", "640x480x32", "Live", "44100"),
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  kFirstSound,
                  0,
                  true},
        // A line break in a device's name would split its line of kvn.ini: every
        // control character is listed, saved and read back as a blank.
        StartCase{"ControlCharactersInASoundName",
                  kDrivers,
                  List({S("Primary Sound Driver", 0), S("Live", 1),
                        S(R"(Out = x\r\nVideo mode = 1x1x1\t\u001b\u007f\u0001)", 2)}),
                  Saved("TNT2", "640x480x32", "Out = x  Video mode = 1x1x1    ", "22050"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 1},
                  {{"Live", "Out = x  Video mode = 1x1x1    ", "Kein sound"}, 1},
                  1,
                  true},
        StartCase{"Only32FailsListing",
                  List({D("Primary", 0, kNo16)}),
                  kSound,
                  std::nullopt,
                  {{}, -1, false},
                  {{}, -1},
                  kFirstSound,
                  0,
                  true},
        StartCase{"Only32PassesInModePass",
                  List({D("G400", 0, R"("CreateDevice#2":"DDERR_GENERIC")")}),
                  kSound,
                  Saved("G400", "640x480x16", "Live", "44100"),
                  {{"G400"}, 0},
                  {{"640x480x32"}, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"DuplicateDriversLastWins",
                  List({D("Same", 0), D("Same", 1, kNo32)}),
                  kSound,
                  Saved("Same", "640x480x32", "Live", "44100"),
                  {{"Same", "Same"}, 1},
                  {{"640x480x16"}, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"NoCapableDriver",
                  List({D("A", 0, kNoHal), D("B", 1, kNoHal)}),
                  kSound,
                  std::nullopt,
                  {{}, -1, false},
                  {{}, -1},
                  kFirstSound,
                  0,
                  true},
        StartCase{"NoDisplayDriverAtAll",
                  "[]",
                  kSound,
                  std::nullopt,
                  {{}, -1, false},
                  {{}, -1},
                  kFirstSound,
                  0,
                  true},
        StartCase{"CreateFailsInListing",
                  List({D("A", 0, R"("DirectDrawCreate#1":"DDERR_GENERIC")"), D("B", 1)}),
                  kSound,
                  std::nullopt,
                  {{"B"}, 0},
                  {kBoth, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"CreateFailsInModePass",
                  List({D("A", 0, R"("DirectDrawCreate#2":"DDERR_GENERIC")")}),
                  kSound,
                  std::nullopt,
                  {{"A"}, 0},
                  {{}, -1},
                  kFirstSound,
                  0,
                  true},
        StartCase{"SavedSoundThird",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "Vortex", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  {kSoundList, 2},
                  0,
                  true},
        StartCase{"SavedNoSound",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "No sound", "22050"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  1,
                  true},
        StartCase{"SavedKeinSoundHandEdited",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "Kein sound", "22050"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  1,
                  true},
        StartCase{"SoundCaseDiffers",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "audigy", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"SoundTrailingBlank",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "Audigy ", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  0,
                  true},
        StartCase{"DuplicateSoundLaterWins",
                  kDrivers,
                  List({S("P", 0), S("Dup", 1), S("X", 2), S("Dup", 3)}),
                  Saved("TNT2", "640x480x16", "Dup", "44100"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  {{"Dup", "X", "Dup", "Kein sound"}, 2},
                  0,
                  true},
        StartCase{"OnlyPrimarySound",
                  kDrivers,
                  List({S("Primary Sound Driver", 0)}),
                  Saved("TNT2", "640x480x16", "Live", "11025"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  {{"Kein sound"}, 0, false},
                  2,
                  false},
        StartCase{"NoSoundAtAll",
                  kDrivers,
                  "[]",
                  std::nullopt,
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  {{"Kein sound"}, 0, false},
                  0,
                  false},
        StartCase{"DeviceNamedKeinSound",
                  kDrivers,
                  List({S("P", 0), S("Kein sound", 1), S("Live", 2)}),
                  std::nullopt,
                  {{"Banshee", "TNT2"}, 0},
                  {{"640x480x16"}, 0},
                  {{"Kein sound", "Live", "Kein sound"}, 0},
                  0,
                  false},
        StartCase{"UnknownRate",
                  kDrivers,
                  kSound,
                  Saved("TNT2", "640x480x16", "Live", "48000"),
                  {{"Banshee", "TNT2"}, 1},
                  {kBoth, 0},
                  kFirstSound,
                  0,
                  true}),
    [](const testing::TestParamInfo<StartCase> &i) { return std::string(i.param.name); });

// Tests of what happens after start-up, on the fixed hardware of kDrivers and kSound; only the
// saved settings differ between them.
class Handlers : public InFolder {
  protected:
    void Start(const std::string &settings) {
        LoadSim(R"({"displays":)" + kDrivers + R"(,"sound":)" + kSound + "}");
        WriteFile("kvn.ini", settings);
        CreateDialog();
    }
    // Picks an entry the way a player does: the keyboard on the closed list.
    static void PickNext(TComboBox *box) { QTest::keyClick(vcl::Widget(box), Qt::Key_Down); }
    // Moves one entry up, so a test must start below entry 0 for the selection to change.
    static void PickPrevious(TComboBox *box) { QTest::keyClick(vcl::Widget(box), Qt::Key_Up); }
};

// A probe calls SetCooperativeLevel once, before the steps that the scripted failures hit, so
// counting this call counts failed probes as well.
bool IsProbeStart(const sim::Call &c) {
    return c.call == "SetCooperativeLevel";
}

TEST_F(Handlers, StartUpProbesEachDriverOnceAndTheSelectedTwiceMore) {
    Start(Saved("TNT2", "640x480x32", "Audigy", "22050"));
    // Listing pass: one probe per driver; mode pass: 16 and 32 bits for the selected driver only.
    EXPECT_EQ(CountCalls("SetCooperativeLevel", "Primary Display Driver"), 1);
    EXPECT_EQ(CountCalls("SetCooperativeLevel", "Banshee"), 1);
    // One probe from the listing pass, then one each for 16 and 32 bits from the mode pass.
    EXPECT_EQ(CountCalls("SetCooperativeLevel", "TNT2"), 3);
    // The display drivers are enumerated once for each of the two passes.
    EXPECT_EQ(CountCalls("DirectDrawEnumerateA"), 2);
    EXPECT_EQ(CountCalls("DirectSoundEnumerateA"), 1);
    // The total is 1 + 1 + 3. A run of the driver list's change handler would repeat the mode pass
    // and add two more probes.
    EXPECT_EQ(CallNames(IsProbeStart).size(), 5u) << "no change handler ran during start-up";
    // The probes used the dialog's own window, which existed, hidden and titled, before start-up.
    EXPECT_NE(CooperativeWindow, nullptr);
    // winId() returns an integer, so it is widened to pointer size before it is turned into a
    // handle for the comparison.
    EXPECT_EQ(CooperativeWindow,
              reinterpret_cast<HWND>(static_cast<uintptr_t>(vcl::Widget(Form1)->winId())));
}

TEST_F(Handlers, PickingADriverRebuildsModesFromEntryZeroWithoutTheSavedMode) {
    Start(Saved("TNT2", "640x480x32", "Audigy", "22050"));
    // The saved 32-bit mode must be selected first; otherwise entry 0 further down would not show
    // that it was dropped.
    ASSERT_EQ(Form1->ComboBox4->ItemIndex(), 1);
    // Start-up has already probed both drivers, so the log is emptied to count only what the picks
    // cause.
    sim::ClearCallLog();

    PickPrevious(Form1->ComboBox1); // Banshee: 16 bits only
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Entries(Form1->ComboBox4), (Entries_t{"640x480x16"}));
    // Both depths are tried, and the 32-bit probe counts although it fails. TNT2 is not touched,
    // so a pick repeats the mode pass alone and not the listing.
    EXPECT_EQ(CountCalls("SetCooperativeLevel", "Banshee"), 2);
    EXPECT_EQ(CountCalls("SetCooperativeLevel", "TNT2"), 0);

    PickNext(Form1->ComboBox1); // back to the saved driver: the saved mode is not restored
    EXPECT_EQ(Entries(Form1->ComboBox4), kBoth);
    // At start-up the same driver and file gave entry 1; the saved mode is applied then and not on
    // a later pick.
    EXPECT_EQ(Form1->ComboBox4->ItemIndex(), 0);
    EXPECT_EQ(sim::OutstandingReferences(), 0u);
}

TEST_F(Handlers, PickingKeinSoundDisablesTheRateAndKeepsIt) {
    Start(Saved("TNT2", "640x480x32", "Vortex", "11025"));
    // Vortex is the last device, so a single step down reaches "Kein sound".
    ASSERT_EQ(Form1->ComboBox2->ItemIndex(), 2);
    PickNext(Form1->ComboBox2);
    EXPECT_EQ(Form1->ComboBox2->Items().Strings(Form1->ComboBox2->ItemIndex()), "Kein sound");
    // ChosenSettingsText takes a disabled rate list to mean that sound is off and then writes "No
    // sound", so this state decides what is saved.
    EXPECT_FALSE(Form1->ComboBox3->Enabled());
    EXPECT_EQ(Form1->ComboBox3->ItemIndex(), 2);
    PickPrevious(Form1->ComboBox2);
    EXPECT_TRUE(Form1->ComboBox3->Enabled());
    // The 11025 entry survives the round trip through "Kein sound", so the player need not choose
    // the rate again.
    EXPECT_EQ(Form1->ComboBox3->ItemIndex(), 2);
}

TEST_F(Handlers, OtherListsRunNoCode) {
    Start(Saved("TNT2", "640x480x32", "Audigy", "22050"));
    // Without this the probes made at start-up would still be in the log and the check for an
    // empty one would fail.
    sim::ClearCallLog();
    // The saved settings start this list at entry 1, which leaves room for a step up; the other
    // two lists start at entries 1 and 0 and can step down.
    PickPrevious(Form1->ComboBox4);
    PickNext(Form1->ComboBox3);
    PickNext(Form1->ComboBox5);
    EXPECT_TRUE(sim::CallLog().empty());
    // Shows that the key presses really changed the selections; had they been ignored, the empty
    // call log would prove nothing.
    EXPECT_EQ(Form1->ComboBox4->ItemIndex(), 0);
    EXPECT_EQ(Form1->ComboBox5->ItemIndex(), 1);
}

} // namespace
