// Saving kvn.ini: a new file beside it renamed over it where the folder allows, the file
// rewritten in place where only the file is writable, and through a symbolic link to its target.
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Left = TSaveResult::Left;

// ReplaceBeside's `error` when only the owner or group stopped it.
constexpr int kOwnerWouldChange = -1;

AnsiString Reason(const char *what, int error) {
    return AnsiString(what) + ": " + std::strerror(error);
}

TSaveResult Failed(AnsiString reason, Left left) {
    return {false, std::move(reason), left};
}

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool WriteAll(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        at += n;
    }
    return true;
}

// Up to `limit` bytes from the start of the file; false with errno on a read error.
bool ReadUpTo(int fd, size_t limit, std::string &out) {
    out.resize(limit);
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return true;
}

// Follows symbolic links from `path` to the name that is finally written: the target of the
// last link (which need not exist yet), or `path` itself.
bool ResolveLinks(std::string path, std::string &target, struct stat &info, bool &exists) {
    for (int hops = 0; hops <= 40; ++hops) {
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return false;
            exists = false;
            target = path;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            target = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return false;
        link.resize(static_cast<size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    errno = ELOOP;
    return false;
}

// A new file beside `target`, renamed over it. `info` is the file it replaces, when it exists.
// `error` is set when the new file cannot be created or renamed, or when `keepOwner` is set and
// the new file could not be given the old one's owner and group: there writing in place may
// still succeed. Every other failure is final.
TSaveResult ReplaceBeside(const std::string &target, std::string_view bytes, const struct stat *old,
                          int &error, bool keepOwner) {
    const Left untouched = old ? Left::Previous : Left::Nothing;
    const std::string folder = FolderOf(target);
    std::string temp = folder + ".kvn.ini.XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = errno;
        return Failed(Reason("cannot create a file in the folder", error), untouched);
    }
    auto fail = [&](const char *what, bool open) {
        const int e = errno;
        if (open)
            close(fd);
        unlink(temp.c_str());
        return Failed(Reason(what, e), untouched);
    };

    mode_t mode;
    if (old) {
        // The owner and group stay where this process may keep them; failing that, a new file
        // is simply the player's own.
        if (fchown(fd, old->st_uid, old->st_gid) != 0) {
            const int groupOnly = fchown(fd, static_cast<uid_t>(-1), old->st_gid);
            (void)groupOnly;
        }
        struct stat made {};
        if (keepOwner && fstat(fd, &made) == 0 &&
            (made.st_uid != old->st_uid || made.st_gid != old->st_gid)) {
            errno = EPERM;
            error = kOwnerWouldChange;
            return fail("a new file would not keep the owner and group", true);
        }
        // A read-only file becomes writable by its owner, so that the next save can replace it.
        mode = (old->st_mode & 07777) | S_IWUSR;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0)
        return fail("cannot set the file's permissions", true);
    if (!WriteAll(fd, bytes, 0) || fsync(fd) != 0)
        return fail("cannot write", true);
    if (close(fd) != 0)
        return fail("cannot write", false);

    // A file the player cannot read back is no save: with a umask of 0777, for example.
    const int check = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (check < 0)
        return fail("the new file cannot be read back", false);
    std::string back;
    const bool read = ReadUpTo(check, bytes.size() + 1, back);
    close(check);
    if (!read)
        return fail("the new file cannot be read back", false);
    if (back != bytes) {
        errno = EIO;
        return fail("the new file reads back differently", false);
    }

    if (rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(temp.c_str());
        return Failed(Reason("cannot replace the file", error), untouched);
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const int dirfd =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        fsync(dirfd);
        close(dirfd);
    }
    return {};
}

// Rewrites the existing regular file `target` in place. Before the first byte is written the
// room for the new contents is made sure of; should a write fail all the same, the bytes it
// overwrote are put back.
TSaveResult RewriteInPlace(const std::string &target, std::string_view bytes,
                           const struct stat &old, const AnsiString &besideReason, bool *opened) {
    int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES && old.st_uid == geteuid() && !(old.st_mode & S_IWUSR) &&
        chmod(target.c_str(), (old.st_mode & 07777) | S_IWUSR) == 0)
        fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); // read-only: made writable
    if (fd < 0)
        return Failed(besideReason + "; " + Reason("cannot open the file for writing", errno),
                      Left::Previous);
    *opened = true;

    auto fail = [&](const char *what, int e, Left left) {
        close(fd);
        return Failed(Reason(what, e), left);
    };
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return fail("cannot write", errno, Left::Previous);
    const off_t size = static_cast<off_t>(bytes.size());
    if (size > now.st_size) {
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(size) > limit.rlim_cur)
            return fail("cannot write", EFBIG, Left::Previous);
        // Blocks for the whole new contents, so that the disk cannot fill up half-way.
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS)
            return fail("cannot write", errno, Left::Previous);
    }
    std::string before;
    if (!ReadUpTo(fd, bytes.size(), before))
        return fail("cannot read the file before rewriting it", errno, Left::Previous);

    if (!WriteAll(fd, bytes, 0) || ftruncate(fd, size) != 0) {
        const int e = errno;
        const bool restored = WriteAll(fd, before, 0) && ftruncate(fd, now.st_size) == 0;
        return fail("cannot write", e, restored ? Left::Previous : Left::Damaged);
    }
    if (fsync(fd) != 0)
        return fail("cannot write", errno, Left::Damaged);
    std::string back;
    if (!ReadUpTo(fd, bytes.size() + 1, back))
        return fail("the file cannot be read back", errno, Left::Damaged);
    if (back != bytes)
        return fail("the file reads back differently", EIO, Left::Damaged);
    if (close(fd) != 0)
        return Failed(Reason("cannot write", errno), Left::Damaged);
    return {};
}

} // namespace

TSaveResult SaveSettingsFile(const std::string &path, std::string_view bytes) {
    std::string target;
    struct stat info {};
    bool exists = false;
    if (!ResolveLinks(path, target, info, exists))
        return Failed(Reason("cannot reach the file", errno), Left::Untouched);
    const Left untouched = exists ? Left::Previous : Left::Nothing;

    // Start-up reads no more than this: a longer file would not read back.
    if (bytes.size() > static_cast<size_t>(MaxSettingsFileBytes))
        return Failed(Reason("the settings are longer than start-up reads", EFBIG), untouched);
    if (exists && S_ISDIR(info.st_mode))
        return Failed(Reason("cannot replace the file", EISDIR), Left::Nothing);
    if (exists && !S_ISREG(info.st_mode))
        return Failed("cannot replace the file: it is not a regular file", Left::Untouched);

    // A file with other names (hard links) is rewritten in place, so that every name keeps
    // reading the settings; so is one whose owner or group a new file could not keep (the
    // game's account, say), so that it stays readable for them.
    const bool linked = exists && info.st_nlink > 1;
    int besideError = 0;
    AnsiString besideReason = "the file has other names (hard links)";
    if (!linked) {
        TSaveResult beside =
            ReplaceBeside(target, bytes, exists ? &info : nullptr, besideError, true);
        if (beside.ok || besideError == 0 || !exists)
            return beside;
        besideReason = beside.reason;
    }
    bool opened = false;
    TSaveResult inPlace = RewriteInPlace(target, bytes, info, besideReason, &opened);
    if (inPlace.ok || opened || (!linked && besideError != kOwnerWouldChange))
        return inPlace;
    // The file itself is not writable for this player, but the folder lets them replace it:
    // the new file is then theirs and a name of its own, as saving always did.
    int error = 0;
    TSaveResult beside = ReplaceBeside(target, bytes, &info, error, false);
    return beside.ok || error == 0 ? beside : inPlace;
}
