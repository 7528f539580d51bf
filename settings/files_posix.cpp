// The file calls of the settings file on POSIX systems: file descriptors, symbolic links
// followed by hand, owner, group and permission bits kept.
#include "files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings::files {

struct Target {
    std::string path;
    struct stat info {}; // valid when the file exists
};

struct File {
    File(int f, std::string n, bool byName) : fd(f), name(std::move(n)), readByName(byName) {}
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    std::string name;
    // A new file is read back through a descriptor of its own: one the player cannot read is
    // no save.
    bool readByName = false;
};

const Error kTooLarge = EFBIG;
const Error kIsFolder = EISDIR;
const Error kReadsBackWrong = EIO;

Error LastError() {
    return static_cast<Error>(errno);
}

AnsiString Reason(const char *what, Error error) {
    return AnsiString(what) + ": " + std::strerror(static_cast<int>(error));
}

bool HeldOpen(Error) {
    return false; // nothing here keeps another program from replacing a file it has open
}

namespace {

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

bool ReadUpTo(int fd, size_t limit, std::string &out) {
    out.resize(limit);
    size_t got = 0;
    bool ok = true;
    while (got < limit) {
        const ssize_t n = pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    const int error = errno;
    out.resize(got);
    errno = error;
    return ok;
}

FilePtr Opened(int fd, std::string name, bool readByName = false) {
    if (fd < 0)
        return nullptr;
    return std::make_shared<File>(fd, std::move(name), readByName);
}

// A link in a folder that anyone may write to and only owners may delete from (a sticky folder
// such as /tmp), made by neither this user nor the folder's owner: followed, it would let that
// other user choose which of the player's files is written. The kernel refuses to follow such a
// link when fs.protected_symlinks is on; this is the same rule, whatever the setting.
bool PlantedByAnother(const std::string &link, const struct stat &info) {
    const std::string folder = FolderOf(link);
    struct stat f {};
    if (stat(folder.empty() ? "." : folder.c_str(), &f) != 0)
        return false; // the link itself cannot be read then either
    const bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
    return shared && info.st_uid != geteuid() && info.st_uid != f.st_uid;
}

} // namespace

// Follows symbolic links from `path` to the name that is finally written: the target of the
// last link (which need not exist yet), or `path` itself.
std::optional<TSaveResult> Inspect(const std::string &path, Inspection &found) {
    auto target = std::make_shared<Target>();
    std::string at = path;
    for (int hops = 0; hops <= 40; ++hops) {
        if (lstat(at.c_str(), &target->info) != 0) {
            if (errno != ENOENT)
                break;
            found.kind = Inspection::Kind::Missing;
            target->path = at;
            found.target = target;
            return std::nullopt;
        }
        if (!S_ISLNK(target->info.st_mode)) {
            const mode_t type = target->info.st_mode;
            found.kind = S_ISREG(type)   ? Inspection::Kind::Regular
                         : S_ISDIR(type) ? Inspection::Kind::Folder
                                         : Inspection::Kind::Other;
            found.links = static_cast<unsigned>(target->info.st_nlink);
            target->path = at;
            found.target = target;
            return std::nullopt;
        }
        if (PlantedByAnother(at, target->info))
            return TSaveResult{false,
                               "kvn.ini is a link that another user made in a folder anyone may "
                               "write to (" +
                                   (FolderOf(at).empty() ? std::string("./") : FolderOf(at)) +
                                   "): the file it points to is not written",
                               TSaveResult::Left::Untouched};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(at.c_str(), link.data(), link.size());
        if (n < 0)
            break;
        link.resize(static_cast<size_t>(n));
        at = link.front() == '/' ? link : FolderOf(at) + link;
        errno = ELOOP;
    }
    return TSaveResult{false, Reason("cannot reach the file", LastError()),
                       TSaveResult::Left::Untouched};
}

std::optional<Refusal> Prepare(const Inspection &) {
    return std::nullopt; // a read-only file is made writable only where that is the way
}

bool HeldByAnother(const Target &) {
    return false;
}

FilePtr CreateBeside(const Target &target) {
    std::string temp = FolderOf(target.path) + ".kvn.ini.XXXXXX";
    const int fd = mkstemp(temp.data());
    return Opened(fd, temp, true);
}

std::optional<Refusal> BeforeWriting(File &file, const Inspection *old, bool insistOnOwner,
                                     bool *ownerWouldChange) {
    mode_t mode;
    if (old) {
        const struct stat &was = old->target->info;
        // The owner and group stay where this process may keep them; failing that, a new file
        // is simply the player's own.
        if (fchown(file.fd, was.st_uid, was.st_gid) != 0) {
            const int groupOnly = fchown(file.fd, static_cast<uid_t>(-1), was.st_gid);
            (void)groupOnly;
        }
        struct stat made {};
        if (insistOnOwner && fstat(file.fd, &made) == 0 &&
            (made.st_uid != was.st_uid || made.st_gid != was.st_gid)) {
            *ownerWouldChange = true;
            return Refusal{"a new file would not keep the owner and group", EPERM};
        }
        // A read-only file becomes writable by its owner, so that the next save can replace it.
        mode = (was.st_mode & 07777) | S_IWUSR;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(file.fd, mode) != 0)
        return Refusal{"cannot set the file's permissions", LastError()};
    return std::nullopt;
}

std::optional<Refusal> AfterClosing(File &, const Inspection *) {
    return std::nullopt; // everything was taken over before writing
}

bool ReplaceTarget(File &file, const Target &target) {
    if (rename(file.name.c_str(), target.path.c_str()) != 0)
        return false;
    file.name.clear(); // nothing to delete any more
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const std::string folder = FolderOf(target.path);
    const int dirfd =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        fsync(dirfd);
        close(dirfd);
    }
    return true;
}

void Discard(File &file) {
    const int error = errno;
    if (file.fd >= 0)
        close(file.fd);
    file.fd = -1;
    if (!file.name.empty())
        unlink(file.name.c_str());
    errno = error;
}

FilePtr OpenForRewrite(const Target &target, const Inspection &) {
    const struct stat &was = target.info;
    int fd = open(target.path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES && was.st_uid == geteuid() && !(was.st_mode & S_IWUSR) &&
        chmod(target.path.c_str(), (was.st_mode & 07777) | S_IWUSR) == 0)
        fd = open(target.path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); // read-only: made writable
    return Opened(fd, target.path);
}

bool EnsureRoom(File &file, std::uint64_t size) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    // Blocks for the whole new contents, so that the disk cannot fill up half-way.
    return fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
           errno == EOPNOTSUPP || errno == ENOSYS;
}

bool SizeOf(File &file, std::uint64_t &size) {
    struct stat now {};
    if (fstat(file.fd, &now) != 0)
        return false;
    size = static_cast<std::uint64_t>(now.st_size);
    return true;
}

FilePtr OpenForReading(const std::string &path) {
    // Non-blocking, so that a pipe or device by that name cannot stall the start-up; only a
    // regular file is read.
    FilePtr file = Opened(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path);
    struct stat info {};
    if (!file || fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    return file;
}

bool WriteFromStart(File &file, std::string_view bytes) {
    return WriteAll(file.fd, bytes, 0);
}

bool Truncate(File &file, std::uint64_t size) {
    return ftruncate(file.fd, static_cast<off_t>(size)) == 0;
}

bool Flush(File &file) {
    return fsync(file.fd) == 0;
}

bool ReadBack(File &file, size_t limit, std::string &out) {
    if (!file.readByName)
        return ReadUpTo(file.fd, limit, out);
    const int fd = open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.clear();
        return false;
    }
    const bool read = ReadUpTo(fd, limit, out);
    const int error = errno;
    close(fd);
    errno = error;
    return read;
}

bool Close(File &file) {
    const int fd = file.fd;
    file.fd = -1;
    return fd < 0 || close(fd) == 0;
}

} // namespace settings::files
