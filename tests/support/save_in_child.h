// Runs a save in a forked child, for faults that must not touch the test process itself
// (dropped privileges, resource limits); gives back the child's outcome and reason.
#pragma once

#include "settings/settings.h"

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline TSaveResult SaveInChild(const std::function<TSaveResult()> &save) {
    int fds[2];
    if (pipe(fds) != 0)
        return {false, "pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const TSaveResult r = save();
        const ssize_t ignored = write(fds[1], r.reason.data(), r.reason.size());
        (void)ignored;
        _exit(r.ok ? 0 : 1);
    }
    close(fds[1]);
    std::string reason;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        reason.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, reason};
}

} // namespace testsupport
