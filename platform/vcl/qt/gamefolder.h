// The dialog program's command line on Linux, and the game's folder the program works in:
//   NAME [--help | --version | [--] FOLDER]
// The dialog reads and saves kvn.ini in its working folder. Started from the desktop's menu that
// is the home folder, where the game reads nothing: there the player is asked for the game's
// folder first, before anything tests a display.
#pragma once

#include <string>

// Takes the command line: --help and --version answer, a wrong argument or a FOLDER that cannot
// be entered is refused (status 2), a FOLDER given becomes the working folder. True: the
// start-up goes on. False: the program ends with `status` (0 after --help or --version). Needs
// no display.
bool TakeCommandLine(int argc, char **argv, int &status);

// Started in the home folder with no FOLDER on the command line: asks for the game's folder and
// enters it. True: the start-up goes on. False: the player cancelled (`status` 0). Asking needs
// the display: without one the process ends with the application's one-line message and status 1.
bool ChooseGameFolder(int &status);

// Both in turn.
bool EnterGameFolder(int argc, char **argv, int &status);

// The caption of the folder choice.
extern const char *const GameFolderCaption;

// Whether the working folder is the user's home folder ($HOME, or the user database's home when
// HOME is unset or empty), compared as a file, not by name.
bool InHomeFolder();
