// The game's folder of the dialog program on Linux: which working folder counts as the home
// folder, and the folder choice asked for there (offscreen, answered as a player would).
#include "platform/vcl/qt/gamefolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string WorkingFolder() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

// A scratch folder (readable by all, for the case run as another user), with the working folder
// and HOME put back at the end.
class GameFolder : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvn-gamefolder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = fs::canonical(pattern).string();
        fs::permissions(scratch, fs::perms(0755));
        fs::create_directories(Path("home"));
        fs::create_directories(Path("game"));
        const char *home = std::getenv("HOME");
        if (home)
            savedHome = home;
        savedFolder = WorkingFolder();
    }
    void TearDown() override {
        ASSERT_EQ(chdir(savedFolder.c_str()), 0);
        if (savedHome)
            setenv("HOME", savedHome->c_str(), 1);
        else
            unsetenv("HOME");
        fs::remove_all(scratch);
    }
    std::string Path(const std::string &name) const { return scratch + "/" + name; }
    // Starts in the home folder HOME names, as from the desktop's menu.
    void StartInHome() {
        setenv("HOME", Path("home").c_str(), 1);
        ASSERT_EQ(chdir(Path("home").c_str()), 0);
    }
    std::string scratch;
    std::string savedFolder;
    std::optional<std::string> savedHome;
};

// Runs `answer` on the next modal window once it is shown; the timer that waits for it.
QTimer *Answer(std::function<void(QWidget *)> answer) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(window);
    });
    timer->start();
    return timer;
}

// The folder choice's answers: the caption and start folder it had, then a folder or cancel.
struct Asked {
    QString caption, start;
};
void Choose(const std::string &folder, Asked *asked) {
    Answer([folder, asked](QWidget *window) {
        auto *dialog = qobject_cast<QFileDialog *>(window);
        ASSERT_NE(dialog, nullptr) << window->metaObject()->className();
        asked->caption = dialog->windowTitle();
        asked->start = dialog->directory().absolutePath();
        if (folder.empty()) {
            dialog->reject();
            return;
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(folder));
        static_cast<QDialog *>(dialog)->accept(); // as the "Choose" button does
    });
}

bool Enter(int &status) {
    char name[] = "korvane-setup";
    char *argv[] = {name, nullptr};
    return EnterGameFolder(1, argv, status);
}

TEST_F(GameFolder, HomeIsTheSameFolderHowEverItIsNamed) {
    const std::string home = Path("home");
    fs::create_directory_symlink(home, Path("link"));
    const passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string userHome = fs::canonical(user->pw_dir).string();
    struct Case {
        const char *what;
        std::string workingFolder;
        std::optional<std::string> homeVariable; // nullopt: unset
        bool home;
    } cases[] = {
        {"HOME itself", home, home, true},
        {"HOME by a link", home, Path("link"), true},
        {"HOME with a trailing slash and a dot", home, Path("home/./"), true},
        {"another folder", Path("game"), home, false},
        {"HOME names no folder", home, Path("missing"), false},
        {"HOME unset: the user database's home", userHome, std::nullopt, true},
        {"HOME empty: the user database's home", userHome, std::string(), true},
        {"HOME unset, elsewhere", Path("game"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(chdir(c.workingFolder.c_str()), 0) << c.what;
        if (c.homeVariable)
            setenv("HOME", c.homeVariable->c_str(), 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(InHomeFolder(), c.home) << c.what;
    }
}

// The folder chosen becomes the working folder; the home folder itself is the player's choice.
TEST_F(GameFolder, ChosenFolderBecomesTheWorkingFolder) {
    for (const char *chosen : {"game", "home"}) {
        StartInHome();
        Asked asked;
        Choose(Path(chosen), &asked);
        int status = -1;
        EXPECT_TRUE(Enter(status)) << chosen;
        EXPECT_EQ(WorkingFolder(), Path(chosen));
        EXPECT_EQ(asked.caption.toStdString(), GameFolderCaption);
        EXPECT_EQ(asked.start.toStdString(), Path("home"));
    }
}

TEST_F(GameFolder, CancelEndsWithStatusZeroInPlace) {
    StartInHome();
    Asked asked;
    Choose("", &asked);
    int status = -1;
    EXPECT_FALSE(Enter(status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WorkingFolder(), Path("home"));
}

TEST_F(GameFolder, NotAskedOutsideHome) {
    setenv("HOME", Path("home").c_str(), 1);
    ASSERT_EQ(chdir(Path("game").c_str()), 0);
    bool asked = false;
    QTimer *waiting = Answer([&](QWidget *window) {
        asked = true;
        window->close();
    });
    int status = -1;
    EXPECT_TRUE(Enter(status));
    EXPECT_FALSE(asked);
    EXPECT_EQ(WorkingFolder(), Path("game"));
    delete waiting;
}

// A folder the player may not enter: the error box names it and why, and the choice is asked
// again, starting there.
TEST_F(GameFolder, FolderThatCannotBeEnteredIsAskedAgain) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to choose as another user a folder that user cannot enter";
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    const std::string locked = Path("locked");
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms(0700));
    StartInHome();

    Asked first, second;
    QString error;
    Choose(locked, &first);
    Answer([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        ASSERT_NE(box, nullptr) << window->metaObject()->className();
        error = box->text();
        Choose("", &second);
        box->accept();
    });
    ASSERT_EQ(seteuid(nobody->pw_uid), 0);
    int status = -1;
    const bool entered = Enter(status);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_FALSE(entered);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error.toStdString(),
              "The folder " + locked + " cannot be used: " + std::strerror(EACCES) + ".");
    EXPECT_EQ(second.caption.toStdString(), GameFolderCaption);
    EXPECT_EQ(second.start.toStdString(), locked);
    EXPECT_EQ(WorkingFolder(), Path("home"));
}

} // namespace
