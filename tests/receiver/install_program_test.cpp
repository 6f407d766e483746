// An install of the build tree: one program directory that runs as it stands.
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the install step into a new prefix, checks the files it put there, then starts the
// installed program with a bootstrap file that asks for French. The French syntax message in the
// dialog log shows that both that file and the module were found.
TEST(InstallProgram, PutsEveryProgramAndTheModuleIntoOneDirectoryWhereTheyAreFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath("prefix");
    QProcess install;
    install.start(QUORRIN_CMAKE_COMMAND, {"--install", QUORRIN_BUILD_DIR, "--prefix", prefix});
    ASSERT_TRUE(testprocesses::Finished(install, 120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString programDir = prefix + "/lib/quorrin";
    for (const char* program : {"Quorrin32", "Brenlo", "mde-sim", "ce-device"}) {
        const QFileInfo file(programDir + "/" + program);
        EXPECT_TRUE(file.isFile() && file.isExecutable()) << program;
    }
    EXPECT_TRUE(QFileInfo(programDir + "/Quorrin32.FRA").isFile());

    // Started from elsewhere, the program reads the bootstrap file beside it and loads the
    // French module from there.
    QFile bootstrap(programDir + "/QUORRIN.INI");
    ASSERT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write("[Quorrin]\r\nLanguage=FRA\r\n");
    // Closing writes out what QFile still buffers, so the program started below reads the whole
    // file.
    bootstrap.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
    QFile::setPermissions(dir.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess quorrin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("QUORRIN_DIALOG_LOG", dir.filePath("dialogs.log"));
    quorrin.setProcessEnvironment(env);
    // The working directory lies above the prefix, so a lookup relative to it would miss the
    // QUORRIN.INI beside the program.
    quorrin.setWorkingDirectory(dir.path());
    quorrin.start(programDir + "/Quorrin32", {"/?"});
    ASSERT_TRUE(testprocesses::Finished(quorrin, 20000));
    EXPECT_EQ(quorrin.exitCode(), 0);
    QFile dialogs(dir.filePath("dialogs.log"));
    ASSERT_TRUE(dialogs.open(QIODevice::ReadOnly));
    // A log line is the kind of box, a tab and its text. The German text begins "Syntax:", so the
    // "e" already tells the two languages apart.
    EXPECT_TRUE(dialogs.readAll().startsWith("information\tSyntaxe : QUORRIN"));
}

} // namespace
