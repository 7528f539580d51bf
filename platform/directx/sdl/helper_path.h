// Whether a program file is safe to run as the display helper, by the rule OpenSSH and sudo
// apply to what they run: the file and every folder above it, up to the root, belong to root
// or to the user running the program, and neither their group nor others may write to them.
// Otherwise whoever can write there could have put a program of their own in its place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace sdldx::detail {

// Why one entry of the path (the file itself when `file`) makes it unsafe, in plain words
// ("can be written by others (mode 0777)"); empty when it does not.
std::string UnsafeEntry(const struct stat &entry, uid_t user, bool file);

// Why the file at `path` is not safe for `user` to run, naming the entry at fault; empty when
// it is. `resolved` gets the path with links and ".." resolved: the one to run.
std::string UnsafePath(const std::string &path, uid_t user, std::string *resolved);

} // namespace sdldx::detail
