// The ownership and mode checks of the display helper's path, entry by entry up to the root.
#include "platform/directx/sdl/helper_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sdldx::detail {

std::string UnsafeEntry(const struct stat &entry, uid_t user, bool file) {
    if (file && !S_ISREG(entry.st_mode))
        return "is not a regular file";
    if (!file && !S_ISDIR(entry.st_mode))
        return "is not a folder";
    if (entry.st_uid != 0 && entry.st_uid != user)
        return "belongs to user " + std::to_string(entry.st_uid) +
               ", neither root nor the user running the program (" + std::to_string(user) + ")";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(entry.st_mode & 07777));
    // A sticky folder (/tmp) is still one where others make entries: the rule has no exception.
    if (entry.st_mode & S_IWOTH)
        return std::string("can be written by others (mode ") + mode + ")";
    if (entry.st_mode & S_IWGRP)
        return std::string("can be written by its group (mode ") + mode + ")";
    return "";
}

std::string UnsafePath(const std::string &path, uid_t user, std::string *resolved) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return "cannot resolve " + path + ": " + strerror(errno);
    *resolved = real;
    std::string entry = real;
    for (bool file = true;; file = false) {
        struct stat st {};
        if (stat(entry.c_str(), &st) != 0)
            return "cannot read " + entry + ": " + strerror(errno);
        const std::string why = UnsafeEntry(st, user, file);
        if (!why.empty())
            return (file ? "the file " : "the folder ") + entry + " " + why;
        if (entry == "/")
            return "";
        // The parent: everything before the last slash, or the root itself.
        const std::size_t slash = entry.find_last_of('/');
        entry.resize(slash == 0 ? 1 : slash);
    }
}

} // namespace sdldx::detail
