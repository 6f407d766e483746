#pragma once

#include <QProcess>
#include <QTest>

namespace testprocesses {

// True once `process` has ended, within `ms`. QProcess::waitForFinished() answers false for a
// process whose end the event loop has already seen (for instance while a test waited for a
// file), so the state is what counts.
inline bool Finished(QProcess& process, int ms) {
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
}

} // namespace testprocesses
