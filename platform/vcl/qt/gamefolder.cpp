// The dialog program's command line on Linux and the game's folder it works in.
#include "platform/vcl/qt/gamefolder.h"

#include "platform/vcl/forms.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Parses the command line and settles which folder becomes the process's working folder before the
// dialog runs. EnterGameFolder chains two steps: TakeCommandLine handles the arguments and may
// enter a named folder, then ChooseGameFolder asks for one if none was named and the program sits
// in the home folder. Both routes go through Enter, which changes the folder and reports failure
// as text. The steps share folderGiven, so TakeCommandLine has to run first. A false result means
// the program ends with the status that was set.
const char *const GameFolderCaption = "Spielordner von Korvane w\xC3\xA4hlen (kvn.ini wird dort "
                                      "gespeichert)";

namespace {

// The name the program was started by, for its messages: the other name of the same program
// reads the same.
std::string ProgramName(const char *argv0) {
    if (!argv0 || !*argv0)
        return ExecutableName();
    // Keeps what follows the last slash: "/opt/bin/setup" gives "setup", and a name without a
    // slash stays whole.
    const char *slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

std::string Usage(const std::string &name) {
    return "usage: " + name + " [FOLDER]\n       " + name +
           " --help | --version\n"
           "  Korvane Setup: the dialog in which the display driver, video mode and sound\n"
           "  of the game Korvane are chosen. It reads kvn.ini in FOLDER, the game's\n"
           "  folder, and \"Fertig\" saves the choices there, where the game reads them.\n"
           "  Without FOLDER it uses the current folder; when that is the home folder (as\n"
           "  when started from the desktop's menu), it first asks for the game's folder,\n"
           "  and cancelling that ends it without saving. A FOLDER that begins with '-'\n"
           "  goes after \"--\".\n"
           "  --help     this text\n"
           "  --version  the program's version\n"
           "Exit status: 0 when the dialog or the folder choice ends, saved or not; 1 no\n"
           "  display to show it on; 2 a wrong argument, or a FOLDER that cannot be used.\n"
           "The device report " +
           name + "-probe says why a display or a sound device\n  is not offered.\n";
}

// Whether all of `text` reached standard output.
bool Print(const std::string &text) {
    // fwrite may only fill the buffer, so a write error can first show up at the flush; both must
    // succeed.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

// Makes `folder` the working folder; on failure, why not, in a few words.
std::string Enter(const char *folder) {
    struct stat entry {};
    // stat follows symbolic links, so a link to a folder passes the check below.
    if (stat(folder, &entry) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "it does not exist" : std::strerror(errno);
    if (!S_ISDIR(entry.st_mode))
        return "it is not a folder";
    // Can still fail for an existing folder, for instance without search permission on it.
    if (chdir(folder) != 0)
        return std::strerror(errno);
    // The empty string means success; callers test it with empty().
    return "";
}

// Asks for the game's folder until one is entered; false when the player cancels.
bool AskForGameFolder() {
    Application->Initialize(); // ends the process when there is no display
    QString start = QDir::currentPath();
    for (;;) {
        const QString chosen =
            QFileDialog::getExistingDirectory(nullptr, QString::fromUtf8(GameFolderCaption), start);
        if (chosen.isEmpty())
            return false;
        // Turns Qt's string into the file name bytes that stat and chdir take.
        const QByteArray folder = QFile::encodeName(chosen);
        const std::string why = Enter(folder.constData());
        if (why.empty())
            return true;
        ShowErrorBox(Application->Title(),
                     "The folder " + folder.toStdString() + " cannot be used: " + why + ".");
        // The next round opens at the refused folder, so the player can correct the choice from
        // there.
        start = chosen;
    }
}

} // namespace

bool InHomeFolder() {
    std::string home;
    if (const char *variable = std::getenv("HOME"); variable && *variable)
        home = variable;
    else if (const passwd *user = getpwuid(getuid()); user && user->pw_dir)
        home = user->pw_dir;
    struct stat here {
    }, there{};
    // Device and inode together identify a folder, so a home path reached through a symbolic link
    // still matches. If no home is known or either stat fails, the answer is false and no folder
    // is asked for.
    return !home.empty() && stat(".", &here) == 0 && stat(home.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

namespace {
bool folderGiven = false; // the command line named the game's folder
} // namespace

bool TakeCommandLine(int argc, char **argv, int &status) {
    folderGiven = false;
    const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
    std::vector<const char *> folders;
    // Cleared by the first "--"; after it, "-- --help" names a folder called "--help".
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (options && !std::strcmp(argument, "--")) {
            options = false;
        } else if (options && !std::strcmp(argument, "--help")) {
            // Arguments are handled left to right, so "a b --help" prints the help before the
            // folders are counted.
            status = Print(Usage(name)) ? 0 : 1;
            return false;
        } else if (options && !std::strcmp(argument, "--version")) {
            status = Print(name + " (Korvane Setup) " KVN_VERSION "\n") ? 0 : 1;
            return false;
        } else if (options && argument[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n%s", name.c_str(), argument,
                         Usage(name).c_str());
            status = 2;
            return false;
        } else {
            folders.push_back(argument);
        }
    }
    // Checked after the loop, so no folder is entered until the whole line has been read.
    if (folders.size() > 1) {
        std::fprintf(stderr, "%s: one game folder at most, %zu given\n%s", name.c_str(),
                     folders.size(), Usage(name).c_str());
        status = 2;
        return false;
    }
    if (folders.size() == 1) {
        const std::string why = Enter(folders[0]);
        if (why.empty()) {
            folderGiven = true;
            return true;
        }
        std::fprintf(stderr, "%s: cannot use \"%s\" as the game folder: %s\n", name.c_str(),
                     folders[0], why.c_str());
        status = 2;
        return false;
    }
    return true;
}

bool ChooseGameFolder(int &status) {
    // The order matters: a named folder skips the question even if it is the home folder, and the
    // display is needed only once the first two tests hold.
    if (!folderGiven && InHomeFolder() && !AskForGameFolder()) {
        status = 0;
        return false;
    }
    return true;
}

bool EnterGameFolder(int argc, char **argv, int &status) {
    return TakeCommandLine(argc, argv, status) && ChooseGameFolder(status);
}
