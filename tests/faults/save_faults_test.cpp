// Saves that fail for real: a full disk, a file size limit, and the process killed in the
// middle of saving. After each, kvn.ini is the previous file or the new one, whole.
#include "settings/settings.h"
#include "tests/faults/small_disk.h"
#include "tests/support/files.h"
#include "tests/support/save_in_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <grp.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testsupport;

const std::string kOld =
    SettingsText("Riva TNT2 Ultra", "640x480x32", "SB Audigy Audio [DC00]", 1, 0);

class SaveFault : public testing::Test {
  protected:
    void SetUp() override {
        char path[] = "/tmp/kvn-faults-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        dir_ = path;
    }
    void TearDown() override {
        if (!disk_.empty())
            UnmountSmallDisk(disk_);
        const std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // The temporary files a save leaves in `dir`.
    static std::vector<std::string> Leftovers(const std::string &dir) {
        std::vector<std::string> out;
        if (DIR *d = opendir(dir.c_str())) {
            while (const dirent *e = readdir(d))
                if (std::string(e->d_name).rfind(".kvn.ini.", 0) == 0)
                    out.push_back(dir + "/" + e->d_name);
            closedir(d);
        }
        return out;
    }
    std::string dir_, disk_;
};

// Saves a file in `folder` as an unprivileged player who cannot create files there, so that
// kvn.ini, writable for the player, is rewritten in place; as root, a file beside it is renamed
// over it.
TSaveResult Save(
    const std::string &file, std::string_view bytes, bool inPlace,
    std::function<void()> limit = [] {}) {
    return SaveInChild([&] {
        limit();
        if (inPlace && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return TSaveResult{false, "cannot drop privileges"};
        return SaveSettingsFile(file, bytes);
    });
}

// The disk fills up before the first byte, or in the middle of the new file.
TEST_F(SaveFault, DiskFullKeepsThePreviousFile) {
    disk_ = dir_ + "/disk";
    const std::string error = MountSmallDisk(disk_, 64 * 1024);
    if (!error.empty())
        GTEST_SKIP() << "no small disk here (" << error
                     << "); FileSizeLimitKeepsThePreviousFile covers failing writes";
    chmod(dir_.c_str(), 0755);
    const std::string file = disk_ + "/kvn.ini";

    struct Case {
        const char *name;
        size_t leaveFree; // bytes the filler leaves
        size_t nameLength;
        bool inPlace;
    };
    for (const Case &c :
         {Case{"full", 0, 20, false}, Case{"fills up during the write", 8192, 40000, false},
          // Rewritten in place, a file that grows past its one page needs room.
          Case{"in place, full", 0, 5000, true},
          Case{"in place, fills up during the write", 8192, 40000, true}}) {
        SCOPED_TRACE(c.name);
        WriteFile(file, kOld);
        chmod(file.c_str(), 0666);
        FillSmallDisk(disk_, c.leaveFree);
        const TSaveResult r = Save(
            file, SettingsText(std::string(c.nameLength, 'N'), "640x480x16", "X", 0, 0), c.inPlace);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find("No space left on device"), std::string::npos) << r.reason;
        EXPECT_EQ(r.left, TSaveResult::Left::Previous);
        EXPECT_EQ(ReadFile(file), kOld);
        EXPECT_EQ(Leftovers(disk_), std::vector<std::string>{});
        unlink((disk_ + "/filler").c_str());
    }
    // With room again, the same save goes through, in place too.
    EXPECT_TRUE(Save(file, "new", true).ok);
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_TRUE(SaveSettingsFile(file, "newer").ok);
    EXPECT_EQ(ReadFile(file), "newer");
}

// The saving child ignores SIGXFSZ, as the program's entry does, and writes under a 64-byte limit.
TEST_F(SaveFault, FileSizeLimitKeepsThePreviousFile) {
    chmod(dir_.c_str(), 0755);
    const std::string file = dir_ + "/kvn.ini";
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "beside");
        WriteFile(file, kOld);
        chmod(file.c_str(), 0666);
        const TSaveResult r =
            Save(file, SettingsText(std::string(200, 'N'), "640x480x16", "X", 0, 0), inPlace, [] {
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{64, 64};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find("File too large"), std::string::npos) << r.reason;
        EXPECT_EQ(r.left, TSaveResult::Left::Previous);
        EXPECT_EQ(ReadFile(file), kOld);
        EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
    }
}

// A child saves two contents in turn, without end; it is killed at random moments. Temporary
// files of a save cut short may stay behind: they are counted, not required to be gone.
TEST_F(SaveFault, KilledMidSaveLeavesTheOldOrTheNewFileWhole) {
    const std::string file = dir_ + "/kvn.ini";
    const std::string a = kOld;
    const std::string b = SettingsText(std::string(3000, 'L'), "640x480x16", "No sound", 2, 1);
    ASSERT_TRUE(SaveSettingsFile(file, a).ok);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(SaveSettingsFile(file, i % 2 ? a : b).ok);
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start) /
                         10;

    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    int seenA = 0, seenB = 0, stale = 0;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            for (uint64_t n = 0;; ++n) {
                SaveSettingsFile(file, n % 2 ? a : b);
                if (n == 0) {
                    const ssize_t ignored = write(ready[1], "x", 1);
                    (void)ignored;
                }
            }
        }
        close(ready[1]);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(rng() % static_cast<uint64_t>(3 * oneSave.count() + 1)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        const std::string now = ReadFile(file);
        ASSERT_TRUE(now == a || now == b)
            << "round " << round << ": kvn.ini is " << now.size() << " bytes, neither file";
        (now == a ? seenA : seenB)++;
        for (const std::string &left : Leftovers(dir_)) {
            ++stale;
            unlink(left.c_str());
        }
    }
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
    std::printf("%d rounds, one save takes %lld us: old file %d times, new file %d times; "
                "%d temporary files were left behind\n",
                kRounds, static_cast<long long>(oneSave.count()), seenA, seenB, stale);
    RecordProperty("stale_temporary_files", stale);
}

} // namespace
