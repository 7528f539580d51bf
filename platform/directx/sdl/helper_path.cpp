// The ownership and mode checks of the display helper's path, entry by entry up to the root.
#include "platform/directx/sdl/helper_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sdldx::detail {
namespace {

bool RootOrUser(uid_t owner, uid_t user) {
    return owner == 0 || owner == user;
}

std::string Stranger(uid_t owner, uid_t user) {
    return "user " + std::to_string(owner) + ", neither root nor the user running the program (" +
           std::to_string(user) + ")";
}

} // namespace

std::string UnsafeEntry(const struct stat &entry, uid_t user, const struct stat *below) {
    const bool file = below == nullptr;
    if (file && !S_ISREG(entry.st_mode))
        return "is not a regular file";
    if (!file && !S_ISDIR(entry.st_mode))
        return "is not a folder";
    if (!RootOrUser(entry.st_uid, user))
        return "belongs to " + Stranger(entry.st_uid, user);
    if (!(entry.st_mode & (S_IWOTH | S_IWGRP)))
        return "";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(entry.st_mode & 07777));
    const std::string open = std::string("can be written by ") +
                             (entry.st_mode & S_IWOTH ? "others" : "its group") + " (mode " + mode +
                             ")";
    // The sticky bit keeps the other writers from renaming, removing or replacing the entry on
    // the way, as long as neither it nor the folder is theirs. A file's sticky bit means nothing.
    if (file || !(entry.st_mode & S_ISVTX))
        return open;
    if (entry.st_uid != 0)
        return open + " and belongs to user " + std::to_string(entry.st_uid) +
               ": a sticky folder is passed only when it is root's";
    if (!RootOrUser(below->st_uid, user))
        return open + ", and the entry in it on the way belongs to " +
               Stranger(below->st_uid, user) + ", who may replace it";
    return "";
}

std::string UnsafePath(const std::string &path, uid_t user, std::string *resolved) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return "cannot resolve " + path + ": " + strerror(errno);
    *resolved = real;
    std::string entry = real;
    struct stat below {};
    for (bool file = true;; file = false) {
        struct stat st {};
        if (stat(entry.c_str(), &st) != 0)
            return "cannot read " + entry + ": " + strerror(errno);
        const std::string why = UnsafeEntry(st, user, file ? nullptr : &below);
        if (!why.empty())
            return (file ? "the file " : "the folder ") + entry + " " + why;
        if (entry == "/")
            return "";
        below = st;
        // The parent: everything before the last slash, or the root itself.
        const std::size_t slash = entry.find_last_of('/');
        entry.resize(slash == 0 ? 1 : slash);
    }
}

} // namespace sdldx::detail
