// The settings file kvn.ini: five labelled lines that carry the player's choices to the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using AnsiString = std::string;

// The choices read back at start-up; filled once, then only read.
struct TSavedSettings {
    AnsiString DisplayDriverName; // line 1
    AnsiString SoundDriverName;   // line 3
    int32_t ModeWidth = 0;        // first number of line 2
    int32_t ModeDepth = 0;        // third number of line 2
    int32_t SamplingRate = 0;     // line 4
};

extern TSavedSettings SavedSettings;
// Back to program start: empty names and zeros.
void ResetSavedSettings();

inline constexpr const char *SettingsFileName = "kvn.ini";

// Only this much of a settings file is read, and no longer one is written; a real one is a few
// hundred bytes.
inline constexpr int32_t MaxSettingsFileBytes = 1 << 20;

// The outcome of a save; `reason` says why it failed, in words for the player, and `left` what
// a failed save left under the file's name.
struct TSaveResult {
    enum class Left {
        Previous,  // the previous file, whole and unchanged
        Nothing,   // no settings file: there was none, or something else is in the way
        Untouched, // whatever was there, untouched: it could not be reached or is no file
        Damaged,   // the file was being rewritten in place and may now be incomplete
    };
    bool ok = true;
    AnsiString reason;
    Left left = Left::Previous;
};

// Takes the choices from the dialog and replaces kvn.ini in the current directory.
TSaveResult WriteSettings();
// The file WriteSettings saves for the dialog's choices as they stand.
AnsiString ChosenSettingsText();

// Gives SavedSettings its defaults, then fills it from kvn.ini in the current directory when
// that can be opened.
void ReadSettings();

// ---- the pieces, usable on their own

// The whole file for the given values. The sound driver is written as given ("No sound" for
// the no-sound choice); the indexes are those of the sound quality and video sequence lists.
AnsiString SettingsText(const AnsiString &displayDriver, const AnsiString &videoMode,
                        const AnsiString &soundDriver, int samplingIndex, int animationIndex);

// Saves `bytes` as the file `path`; a symbolic link there is followed and stays a link. The
// new contents go to a new file beside the file and are renamed over it in one step, so that
// the previous file stays whole when anything fails. Where the folder lets no file be created
// or renamed but the file itself is writable, it is rewritten in place instead, and what a
// failed write overwrote is put back. The file keeps its permission bits (a read-only one
// becomes writable by its owner) and, where this process may set them, its owner and group; a
// new file is 0666 less the umask. A file that would not read back is not saved: one longer
// than start-up reads, or one the process cannot read.
// On Windows the path is made full (no MAX_PATH limit) and the new file renamed over the old
// with MoveFileEx; it keeps the old one's attributes but read-only. A link is followed where
// the system names its target (Wine does for a Unix symbolic link). A file another program
// holds open is reported as in use and kept. The Windows folder and its system folder are
// refused: Wine starts a program there when the game's folder has too long a path.
TSaveResult SaveSettingsFile(const std::string &path, std::string_view bytes);

// The contents of the settings file `path`, up to MaxSettingsFileBytes; false where there is no
// regular file to read. On Windows the path may be longer than MAX_PATH, and nothing is read
// from the Windows folder (see SaveSettingsFile).
bool ReadSettingsFile(const std::string &path, std::string &contents);

// Gives `saved` its defaults, then fills it from the contents by position.
void ParseSettings(std::string_view contents, TSavedSettings &saved);

// Copies contents from offset up to the first carriage return or the end, and returns the
// number of bytes scanned plus 2 (the line end). The name ends at a zero byte, as a
// zero-terminated text would.
int32_t CopyLine(std::string_view contents, AnsiString &destination, int32_t offset);
// The same scan without copying.
int32_t LineLength(std::string_view contents, int32_t offset);
// Digits, the full stop and the hyphen-minus.
bool IsNumberChar(unsigned char c);
// The run of number characters with index n (from 0) in contents from offset on, converted
// as a decimal integer; 0 when there is no such run. Values beyond 32 bits saturate.
int32_t NumberField(std::string_view contents, int32_t offset, int n);
