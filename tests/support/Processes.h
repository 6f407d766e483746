#pragma once

#include <QProcess>
#include <QTest>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testprocesses {

// True once `process` has ended, within `ms`. QProcess::waitForFinished() answers false for a
// process whose end the event loop has already seen (for instance while a test waited for a
// file), so the state is what counts.
inline bool Finished(QProcess& process, int ms) {
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
}

// The number of a process that has just ended (and was reaped): no process runs under it.
inline pid_t EndedProcessId() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace testprocesses
