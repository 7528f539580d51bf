// The file calls under the saving and reading of kvn.ini, one source per platform
// (files_posix.cpp, files_win32.cpp). What is done with them, and in which order, is
// savefile.cpp's alone.
#pragma once

#include "settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace settings::files {

// errno, or the system's last error.
using Error = std::uint32_t;
Error LastError();
// "what: the system's words for the error".
AnsiString Reason(const char *what, Error error);
// The errors the rules name themselves.
extern const Error kTooLarge;       // longer than start-up reads
extern const Error kIsFolder;       // a folder where the file should be
extern const Error kReadsBackWrong; // the bytes read back are not the ones written

// Whether the error says that another program holds the file open.
bool HeldOpen(Error error);

// The name the save finally writes (links followed), and an open file (closed when the last
// pointer goes): the platform's own.
struct Target;
struct File;
using TargetPtr = std::shared_ptr<const Target>;
using FilePtr = std::shared_ptr<File>;

// What is under the file's name, looked at once before a save.
struct Inspection {
    enum class Kind { Missing, Regular, Folder, Other };
    Kind kind = Kind::Missing;
    unsigned links = 1; // the names of a regular file
    TargetPtr target;
};
// Follows the links from `path` and looks at what is there. A failure is final; its result
// says why (the file cannot be reached, or the folder is one never to write in).
std::optional<TSaveResult> Inspect(const std::string &path, Inspection &found);

// Before an existing regular file is written: a read-only file is made writable where the
// platform marks it so, so that this save and the next can replace it.
struct Refusal {
    const char *what;
    Error error;
};
std::optional<Refusal> Prepare(const Inspection &found);

// Whether another program holds the file open so that it cannot be replaced.
bool HeldByAnother(const Target &target);

// ---- a new file beside the target

// Open for writing and reading; null with the error when it cannot be made.
FilePtr CreateBeside(const Target &target);
// What the new file takes over from the old one before it is written (`old` null: there is
// none): owner, group and permission bits where the platform has them. `insistOnOwner`: a new
// file that could not keep the old one's owner and group is refused with `*ownerWouldChange`.
// Returns what failed, or nothing.
std::optional<Refusal> BeforeWriting(File &file, const Inspection *old, bool insistOnOwner,
                                     bool *ownerWouldChange);
// ... and after it is closed (attributes, where they are set by name).
std::optional<Refusal> AfterClosing(File &file, const Inspection *old);
// The new file, closed, takes the target's place in one step.
bool ReplaceTarget(File &file, const Target &target);
// The new file goes: closed and deleted.
void Discard(File &file);

// ---- the file itself

// The existing file, open for reading and writing (a read-only file of the player's own may be
// made writable for it); null with the error.
FilePtr OpenForRewrite(const Target &target, const Inspection &found);
// Makes sure of room for `size` bytes before the first byte is written.
bool EnsureRoom(File &file, std::uint64_t size);
bool SizeOf(File &file, std::uint64_t &size);

// A regular file to read settings from; null where there is none.
FilePtr OpenForReading(const std::string &path);

// ---- on an open file

// Writes all of `bytes` from the start of the file.
bool WriteFromStart(File &file, std::string_view bytes);
bool Truncate(File &file, std::uint64_t size);
bool Flush(File &file);
// Up to `limit` bytes from the start, as another reader would see them; on a read error,
// false with what arrived before it.
bool ReadBack(File &file, size_t limit, std::string &out);
bool Close(File &file);

} // namespace settings::files
