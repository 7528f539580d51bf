// "&Fertig" when the save fails for real: the player is told why, the dialog stays open with the
// previous kvn.ini intact, and once the fault is gone the same choices save.
#include "settings/settings.h"
#include "tests/faults/small_disk.h"
#include "tests/support/sim_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs the real dialog into a save that fails, then saves again once the fault is gone. The
// parameterised fixture puts down a known kvn.ini and only then makes writing fail, either by
// filling a small mounted disk or by lowering the process's file size limit. The tests press the
// button, read the error box and compare the file on disk with what was there before. The fault is
// in place before the dialog is created, and TearDown undoes it even when a test stops halfway.
const std::string kHardware =
    R"({"displays":[{"description":"TNT2","guid":null}],
        "sound":[{"description":"P","guid":null},{"description":"Live","guid":"{6B6F7276-0200-4433-8000-000000000001}"}]})";
// Neither the card nor the sound device is in kHardware, so a successful save has to change the
// file and kOld can't pass for kNew.
const std::string kOld = SettingsFileFor("Old Card", "640x480x32", "Old Sound", "22050");
const std::string kNew = SettingsText("TNT2", "640x480x16", "Live", 1, 0); // the saved rate kept

struct Fault {
    // Inject and Clear choose their branch by comparing this text: anything other than "disk full"
    // is handled as the size limit.
    const char *name;
    const char *reason; // what the error box must say
};
void PrintTo(const Fault &f, std::ostream *os) {
    *os << f.name;
}

class FailedSave : public InFolder, public testing::WithParamInterface<Fault> {
  protected:
    // The size limit holds for the whole process, so it is lifted before anything else can write.
    // Inject lowers only the soft limit, which may be raised again without privileges.
    void TearDown() override {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &unlimited);
        InFolder::TearDown();
        if (!disk_.empty())
            UnmountSmallDisk(disk_);
    }
    // Makes the next save fail; false when this machine cannot.
    bool Inject(const std::string &fault) {
        if (fault == "disk full") {
            disk_ = dir_.path().toStdString() + "/disk";
            const std::string error = MountSmallDisk(disk_, 32 * 1024);
            if (!error.empty()) {
                // An empty disk_ tells TearDown that there is nothing to unmount.
                disk_.clear();
                std::printf("no small disk: %s\n", error.c_str());
                return false;
            }
            // Entered after mounting: a process already in the folder would stay in the directory
            // beneath the mount.
            EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(disk_)));
            // The old file goes in first, while there is still room for it.
            WriteFile("kvn.ini", kOld);
            FillSmallDisk(".", 0);
        } else {
            WriteFile("kvn.ini", kOld);
            // By default SIGXFSZ ends the process; ignored, the write past the limit fails with
            // EFBIG instead.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        return true;
    }
    void Clear(const std::string &fault) {
        if (fault == "disk full") {
            unlink("filler");
        } else {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &unlimited);
        }
    }
    std::string disk_;
};

TEST_P(FailedSave, ShowsWhyKeepsTheFileAndTheDialog) {
    const Fault fault = GetParam();
    LoadSim(kHardware);
    if (!Inject(fault.name))
        GTEST_SKIP() << "cannot inject: " << fault.name;
    CreateDialog();
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(vcl::Widget(Form1)));

    const QString shown = PressFertigAndReadErrorBox();
    EXPECT_TRUE(shown.contains(QDir::currentPath() + "/kvn.ini")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(fault.reason)) << shown.toStdString();
    EXPECT_TRUE(shown.contains("The previous settings are unchanged.")) << shown.toStdString();
    EXPECT_TRUE(vcl::Widget(Form1)->isVisible());
    EXPECT_EQ(ReadFile("kvn.ini"), kOld);
    // The temporary names begin with a dot, so without QDir::Hidden this list would be empty
    // whatever was left behind.
    EXPECT_EQ(QDir().entryList({".kvn.ini.*"}, QDir::Files | QDir::Hidden), QStringList{});

    Clear(fault.name);
    EXPECT_TRUE(WriteSettings().ok) << "what the next press of Fertig saves";
    EXPECT_EQ(ReadFile("kvn.ini"), kNew);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSave,
                         testing::Values(Fault{"disk full", "No space left on device"},
                                         Fault{"file size limit", "File too large"}),
                         [](const testing::TestParamInfo<Fault> &p) {
                             // Test names can't contain the spaces in Fault::name. The first
                             // letter decides, so a third fault needs its own case here or its
                             // name would clash.
                             return std::string(p.param.name[0] == 'd' ? "DiskFull"
                                                                       : "FileSizeLimit");
                         });

// The working folder is deleted while the dialog is open: there was no file, and the box must
// not claim that previous settings are kept.
class DeletedFolder : public InFolder {};

TEST_F(DeletedFolder, SaysNoSettingsFileIsThere) {
    LoadSim(kHardware);
    ASSERT_TRUE(QDir().mkdir("gone"));
    ASSERT_TRUE(QDir::setCurrent("gone"));
    CreateDialog();
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(vcl::Widget(Form1)));
    // rmdir takes only an empty folder, so this also shows that opening the dialog wrote nothing
    // there. The process stays in the removed directory, where creating a file fails with ENOENT.
    ASSERT_EQ(rmdir((dir_.path() + "/gone").toLocal8Bit().constData()), 0);

    const QString shown = PressFertigAndReadErrorBox();
    EXPECT_TRUE(shown.contains("No such file or directory")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("There is no settings file there.")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("unchanged")) << shown.toStdString();
    EXPECT_TRUE(vcl::Widget(Form1)->isVisible());
}

} // namespace
