// The settings file: its byte layout, the positional reader, and saves that never lose the
// previous file.
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/save_in_child.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kWorkedExample = "Display driver = Example 3D Accelerator\r\n"
                                   "Video mode = 640x480x16\r\n"
                                   "Sound driver = Example Audio Device\r\n"
                                   "Sampling rate = 44100\r\n"
                                   "Animation quality = High";

TEST(SettingsText, WorkedExampleByteForByte) {
    const AnsiString text = SettingsText("Example 3D Accelerator", "640x480x16", "Example Audio Device", 0, 0);
    EXPECT_EQ(text, kWorkedExample);
    ASSERT_EQ(text.size(), 150u);
    EXPECT_EQ(text.substr(17, 22), "Example 3D Accelerator");
    EXPECT_EQ(text.substr(39, 2), "\r\n");
    EXPECT_EQ(text.substr(146), "High");
}

TEST(SettingsText, NoSoundLowQualityAndEmptyValues) {
    const AnsiString text = SettingsText("", "", "No sound", 1, 1);
    EXPECT_EQ(text, "Display driver = \r\nVideo mode = \r\nSound driver = No sound\r\n"
                    "Sampling rate = 22050\r\nAnimation quality = Low ");
    EXPECT_EQ(text.back(), ' ');
    EXPECT_EQ(text.size(), 98u + 8u);
    EXPECT_NE(SettingsText("", "", "", 2, 0).find("= 11025\r\n"), std::string::npos);
}

TEST(ParseSettings, WorkedExampleReadsBack) {
    TSavedSettings s;
    ParseSettings(kWorkedExample, s);
    EXPECT_EQ(s.DisplayDriverName, "Example 3D Accelerator");
    EXPECT_EQ(s.ModeWidth, 640);
    EXPECT_EQ(s.ModeDepth, 16);
    EXPECT_EQ(s.SoundDriverName, "Example Audio Device");
    EXPECT_EQ(s.SamplingRate, 44100);
}

TEST(ParseSettings, PositionsStepOverLabelsAndLineEnds) {
    // The positions the reader passes through on the worked example.
    int32_t p = 17;
    AnsiString name;
    p += CopyLine(kWorkedExample, name, p);
    EXPECT_EQ(p, 41);
    p += 13;
    EXPECT_EQ(p, 54);
    p += LineLength(kWorkedExample, p) + 15;
    EXPECT_EQ(p, 81);
    p += CopyLine(kWorkedExample, name, p) + 16;
    EXPECT_EQ(p, 119);
}

struct ParseCase {
    const char *name;
    std::string contents;
    std::string display, sound;
    int32_t width, depth, rate;
};

class ParseCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCases, Reads) {
    const ParseCase &c = GetParam();
    TSavedSettings s;
    s.DisplayDriverName = "stale";
    s.SoundDriverName = "stale";
    s.SamplingRate = 7;
    ParseSettings(c.contents, s);
    EXPECT_EQ(s.DisplayDriverName, c.display);
    EXPECT_EQ(s.SoundDriverName, c.sound);
    EXPECT_EQ(s.ModeWidth, c.width);
    EXPECT_EQ(s.ModeDepth, c.depth);
    EXPECT_EQ(s.SamplingRate, c.rate);
}

const std::string k99(99, 'D');
const std::string k300(300, 'S');

INSTANTIATE_TEST_SUITE_P(
    Files, ParseCases,
    testing::Values(
        ParseCase{"Empty", "", "", "", 0, 0, 0},
        ParseCase{"LabelOnly", "Display driver = ", "", "", 0, 0, 0},
        ParseCase{"CutInFirstName", "Display driver = Riva", "Riva", "", 0, 0, 0},
        ParseCase{"CutInMode", "Display driver = A\r\nVideo mode = 640x4", "A", "", 640, 0, 0},
        ParseCase{"NoSound22", "Display driver = A\r\nVideo mode = 640x480x32\r\nSound driver = No sound\r\n"
                               "Sampling rate = 22050\r\nAnimation quality = Low ",
                  "A", "No sound", 640, 32, 22050},
        // With no mode, the number scans run on into the following lines.
        ParseCase{"EmptyModeRunsOn", "Display driver = \r\nVideo mode = \r\nSound driver = SB 16 v4.13\r\n"
                                     "Sampling rate = 11025\r\nAnimation quality = High",
                  "", "SB 16 v4.13", 16, 11025, 11025},
        ParseCase{"EditedLabelsSameLength", "Xxxxxxxxxxxxxx = A\r\nYyyyyyyyyy = 640x480x16\r\nZzzzzzzzzzzz = B\r\n"
                                            "Wwwwwwwwwwwww = 44100\r\nAnimation quality = High",
                  "A", "B", 640, 16, 44100},
        ParseCase{"ShorterLabelShifts", "Display driver = A\r\nMode = 640x480x16\r\nSound driver = B\r\n"
                                        "Sampling rate = 44100",
                  "A", "B", 0, 44100, 44100},
        ParseCase{"Name99Whole", "Display driver = " + k99 + "\r\nVideo mode = 640x480x16\r\nSound driver = " + k300 +
                                     "\r\nSampling rate = 22050",
                  k99, k300, 640, 16, 22050},
        ParseCase{"LfOnlyLineEnds", "Display driver = A\nVideo mode = 640x480x16\nSound driver = B\n",
                  "A\nVideo mode = 640x480x16\nSound driver = B\n", "", 0, 0, 0},
        ParseCase{"ZeroByteEndsName", std::string("Display driver = AB\0CD\r\nVideo mode = 640x480x16", 47), "AB",
                  "", 640, 16, 0},
        ParseCase{"HugeNumbersSaturate", "Display driver = \r\nVideo mode = 99999999999999999999x1x-99999999999\r\n"
                                         "Sound driver = \r\nSampling rate = 000000000000000000000000000000000000044100",
                  "", "", INT32_MAX, INT32_MIN, 44100}),
    [](const testing::TestParamInfo<ParseCase> &i) { return std::string(i.param.name); });

struct NumberCase {
    const char *text;
    int n;
    int32_t value;
};

TEST(NumberField, Table) {
    const NumberCase cases[] = {
        {"640x480x16", 0, 640}, {"640x480x16", 1, 480}, {"640x480x16", 2, 16}, {"640x480x16", 3, 0},
        {"44100\r\nAnim", 0, 44100}, {"1.5", 0, 1},        {".5", 0, 0},        {"-", 0, 0},
        {"12-3", 0, 12},        {"-42x", 0, -42},          {"abc", 0, 0},       {"", 0, 0},
        {"x\xB2\xB3y7", 0, 7}, // bytes of 128 and above are not number characters
        {"--5", 0, 0},          {"2147483648", 0, INT32_MAX}, {"-2147483648", 0, INT32_MIN},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(NumberField(c.text, 0, c.n), c.value) << '"' << c.text << "\" n=" << c.n;
    EXPECT_EQ(NumberField("640x480", 100, 0), 0) << "an offset past the end finds nothing";
}

TEST(IsNumberChar, DigitsFullStopHyphenOnly) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsNumberChar(static_cast<unsigned char>(c)), (c >= '0' && c <= '9') || c == '.' || c == '-') << c;
}

// ---- files in a folder of their own

class SettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        old_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        SavedSettings = TSavedSettings{};
    }
    void TearDown() override {
        chmod(dir_.path().toLocal8Bit().constData(), 0700);
        QDir::setCurrent(old_);
    }
    std::string Dir() const { return dir_.path().toStdString(); }
    QTemporaryDir dir_;
    QString old_;
};

TEST_F(SettingsFile, ReadsFromCurrentDirectory) {
    WriteFile("kvn.ini", kWorkedExample);
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "Example 3D Accelerator");
    EXPECT_EQ(SavedSettings.SamplingRate, 44100);
}

TEST_F(SettingsFile, MissingDirectoryOrUnreadableGivesDefaults) {
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "");
    EXPECT_EQ(SavedSettings.SamplingRate, 0);
    mkdir("kvn.ini", 0755);
    ReadSettings();
    EXPECT_EQ(SavedSettings.SoundDriverName, "");
    rmdir("kvn.ini");
    ASSERT_EQ(mkfifo("kvn.ini", 0644), 0);
    ReadSettings(); // must not wait for a writer
    EXPECT_EQ(SavedSettings.ModeWidth, 0);
}

TEST_F(SettingsFile, HugeFileIsReadOnlyUpToTheLimit) {
    std::string big = kWorkedExample;
    big.append(static_cast<size_t>(MaxSettingsFileBytes) * 3, 'x');
    WriteFile("kvn.ini", big);
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "Example 3D Accelerator");
    EXPECT_EQ(SavedSettings.SamplingRate, 44100);
}

TEST_F(SettingsFile, ReplaceWritesAWholeOrdinaryFile) {
    umask(022);
    ASSERT_TRUE(ReplaceFile("kvn.ini", kWorkedExample).ok);
    EXPECT_EQ(ReadFile("kvn.ini"), kWorkedExample);
    struct stat st {};
    ASSERT_EQ(stat("kvn.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST_F(SettingsFile, ReadOnlyFileIsReplacedAndWritableAfterwards) {
    WriteFile("kvn.ini", "old");
    chmod("kvn.ini", 0444);
    ASSERT_TRUE(ReplaceFile("kvn.ini", kWorkedExample).ok);
    EXPECT_EQ(ReadFile("kvn.ini"), kWorkedExample);
    struct stat st {};
    ASSERT_EQ(stat("kvn.ini", &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

// Root writes anywhere: permission faults are shown by an unprivileged child process.
TSaveResult ReplaceAsUnprivileged(const std::string &path, std::string_view bytes) {
    if (geteuid() != 0)
        return ReplaceFile(path, bytes);
    return testsupport::SaveInChild([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return TSaveResult{false, "cannot drop privileges"};
        return ReplaceFile(path, bytes);
    });
}

TEST_F(SettingsFile, UnwritableFolderNamesTheReasonAndKeepsTheOldFile) {
    WriteFile("kvn.ini", "old");
    chmod("kvn.ini", 0644);
    chmod(dir_.path().toLocal8Bit().constData(), 0555);
    const TSaveResult r = ReplaceAsUnprivileged(Dir() + "/kvn.ini", kWorkedExample);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("Permission denied"), std::string::npos) << r.reason;
    EXPECT_EQ(ReadFile("kvn.ini"), "old");
}

TEST_F(SettingsFile, DirectoryInTheWayIsReportedAndLeftAlone) {
    mkdir("kvn.ini", 0755);
    WriteFile("kvn.ini/keep", "x");
    const TSaveResult r = ReplaceFile("kvn.ini", kWorkedExample);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("directory"), std::string::npos) << r.reason;
    EXPECT_EQ(ReadFile("kvn.ini/keep"), "x");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "no temporary file left";
}

TEST_F(SettingsFile, SymbolicLinkWritesThroughToItsTarget) {
    WriteFile("target.ini", "old");
    ASSERT_EQ(symlink("target.ini", "kvn.ini"), 0);
    ASSERT_TRUE(ReplaceFile("kvn.ini", kWorkedExample).ok);
    EXPECT_EQ(ReadFile("target.ini"), kWorkedExample);
    struct stat st {};
    ASSERT_EQ(lstat("kvn.ini", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(SettingsFile, MissingFolderFailsWithoutTouchingTheFileHere) {
    WriteFile("kvn.ini", "old");
    const TSaveResult r = ReplaceFile(Dir() + "/missing-folder/kvn.ini", kWorkedExample);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("No such file"), std::string::npos) << r.reason;
    EXPECT_EQ(ReadFile("kvn.ini"), "old");
}

} // namespace
