// kvn.ini on Windows: saved and read back in binary, byte for byte in the ANSI code page; a
// read-only file made writable; the file's other attributes kept; a failed save leaves the
// previous file whole.
#include "settings/settings.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Each case in a new folder of its own, made the current one.
class WindowsSettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        char base[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            std::string(base) + "kvn-" + info->name() + "-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(GetCurrentDirectoryA(sizeof old_, old_));
        ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
        SavedSettings = TSavedSettings{};
    }
    void TearDown() override {
        SetCurrentDirectoryA(old_);
        WIN32_FIND_DATAA found;
        const HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = dir_ + "\\" + found.cFileName;
                SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(name.c_str());
                RemoveDirectoryA(name.c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(dir_.c_str());
    }
    // Names in the folder other than kvn.ini: a save leaves none behind.
    int Strays() const {
        int strays = 0;
        WIN32_FIND_DATAA found;
        const HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        do {
            const std::string name = found.cFileName;
            strays += name != "." && name != ".." && name != "kvn.ini";
        } while (FindNextFileA(h, &found));
        FindClose(h);
        return strays;
    }
    std::string dir_;
    char old_[MAX_PATH] = "";
};

// "Lautsprecher Küche [B2]" as DirectSound reports it in code page 1252: the ü is one byte.
const std::string kKitchen = "Lautsprecher K\xFC"
                             "che [B2]";

TEST_F(WindowsSettingsFile, SavesAndReadsBackAnsiBytesWithTheirLineEnds) {
    const std::string text = SettingsText("DirectDraw HAL", "640x480x32", kKitchen, 1, 0);
    ASSERT_TRUE(SaveSettingsFile(SettingsFileName, text).ok);
    EXPECT_EQ(ReadFile("kvn.ini"), text) << "written in binary: no line end is translated";
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "DirectDraw HAL");
    EXPECT_EQ(SavedSettings.ModeWidth, 640);
    EXPECT_EQ(SavedSettings.ModeDepth, 32);
    EXPECT_EQ(SavedSettings.SoundDriverName, kKitchen);
    EXPECT_EQ(SavedSettings.SamplingRate, 22050);
    EXPECT_EQ(Strays(), 0);
}

TEST_F(WindowsSettingsFile, ReadOnlyFileIsReplacedAndLeftWritable) {
    WriteFile("kvn.ini", "old");
    ASSERT_TRUE(SetFileAttributesA("kvn.ini", FILE_ATTRIBUTE_READONLY));
    const TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_EQ(ReadFile("kvn.ini"), "new");
    EXPECT_FALSE(GetFileAttributesA("kvn.ini") & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Strays(), 0);
}

TEST_F(WindowsSettingsFile, OtherAttributesAreKept) {
    WriteFile("kvn.ini", "old");
    ASSERT_TRUE(SetFileAttributesA("kvn.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SaveSettingsFile(SettingsFileName, "new").ok);
    EXPECT_EQ(ReadFile("kvn.ini"), "new");
    EXPECT_TRUE(GetFileAttributesA("kvn.ini") & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(WindowsSettingsFile, FileHeldOpenByAnotherProgramKeepsItsBytes) {
    WriteFile("kvn.ini", "previous");
    // The game, say, holding it open without sharing.
    const HANDLE held = CreateFileA("kvn.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    CloseHandle(held);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Previous) << saved.reason;
    EXPECT_FALSE(saved.reason.empty());
    EXPECT_EQ(ReadFile("kvn.ini"), "previous");
    EXPECT_EQ(Strays(), 0);
}

TEST_F(WindowsSettingsFile, FolderInTheWayAndOverlongTextLoseNothing) {
    ASSERT_TRUE(CreateDirectoryA("kvn.ini", nullptr));
    TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Nothing);
    ASSERT_TRUE(RemoveDirectoryA("kvn.ini"));

    WriteFile("kvn.ini", "previous");
    saved = SaveSettingsFile(SettingsFileName, std::string(MaxSettingsFileBytes + 1u, 'x'));
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Previous);
    EXPECT_EQ(ReadFile("kvn.ini"), "previous");
    EXPECT_EQ(Strays(), 0);
}

TEST_F(WindowsSettingsFile, MissingOrFolderGivesDefaults) {
    SavedSettings.SamplingRate = 7;
    ReadSettings();
    EXPECT_EQ(SavedSettings.SamplingRate, 0);
    ASSERT_TRUE(CreateDirectoryA("kvn.ini", nullptr));
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "");
}

} // namespace
