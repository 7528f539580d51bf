// Whether a program file is safe to run as the display helper, by the rule OpenSSH and sudo
// apply to what they run: the file and every folder above it, up to the root, belong to root
// or to the user running the program, and neither their group nor others may write to them.
// Otherwise whoever can write there could have put a program of their own in its place.
//
// One exception, the kernel's own reasoning for sticky folders such as /tmp: in a folder with
// the sticky bit only the folder's owner and an entry's owner may rename, remove or replace
// that entry. So a sticky folder of root's that others may write to is safe to pass through
// when the entry in it on the way to the helper belongs to root or to the user: a clone or a
// copy of the programs in a folder of one's own under /tmp.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace sdldx::detail {

// Why one entry of the path makes it unsafe, in plain words ("can be written by others (mode
// 0777)"); empty when it does not. `below` is the entry in this folder on the way to the file;
// null for the file itself.
std::string UnsafeEntry(const struct stat &entry, uid_t user, const struct stat *below);

// Why the file at `path` is not safe for `user` to run, naming the entry at fault; empty when
// it is. `resolved` gets the path with links and ".." resolved: the one to run.
std::string UnsafePath(const std::string &path, uid_t user, std::string *resolved);

} // namespace sdldx::detail
