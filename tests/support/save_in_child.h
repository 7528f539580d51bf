// Runs a save in a forked child, for faults that must not touch the test process itself
// (dropped privileges, resource limits, a deleted working folder); gives back the child's
// outcome, reason and what it left on disk.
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
        const std::string report = static_cast<char>('0' + static_cast<int>(r.left)) + r.reason;
        const ssize_t ignored = write(fds[1], report.data(), report.size());
        (void)ignored;
        _exit(r.ok ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (report.empty())
        return {false, "the child reported nothing (status " + std::to_string(status) + ")",
                TSaveResult::Left::Untouched};
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, report.substr(1),
            static_cast<TSaveResult::Left>(report[0] - '0')};
}

} // namespace testsupport
