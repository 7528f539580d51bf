// A real, small disk for save faults: a tmpfs mounted in a mount namespace of this process's
// own, which nothing else sees and which goes away with the process.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Creates `dir` and mounts a disk of `bytes` there; returns why not, empty on success.
inline std::string MountSmallDisk(const std::string &dir, size_t bytes) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return std::string("mkdir: ") + std::strerror(errno);
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return {};
}

inline void UnmountSmallDisk(const std::string &dir) {
    umount2(dir.c_str(), MNT_DETACH);
}

// Fills the disk with `dir`/filler until no space is left, then frees `leaveFree` bytes again.
inline void FillSmallDisk(const std::string &dir, size_t leaveFree) {
    const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    off_t size = 0;
    for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;)
        size += n;
    const off_t keep =
        size > static_cast<off_t>(leaveFree) ? size - static_cast<off_t>(leaveFree) : 0;
    const int truncated = ftruncate(fd, keep);
    (void)truncated; // a filler that stays full only makes the fault come sooner
    close(fd);
}

} // namespace testsupport
