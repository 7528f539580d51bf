// The dialog's console face: the dialog's own start-up on a form that is never shown, the
// choices applied through its handlers, and the save through its writer.
#pragma once

#include <optional>
#include <string>

namespace report {

// Exit statuses beyond the report's 0 (done), 1 (output failed) and 2 (usage).
inline constexpr int kRefused = 3;    // a choice is not in its list or cannot be chosen
inline constexpr int kSaveFailed = 4; // kvn.ini could not be saved

struct WriteOptions {
    std::optional<std::string> display, mode, sound, rate, video;
    bool dryRun = false, json = false;
    bool AnyChoice() const { return display || mode || sound || rate || video; }
};

// Runs the dialog's start-up, applies the choices (or asks for them on a terminal when none is
// given), and saves or prints; returns the exit status.
int Write(const WriteOptions &options, int argc, char **argv);

} // namespace report
