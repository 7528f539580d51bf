// Fixtures of the simulated hardware: bad ones refused with one line naming the problem, in
// process and by setup-simulated (status 2, promptly, even for a FIFO or a device); the
// shipped and documented ones still load and mean what they say.
#include "platform/directx/dsound.h"
#include "platform/directx/sim/simulation.h"
#include "tests/support/files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// 1 << 20 is 1048576, the same number that the OverSize case expects in the message.
constexpr size_t kMiB = 1 << 20;

// One display driver with these results.
std::string Scripted(const std::string &results) {
    // The argument goes in as it stands between the braces of "results", so it must be whole JSON
    // members with their quotes: "CreateDevice":1.5 gives "results":{"CreateDevice":1.5}. A slip
    // in it would make the entire fixture invalid JSON and the case would meet the wrong error.
    return R"({"displays":[{"description":"A","guid":null,"results":{)" + results + "}}]}";
}

struct BadFixture {
    // Also the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    std::string text;      // the file's text, unless `file` says what the file is
    std::string expected;  // the error must hold this
    std::string file = {}; // "fifo", "folder", "sparse", "missing", or a path such as /dev/zero
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadFixture. Without it a failure would show the parameter as raw bytes.
void PrintTo(const BadFixture &c, std::ostream *out) {
    *out << c.name;
}

// The fixture's path in `dir`, made as the case asks.
std::string MakeFixture(const BadFixture &c, const QTemporaryDir &dir) {
    const std::string path = dir.filePath("fixture.json").toStdString();
    if (c.file == "fifo")
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    else if (c.file == "folder")
        std::filesystem::create_directory(path);
    else if (c.file == "sparse") {
        // resize_file needs a file that exists, so a small one is written first.
        WriteFile(path, "{}");
        // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit
        // int holds.
        std::filesystem::resize_file(path, std::uintmax_t{2} << 30); // 2 GiB, nothing on disk
    } else if (c.file.starts_with("/"))
        return c.file;
    else if (c.file != "missing")
        WriteFile(path, c.text);
    // "missing" gets here with nothing created: the path is good but no file is there.
    return path;
}

class Refused : public testing::TestWithParam<BadFixture> {};

TEST_P(Refused, OneLineNamingTheProblemAndStatus2) {
    const BadFixture &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = MakeFixture(c, dir);

    // The program first: it must end by itself, so a reader that blocks or reads without end
    // shows here as a failure rather than hanging the test.
    QProcess program;
    program.start(KVN_SETUP_SIMULATED, {"--devices", QString::fromStdString(path)});
    ASSERT_TRUE(program.waitForStarted());
    if (!program.waitForFinished(10000)) {
        program.kill();
        // Reaps the killed process before its QProcess is destroyed. FAIL then returns from the
        // test, so the in-process load below, which could block in the same way, is not tried.
        program.waitForFinished();
        FAIL() << "setup-simulated still running after 10 s on " << c.name;
    }
    const std::string stderrText = program.readAllStandardError().toStdString();
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2) << stderrText;

    std::string error;
    EXPECT_FALSE(sim::LoadFixtureFile(path, &error));
    // The KeyWithNewline case puts this to the test: its key holds a real newline, which the
    // message must show as a backslash and an n.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // rfind from position 0 can match at index 0 alone, so this asks whether the error starts with
    // the path. For DevZero that is "/dev/zero: ", since MakeFixture returns the device itself.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << "names the file: " << error;
    // Compares the program's whole error output with the in-process error, so the two must agree
    // word for word and any extra line, such as a library's warning, fails the case.
    EXPECT_EQ(stderrText, "setup-simulated: " + error + "\n");
}

const BadFixture kBadFixtures[] = {
    // The file
    {"Fifo", "", "a FIFO, not a regular file", "fifo"},
    {"DevZero", "", "/dev/zero: a device, not a regular file", "/dev/zero"},
    {"Folder", "", "a folder, not a regular file", "folder"},
    {"OverSize", "", "larger than 1 MiB (1048576 bytes)", "sparse"},
    {"Missing", "", "No such file or directory", "missing"},
    // The JSON
    {"Empty", " \n", "empty; the fixture must be a JSON object"},
    {"NotJson", R"({"displays": [)", "not valid JSON: "},
    {"Array", "[1,2,3]", "the fixture must be a JSON object"},
    {"Number", "42", "the fixture must be a JSON object"},
    {"MisspeltTopKey", R"({"dispalys": []})", R"(unknown key "dispalys" (known: displays, sound))"},
    {"KeyWithNewline", "{\"dis\\nplays\": []}", R"(unknown key "dis\nplays")"},
    {"DisplaysNotArray", R"({"displays": "x"})", "displays: must be an array"},
    {"EntryNotObject", R"({"sound": [{"description":"A"}, 1]})", "sound[1]: must be an object"},
    {"MisspeltEntryKey", R"({"displays":[{"description":"A","giud":null}]})",
     R"(displays[0]: unknown key "giud" (known: description, description_hex, guid, name,)"},
    {"MisspeltSoundKey", R"({"sound":[{"description":"A","modul":"x"}]})",
     R"(sound[0]: unknown key "modul")"},
    // Descriptions
    {"NoDescription", R"({"displays":[{"guid":null}]})",
     R"(displays[0]: needs "description" or "description_hex")"},
    {"BothDescriptions", R"({"sound":[{"description":"A","description_hex":"41"}]})",
     R"(sound[0]: both "description" and "description_hex" given)"},
    {"DescriptionNotString", R"({"sound":[{"description":5}]})",
     "sound[0].description: must be a string"},
    {"HexNotHex", R"({"displays":[{"description":"A"},{"description_hex":"4G"}]})",
     "displays[1].description_hex: not hex"},
    {"HexOddLength", R"({"displays":[{"description_hex":"414"}]})",
     "displays[0].description_hex: not hex"},
    {"HexZeroByte", R"({"displays":[{"description_hex":"410042"}]})",
     "displays[0].description_hex: holds a zero byte"},
    {"TextZeroByte", R"({"sound":[{"description":"A\u0000B"}]})",
     "sound[0].description: holds a zero byte"},
    // Other members
    {"GuidWithoutBraces",
     R"({"displays":[{"description":"A","guid":"6B6F7276-0100-4433-8000-000000000001"}]})",
     "displays[0].guid: must be null or {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"},
    {"GuidNumber", R"({"sound":[{"description":"A","guid":7}]})", "sound[0].guid: must be null"},
    {"DesktopWithoutDepth", R"({"displays":[{"description":"A","desktop":"1024x768"}]})",
     "displays[0].desktop: must be WIDTHxHEIGHTxDEPTH"},
    {"CreateNotBool", R"({"displays":[{"description":"A","create":"no"}]})",
     "displays[0].create: must be true or false"},
    {"NameNotString", R"({"displays":[{"description":"A","name":1}]})",
     "displays[0].name: must be a string"},
    {"ResultsNotObject", R"({"displays":[{"description":"A","results":[]}]})",
     "displays[0].results: must be an object"},
    // Scripted results
    {"UnknownCall", Scripted(R"("SetDisplayMod":"DD_OK")"),
     "displays[0].results.SetDisplayMod: unknown call (known: DirectDrawCreate,"},
    {"UnknownDepth", Scripted(R"("SetDisplayMode@24":"DD_OK")"),
     "displays[0].results.SetDisplayMode@24: after the call name comes #n"},
    {"ZerothCall", Scripted(R"("CreateDevice#0":"DD_OK")"), "results.CreateDevice#0: after"},
    {"Huge", Scripted(R"("CreateDevice":1e300)"),
     "displays[0].results.CreateDevice: 1e+300 is not an integer from -2147483648 to 4294967295"},
    {"JustAboveRange", Scripted(R"("CreateDevice":4294967296)"), "4294967296 is not an integer"},
    {"JustBelowRange", Scripted(R"("CreateDevice":-2147483649)"), "-2147483649 is not an integer"},
    {"Fraction", Scripted(R"("CreateDevice":1.5)"), "1.5 is not an integer"},
    {"MisspeltName", Scripted(R"("CreateDevice":"DDERR_GENRIC")"),
     R"("DDERR_GENRIC" is neither a result name nor a number)"},
    {"HexTextTooLarge", Scripted(R"("CreateDevice":"0x100000000")"),
     R"("0x100000000" is neither a result name nor a number from 0 to 0xFFFFFFFF)"},
    {"ResultBool", Scripted(R"("CreateDevice":true)"),
     "results.CreateDevice: must be a result name or a number"},
    {"OddKeyQuoted", Scripted(R"("Create\"Device":1)"),
     R"(displays[0].results["Create\"Device"]: unknown call)"},
};

// Names each case after its row, as in Fixtures/Refused.OneLineNamingTheProblemAndStatus2/Fifo,
// where the default would be the row's index.
INSTANTIATE_TEST_SUITE_P(Fixtures, Refused, testing::ValuesIn(kBadFixtures),
                         [](const auto &p) { return std::string(p.param.name); });

// The bound is 1 MiB exactly: a file of that size loads, one byte more does not.
TEST(FixtureFile, SizeBoundIsInclusive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("big.json").toStdString();
    std::string text = R"({"displays":[]})";
    // Spaces after the closing brace are legal JSON, so the padding changes the size to exactly
    // 1048576 bytes and leaves the content valid.
    text.resize(kMiB, ' ');
    WriteFile(path, text);
    std::string error;
    EXPECT_TRUE(sim::LoadFixtureFile(path, &error)) << error;
    WriteFile(path, text + " ");
    EXPECT_FALSE(sim::LoadFixtureFile(path, &error));
    EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

// A refused fixture leaves the hardware loaded before it.
TEST(FixtureFile, RefusedFixtureChangesNothing) {
    std::string error;
    ASSERT_TRUE(
        sim::LoadFixture(R"({"displays":[{"description":"Kept","desktop":"800x600x16"}]})", &error))
        << error;
    // The first entry is good and the second is not, so a loader that applied entries as it read
    // them would already have replaced "Kept" with "New".
    EXPECT_FALSE(
        sim::LoadFixture(R"({"displays":[{"description":"New"},{"description":5}]})", &error));
    EXPECT_EQ(sim::DisplayMode("Kept"), "800x600x16");
    EXPECT_EQ(sim::DisplayMode("New"), "");
}

// Accepted result values: names, hex text, and numbers in either signed or unsigned form.
TEST(FixtureResults, AcceptedValuesReachTheCall) {
    // HRESULT is a signed 32-bit type, so 2147500037 and -2147467259 are the same bits,
    // 0x80004005, and 4294967295 comes out as -1. 1e3 passes because its value is whole, unlike
    // 1.5 in the refused cases.
    const struct {
        const char *value;
        HRESULT expected;
    } cases[] = {
        {"\"DDERR_GENERIC\"", DDERR_GENERIC},
        {"\"0x80004005\"", static_cast<HRESULT>(0x80004005u)},
        {"2147500037", static_cast<HRESULT>(0x80004005u)},
        {"-2147467259", static_cast<HRESULT>(0x80004005u)},
        {"4294967295", -1},
        {"-2147483648", static_cast<HRESULT>(0x80000000u)},
        {"1e3", 1000},
        {"\"DD_FALSE\"", DD_FALSE},
    };
    for (const auto &c : cases) {
        std::string error;
        ASSERT_TRUE(
            sim::LoadFixture(Scripted(std::string(R"("DirectDrawCreate":)") + c.value), &error))
            << c.value << ": " << error;
        IDirectDraw *dd = nullptr;
        EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), c.expected) << c.value;
        // Holds for the non-negative codes too: 1000 and DD_FALSE count as success to SUCCEEDED,
        // yet no object is handed out.
        EXPECT_EQ(dd, nullptr) << c.value;
    }
}

std::vector<std::string> SoundDescriptions() {
    std::vector<std::string> out;
    // The callback is a plain function pointer, so the lambda can capture nothing and gets the
    // vector through the context argument.
    DirectSoundEnumerateA(
        [](GUID *, LPCSTR description, LPCSTR, LPVOID context) -> BOOL {
            static_cast<std::vector<std::string> *>(context)->push_back(description);
            // TRUE asks for the next driver; FALSE would end the list early.
            return TRUE;
        },
        &out);
    return out;
}

TEST(ValidFixtures, ShippedFixturesLoad) {
    int loaded = 0;
    for (const auto &entry : std::filesystem::directory_iterator(KVN_SOURCE_DIR "/fixtures")) {
        if (entry.path().extension() != ".json")
            continue;
        std::string error;
        EXPECT_TRUE(sim::LoadFixtureFile(entry.path().string(), &error)) << error;
        ++loaded;
    }
    // Without a count, a folder with no fixtures would pass. It is a minimum, so adding a fixture
    // needs no change here.
    EXPECT_GE(loaded, 2);
}

// The example in the format's documentation is a working fixture with the meaning given there.
TEST(ValidFixtures, DocumentedExampleLoads) {
    const std::string doc = ReadFile(KVN_SOURCE_DIR "/docs/simulated-hardware.md");
    // If the heading is absent, the inner find gives npos and the outer search from there gives
    // npos as well, so the one check below covers both.
    const size_t begin = doc.find("```json\n", doc.find("## Fixture"));
    ASSERT_NE(begin, std::string::npos);
    // 8 is the length of the opening fence with its newline: three backticks, four letters and the
    // line end.
    const size_t end = doc.find("```", begin + 8);
    std::string error;
    ASSERT_TRUE(sim::LoadFixture(doc.substr(begin + 8, end - begin - 8), &error)) << error;
    EXPECT_EQ(sim::DisplayMode("Voodoo Banshee 3D Accelerator"), "1024x768x16");
    EXPECT_EQ(sim::DisplayMode("Primary Display Driver"), "1024x768x32");
    // Order and exact bytes both count, down to the trailing space. The escape \xC3 ends before
    // the t because t is not a hex digit.
    EXPECT_EQ(SoundDescriptions(),
              (std::vector<std::string>{"Primary Sound Driver", "Ger\x9F\xC3t "}));
}

} // namespace
