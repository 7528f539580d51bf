// The settings file: its byte layout, the positional reader, and saves that never lose the
// previous file.
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/save_in_child.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <climits>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The last line has no line break, so text appended to this string lengthens the "Animation
// quality" value and adds no new line.
const std::string kWorkedExample = "Display driver = Example 3D Accelerator\r\n"
                                   "Video mode = 640x480x16\r\n"
                                   "Sound driver = Example Audio Device\r\n"
                                   "Sampling rate = 44100\r\n"
                                   "Animation quality = High";

// ---- files in a folder of their own

class SettingsFile : public testing::Test {
  protected:
    // Each test gets a folder of its own and enters it, because ReadSettings and the tests name
    // the file by a relative path. SavedSettings is a global, so it is reset here; otherwise
    // values read by an earlier test could satisfy the checks of the next one.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        old_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        SavedSettings = TSavedSettings{};
    }
    void TearDown() override {
        // A test may have taken the write permission off the folder, and without it an ordinary
        // user cannot delete the entries inside. The mode is restored before QTemporaryDir removes
        // the tree in its destructor, which runs after TearDown.
        chmod(dir_.path().toLocal8Bit().constData(), 0700);
        // Leaves the folder before it is deleted, so that the process does not stay in a directory
        // that no longer exists.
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

// Three states of the same name in turn: nothing there, a directory, a pipe. SetUp has cleared
// SavedSettings, so the checks show that none of the three reads fills anything in or fails hard.
TEST_F(SettingsFile, MissingDirectoryOrUnreadableGivesDefaults) {
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "");
    EXPECT_EQ(SavedSettings.SamplingRate, 0);
    mkdir("kvn.ini", 0755);
    ReadSettings();
    EXPECT_EQ(SavedSettings.SoundDriverName, "");
    // The name must be free again, or mkfifo would fail with "File exists".
    rmdir("kvn.ini");
    // A plain blocking open of a pipe for reading waits until some process opens it for writing.
    // No process does here, so a reader that blocks shows up as a test that hangs, not as a failed
    // check.
    ASSERT_EQ(mkfifo("kvn.ini", 0644), 0);
    ReadSettings(); // must not wait for a writer
    EXPECT_EQ(SavedSettings.ModeWidth, 0);
}

TEST_F(SettingsFile, HugeFileIsReadOnlyUpToTheLimit) {
    std::string big = kWorkedExample;
    // The filler follows "High" directly and makes the last line more than three times the limit
    // long. The four lines before it stay intact near the start, so they must still be read
    // although the file is cut off.
    big.append(static_cast<size_t>(MaxSettingsFileBytes) * 3, 'x');
    WriteFile("kvn.ini", big);
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "Example 3D Accelerator");
    EXPECT_EQ(SavedSettings.SamplingRate, 44100);
}

// ---- saves on real files: where the file can be written, what it keeps, what a failure leaves

constexpr int kPlayer = 65534; // nobody, nogroup
constexpr int kOther = 65533;  // another user, who has no name here

using Left = TSaveResult::Left;

// A file in the current folder with the given bytes, permission bits and owner (user and group).
void Put(const char *name, const std::string &bytes, mode_t mode, int owner = -1) {
    // chmod follows the write so that the file gets exactly the given bits, whatever umask the
    // test process has. With owner -1 the file stays with the user running the test; 0 is a real
    // owner (root) and does call chown.
    WriteFile(name, bytes);
    ASSERT_EQ(chmod(name, mode), 0);
    if (owner >= 0) {
        ASSERT_EQ(chown(name, static_cast<uid_t>(owner), static_cast<gid_t>(owner)), 0);
    }
}

// The game folder shared (mode 1777, root's), with the player's mine.ini and kvn.ini a link to
// it that `owner` made.
void SharedFolderLink(int owner) {
    Put("mine.ini", "old", 0644, kPlayer);
    chmod(".", 01777);
    symlink("mine.ini", "kvn.ini");
    lchown("kvn.ini", static_cast<uid_t>(owner), static_cast<gid_t>(owner));
}

// One row of the table below. Rows use designated initializers, which must follow the order of
// these fields, so moving a field means reordering the rows that set it. Fields left out keep
// defaults that describe a successful save by the current user.
struct SaveCase {
    const char *name;
    bool asPlayer = false; // saved by an unprivileged player, not by root
    mode_t umask = 022;
    // A plain function pointer, so the lambdas given here cannot capture; they work on relative
    // names in the current folder.
    void (*arrange)() = [] {}; // in the game's folder, as root; may change the folder's mode
    bool ok = true;
    const char *reason = "";        // part of the reason when the save fails
    Left left = Left::Previous;     // what a failed save left
    // For a link this is the target, so that contents, mode, owner and inode are checked on the
    // real file.
    const char *file = "kvn.ini";   // the file that holds the settings afterwards
    const char *contents = nullptr; // expected in it; nullptr: there is no such file
    mode_t type = S_IFREG;          // something else in the way stays as it was
    mode_t mode = 0;                // its permission bits, when checked
    int owner = -1;                 // its user and group, when checked
    int group = -1;                 // its group, where it differs from the owner's number
    bool inPlace = false;           // the same file (inode) as before the save
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SaveCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SaveCase &c, std::ostream *os) {
    *os << c.name;
}

// The same bytes as kWorkedExample, but as an array, so that SaveCase::contents can point at it.
const char kNew[] = "Display driver = Example 3D Accelerator\r\nVideo mode = 640x480x16\r\n"
                    "Sound driver = Example Audio Device\r\nSampling rate = 44100\r\n"
                    "Animation quality = High";

class Save : public SettingsFile, public testing::WithParamInterface<SaveCase> {
  protected:
    void SetUp() override {
        SettingsFile::SetUp();
        // QTemporaryDir creates its folder with mode 0700, which would shut out every user but the
        // owner. 0755 lets the player in but not create files; cases that need that open the
        // folder further in arrange.
        ASSERT_EQ(chmod(".", 0755), 0); // the player must reach the folder
    }
    void TearDown() override {
        // Has to run before the base TearDown, which leaves the folder and would make this
        // relative name point elsewhere. Most cases have no shared/, and then the call just fails
        // and its result is ignored.
        chmod("shared", 0755);
        SettingsFile::TearDown();
    }
    // The temporary files left in the folder and in shared/.
    static QStringList Leftovers() {
        // The names start with a dot, so QDir lists them only with the Hidden flag. A folder that
        // does not exist adds nothing to the list.
        QStringList left;
        for (const char *folder : {".", "shared"})
            left +=
                QDir(folder).entryList({".kvn.ini.*"}, QDir::Files | QDir::Hidden | QDir::System);
        return left;
    }
};

// Runs one row: arrange the files as the current user, note the inode, save in a child, then
// compare what is on disk with the row. Only the save itself runs as the player; arranging and
// checking keep the rights of the test process.
TEST_P(Save, Case) {
    const SaveCase &c = GetParam();
    if (c.asPlayer && geteuid() != 0)
        GTEST_SKIP() << "needs root to set up files for another user";
    c.arrange();
    // Taken after arrange and before the save. stat follows links, so for a link this is the inode
    // of the target; with a missing file or a link loop it fails and existed is false.
    struct stat before {};
    const bool existed = stat(c.file, &before) == 0;

    const std::string bytes = kNew;
    // The umask and the change of user belong to the process, and root cannot be regained after
    // setuid. In the child they end with the save, and the checks below still run with full
    // rights.
    const TSaveResult r = testsupport::SaveInChild([&] {
        umask(c.umask);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Clearing the supplementary groups matters too, since a leftover group 0 would
        // let the player into files meant to be closed to it. If a step fails, the reason matches
        // no row, so the case fails instead of testing a save by root.
        if (c.asPlayer &&
            (setgroups(0, nullptr) != 0 || setgid(kPlayer) != 0 || setuid(kPlayer) != 0))
            return TSaveResult{false, "cannot drop privileges"};
        return SaveSettingsFile("kvn.ini", bytes);
    });
    chmod(".", 0755);

    EXPECT_EQ(r.ok, c.ok) << r.reason;
    if (!c.ok) {
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        EXPECT_EQ(r.left, c.left);
    }
    struct stat after {};
    // lstat looks at the entry itself. With stat the link loop would give an error instead of
    // S_IFLNK.
    if (c.type != S_IFREG) {
        ASSERT_EQ(lstat(c.file, &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, c.type) << "left in the way";
    } else if (!c.contents) {
        // lstat also succeeds on a dangling link, so this demands that nothing at all has the
        // name.
        EXPECT_NE(lstat(c.file, &after), 0) << c.file << " should not exist";
    } else {
        EXPECT_EQ(ReadFile(c.file), c.contents);
        ASSERT_EQ(stat(c.file, &after), 0);
        // 0 means "not checked", so a row cannot ask for mode 0. The mask 07777 includes the
        // set-id and sticky bits, so a stray one fails the comparison as well.
        if (c.mode) {
            EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << (after.st_mode & 07777);
        }
        if (c.owner >= 0) {
            EXPECT_EQ(after.st_uid, static_cast<uid_t>(c.owner));
            // The group defaults to the owner's number: .owner = 0 alone expects 0 and 0, while
            // .owner = 0 with .group = kPlayer expects 0 and 65534.
            EXPECT_EQ(after.st_gid, static_cast<gid_t>(c.group >= 0 ? c.group : c.owner));
        }
        // Writing into the existing file keeps its inode; renaming a new file over it brings
        // another one. The existed check keeps a zeroed before from being compared.
        if (c.inPlace) {
            ASSERT_TRUE(existed);
            EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
        }
    }
    // Only the link rows name another file. A save that renamed over kvn.ini itself would turn the
    // link into a regular file and leave the target old.
    if (std::string(c.file) != "kvn.ini") {
        ASSERT_EQ(lstat("kvn.ini", &after), 0);
        EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link stays a link";
    }
    EXPECT_EQ(Leftovers(), QStringList{}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(
    Files, Save,
    testing::Values(
        SaveCase{.name = "NewFileIs0666LessTheUmask", .umask = 027, .contents = kNew, .mode = 0640},
        SaveCase{.name = "KeepsPermissionBits",
                 .arrange = [] { Put("kvn.ini", "old", 0604); },
                 .contents = kNew,
                 .mode = 0604},
        SaveCase{.name = "ReadOnlyBecomesWritableByItsOwner",
                 .arrange = [] { Put("kvn.ini", "old", 0444); },
                 .contents = kNew,
                 .mode = 0644},
        SaveCase{.name = "KeepsOwnerAndGroup",
                 .arrange = [] { Put("kvn.ini", "old", 0640, kPlayer); },
                 .contents = kNew,
                 .mode = 0640,
                 .owner = kPlayer},
        // The game's account owns kvn.ini and lets players write it: a new file would be the
        // player's, and the game could no longer read it.
        SaveCase{.name = "OthersWritableFileKeepsItsOwnerInPlace",
                 .asPlayer = true,
                 .arrange =
                     [] {
                         Put("kvn.ini", "old", 0660, 0), chmod(".", 0777),
                             chown("kvn.ini", 0, kPlayer);
                     },
                 .contents = kNew,
                 .mode = 0660,
                 .owner = 0,
                 .group = kPlayer,
                 .inPlace = true},
        SaveCase{.name = "GroupThePlayerIsNotInKeptInPlace",
                 .asPlayer = true,
                 .arrange =
                     [] {
                         Put("kvn.ini", "old", 0664, kPlayer), chmod(".", 0777),
                             chown("kvn.ini", kPlayer, 0);
                     },
                 .contents = kNew,
                 .mode = 0664,
                 .owner = kPlayer,
                 .group = 0,
                 .inPlace = true},
        // Every name of the file reads the new settings: the inode stays.
        SaveCase{.name = "HardLinkedFileInPlace",
                 .arrange = [] { Put("kvn.ini", "old", 0644), link("kvn.ini", "other.ini"); },
                 .contents = kNew,
                 .mode = 0644,
                 .inPlace = true},
        SaveCase{.name = "HardLinkedFileOfAnotherPlayerInPlace",
                 .asPlayer = true,
                 .arrange =
                     [] {
                         Put("kvn.ini", "old", 0666, 0), link("kvn.ini", "other.ini"),
                             chmod(".", 0777);
                     },
                 .contents = kNew,
                 .mode = 0666,
                 .owner = 0,
                 .inPlace = true},
        // Not writable for the player, but the folder is: replaced beside as before, and then
        // the player's own.
        SaveCase{.name = "OthersReadOnlyFileInWritableFolderBecomesThePlayers",
                 .asPlayer = true,
                 .arrange = [] { Put("kvn.ini", "old", 0644, 0), chmod(".", 0777); },
                 .contents = kNew,
                 .mode = 0644,
                 .owner = kPlayer},
        // The new file would be mode 0: nobody but root could read it back.
        SaveCase{.name = "UnreadableNewFileIsNoSave",
                 .asPlayer = true,
                 .umask = 0777,
                 .arrange = [] { chmod(".", 0777); },
                 .ok = false,
                 .reason = "read back: Permission denied",
                 .left = Left::Nothing},
        SaveCase{.name = "UnreadableOldModeIsNoSave",
                 .asPlayer = true,
                 .arrange = [] { Put("kvn.ini", "old", 0200, kPlayer), chmod(".", 0777); },
                 .ok = false,
                 .reason = "read back: Permission denied",
                 .contents = "old",
                 .mode = 0200},
        // A game installed by root, with kvn.ini made writable for players.
        SaveCase{.name = "UnwritableFolderWritableFileInPlace",
                 .asPlayer = true,
                 .arrange = [] { Put("kvn.ini", "old", 0666, 0), chmod(".", 0555); },
                 .contents = kNew,
                 .mode = 0666,
                 .owner = 0,
                 .inPlace = true},
        SaveCase{.name = "UnwritableFolderReadOnlyOwnFileInPlace",
                 .asPlayer = true,
                 .arrange = [] { Put("kvn.ini", "old", 0444, kPlayer), chmod(".", 0555); },
                 .contents = kNew,
                 .mode = 0644,
                 .owner = kPlayer,
                 .inPlace = true},
        SaveCase{.name = "UnwritableFolderAndFile",
                 .asPlayer = true,
                 .arrange = [] { Put("kvn.ini", "old", 0644, 0), chmod(".", 0555); },
                 .ok = false,
                 .reason = "Permission denied",
                 .contents = "old",
                 .mode = 0644,
                 .owner = 0,
                 .inPlace = true},
        SaveCase{.name = "UnwritableFolderNoFile",
                 .asPlayer = true,
                 .arrange = [] { chmod(".", 0555); },
                 .ok = false,
                 .reason = "Permission denied",
                 .left = Left::Nothing},
        // A shared folder: the player may create files there but not rename over another's.
        SaveCase{.name = "StickyFolderOthersFileInPlace",
                 .asPlayer = true,
                 .arrange = [] { Put("kvn.ini", "old", 0666, 0), chmod(".", 01777); },
                 .contents = kNew,
                 .mode = 0666,
                 .owner = 0,
                 .inPlace = true},
        SaveCase{.name = "LinkWritesItsTarget",
                 .arrange =
                     [] {
                         mkdir("shared", 0755);
                         Put("shared/settings.ini", "old", 0640);
                         symlink("shared/settings.ini", "kvn.ini");
                     },
                 .file = "shared/settings.ini",
                 .contents = kNew,
                 .mode = 0640},
        SaveCase{.name = "LinkIntoUnwritableFolderInPlace",
                 .asPlayer = true,
                 .arrange =
                     [] {
                         mkdir("shared", 0755);
                         Put("shared/settings.ini", "old", 0666, 0);
                         chmod("shared", 0555);
                         symlink("shared/settings.ini", "kvn.ini");
                     },
                 .file = "shared/settings.ini",
                 .contents = kNew,
                 .mode = 0666,
                 .owner = 0,
                 .inPlace = true},
        SaveCase{.name = "LinkChainToAMissingFileCreatesIt",
                 .arrange =
                     [] {
                         mkdir("shared", 0755);
                         symlink("settings.ini", "shared/link.ini"); // relative to shared/
                         symlink("shared/link.ini", "kvn.ini");
                     },
                 .file = "shared/settings.ini",
                 .contents = kNew,
                 .mode = 0644},
        // A link in a shared folder (anyone may write there, only owners delete) is followed
        // only when the player or the folder's owner made it: another user's would choose
        // which of the player's files gets written.
        SaveCase{.name = "AnotherUsersLinkInASharedFolderIsNotFollowed",
                 .asPlayer = true,
                 .arrange = [] { SharedFolderLink(kOther); },
                 .ok = false,
                 .reason = "a link that another user made in a folder anyone may write to",
                 .left = Left::Untouched,
                 .file = "mine.ini",
                 .contents = "old"},
        SaveCase{.name = "PlayersOwnLinkInASharedFolderIsFollowed",
                 .asPlayer = true,
                 .arrange = [] { SharedFolderLink(kPlayer); },
                 .file = "mine.ini",
                 .contents = kNew},
        SaveCase{.name = "FolderOwnersLinkInASharedFolderIsFollowed",
                 .asPlayer = true,
                 .arrange = [] { SharedFolderLink(0); },
                 .file = "mine.ini",
                 .contents = kNew},
        SaveCase{.name = "LinkLoop",
                 .arrange = [] { symlink("kvn.ini", "kvn.ini"); },
                 .ok = false,
                 .reason = "Too many levels of symbolic links",
                 .left = Left::Untouched,
                 .type = S_IFLNK},
        SaveCase{.name = "DirectoryInTheWay",
                 .arrange = [] { mkdir("kvn.ini", 0755); },
                 .ok = false,
                 .reason = "Is a directory",
                 .left = Left::Nothing,
                 .type = S_IFDIR},
        SaveCase{.name = "PipeInTheWay",
                 .arrange = [] { mkfifo("kvn.ini", 0666); },
                 .ok = false,
                 .reason = "not a regular file",
                 .left = Left::Untouched,
                 .type = S_IFIFO}),
    [](const testing::TestParamInfo<SaveCase> &i) { return std::string(i.param.name); });

// The child stands in a folder that has been removed, so no file can be created and there is no
// earlier one to keep: the result must be Nothing, not Previous.
TEST_F(SettingsFile, DeletedWorkingFolderSaysNoFileIsLeft) {
    const TSaveResult r = testsupport::SaveInChild([] {
        // The folder is removed as ../gone because rmdir refuses ".". Since this happens in the
        // child, the test's own current folder stays valid for TearDown.
        if (mkdir("gone", 0755) != 0 || chdir("gone") != 0 || rmdir("../gone") != 0)
            return TSaveResult{false, "cannot delete the working folder"};
        return SaveSettingsFile("kvn.ini", kNew);
    });
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("No such file or directory"), std::string::npos) << r.reason;
    EXPECT_EQ(r.left, Left::Nothing);
}

// What start-up reads and what a save writes end at the same size.
TEST_F(SettingsFile, LongestSaveReadsBackWhole) {
    const std::string mode = "640x480x32", sound = "No sound";
    // The 98 bytes are everything but the three strings: labels 17 + 13 + 15 + 16 + 20, four line
    // breaks of 2, "22050" with 5 and a quality word of 4. With 10 for the mode and 8 for the
    // sound, the name is the limit less 116.
    const std::string name(
        static_cast<size_t>(MaxSettingsFileBytes) - 98 - mode.size() - sound.size(), 'N');
    const AnsiString longest = SettingsText(name, mode, sound, 1, 0);
    // Guards the sum above: if a label changes its length, the test stops here and does not go on
    // to probe the wrong size.
    ASSERT_EQ(longest.size(), static_cast<size_t>(MaxSettingsFileBytes));
    ASSERT_TRUE(SaveSettingsFile("kvn.ini", longest).ok);
    // The long name comes first, so the mode, sound and rate all lie in the last 99 bytes, and a
    // reader that stopped well short of the limit would lose them.
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, name);
    EXPECT_EQ(SavedSettings.SoundDriverName, sound);
    EXPECT_EQ(SavedSettings.ModeDepth, 32);
    EXPECT_EQ(SavedSettings.SamplingRate, 22050);

    // One more "N" makes the text exactly one byte longer than the limit. The save must refuse it
    // and leave the longest valid file, written above, byte for byte.
    const TSaveResult r = SaveSettingsFile("kvn.ini", SettingsText(name + "N", mode, sound, 1, 0));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("File too large"), std::string::npos) << r.reason;
    EXPECT_EQ(r.left, Left::Previous);
    EXPECT_EQ(ReadFile("kvn.ini"), longest);
}

} // namespace
