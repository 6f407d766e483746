#pragma once

#include "support/Files.h"
#include "support/Processes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A temporary site for whole-program runs of Quorrin32 (copied in by the test) against mde-sim on
// the pseudo-terminal "ttyMDE": "run" is the programs' runtime and lock directory, "dialogs.log"
// records the message boxes. A process still running at the end is killed.
class ProgramSiteTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir("run"));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (QProcess* process : {&quorrin_, &sim_})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // `lines`, each ended by CR LF.
    void WriteLines(const QString& name, const std::vector<std::string>& lines) {
        Write(name, QByteArray::fromStdString(testfiles::Crlf(lines)));
    }
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts the device: mde-sim offering `lines` (as "device.txt") on "ttyMDE" with `options`;
    // returns once the terminal is there.
    void StartSim(const QByteArray& lines, const QStringList& options) {
        Write("device.txt", lines);
        sim_.start(QUORRIN_BIN_DIR "/mde-sim",
                   QStringList{"--link", Path("ttyMDE"), "--file", Path("device.txt")} + options);
        ASSERT_TRUE(sim_.waitForStarted(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Path("ttyMDE")); }, 20000));
    }
    // Starts Quorrin32 from `program`, offscreen, with the site as its working directory.
    void StartQuorrin(const QString& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        env.insert("QUORRIN_LOCK_DIR", Path("run"));
        env.insert("QUORRIN_DIALOG_LOG", Path("dialogs.log"));
        quorrin_.setProcessEnvironment(env);
        quorrin_.setWorkingDirectory(dir_.path());
        quorrin_.start(Path(program), {});
    }
    // Runs Quorrin32 from `program` to its end, then waits for the device's: both end well.
    void RunToEnd(const QString& program) {
        StartQuorrin(program);
        ASSERT_TRUE(testprocesses::Finished(quorrin_, 90000));
        EXPECT_EQ(quorrin_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quorrin_.exitCode(), 0);
        ASSERT_TRUE(testprocesses::Finished(sim_, 20000));
        EXPECT_EQ(sim_.exitCode(), 0);
    }

    QTemporaryDir dir_;
    QProcess quorrin_;
    QProcess sim_;
};
