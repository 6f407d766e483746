// Whole-program runs of Quorrin32, copied into a temporary program directory.
#include "support/Processes.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program directory holding the program (and its French module when built), a bootstrap file
// whose COM1 is a device that does not exist, its own runtime and lock directory ("run") and
// dialog logs.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString bin = QUORRIN_BIN_DIR;
        ASSERT_TRUE(QFile::copy(bin + "/Quorrin32", Path("Quorrin32")));
        if (QFile::exists(bin + "/Quorrin32.FRA"))
            QFile::copy(bin + "/Quorrin32.FRA", Path("Quorrin32.FRA"));
        ASSERT_TRUE(QDir(dir_.path()).mkdir("run"));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteBootstrap("");
    }
    void TearDown() override {
        for (QProcess* process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
            delete process;
        }
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    void WriteBootstrap(const QByteArray& quorrinKeys) {
        QFile file(Path("QUORRIN.INI"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Quorrin]\r\n" + quorrinKeys +
                   "[Platform]\r\nCOM1=" + Path("no-such-tty").toUtf8() + "\r\n");
    }
    // With an empty `dialogLog` the boxes are real ones (offscreen) that wait for an answer.
    QProcess* Start(const QStringList& args, const QString& dialogLog,
                    const QString& program = "Quorrin32") {
        auto* process = new QProcess;
        processes_.push_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (runtimeDir_.isEmpty())
            env.remove("XDG_RUNTIME_DIR");
        else
            env.insert("XDG_RUNTIME_DIR", runtimeDir_);
        env.insert("QUORRIN_LOCK_DIR", Path("run"));
        env.remove("QUORRIN_DIALOG_LOG");
        if (!dialogLog.isEmpty())
            env.insert("QUORRIN_DIALOG_LOG", Path(dialogLog));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir_.path());
        process->start(Path(program), args);
        EXPECT_TRUE(process->waitForStarted(20000));
        return process;
    }
    // Runs the program to its end; returns its exit code.
    int Run(const QStringList& args, const QString& dialogLog = "dialogs.log",
            const QString& program = "Quorrin32") {
        QProcess* process = Start(args, dialogLog, program);
        EXPECT_TRUE(testprocesses::Finished(*process, 20000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        return process->exitCode();
    }
    QString Read(const QString& name) const {
        QFile file(Path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }
    // What the program last run wrote to stderr.
    QString Stderr() const { return QString::fromUtf8(processes_.back()->readAllStandardError()); }
    // The boxes of the dialog log as a program writes them to stderr, each ended by a line end.
    QString BoxesOnStderr(const QString& log) const {
        QString text;
        for (const QString& line : Read(log).split('\n', Qt::SkipEmptyParts))
            text += line.section('\t', 1).replace("\\n\\r", "\n") + "\n";
        return text;
    }

    QTemporaryDir dir_;
    // The programs' XDG_RUNTIME_DIR; empty: unset.
    QString runtimeDir_ = Path("run");
    std::vector<QProcess*> processes_;
};

TEST_F(ProgramTest, QuestionMarkShowsTheSyntaxMessageAndEnds) {
    EXPECT_EQ(Run({"/?"}), 0);
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(Read("dialogs.log"),
              QString::fromUtf8("information\tSyntax: QUORRIN [/C] [/S] [/K:*.ini]\\n\\r"
                                "        /C - Parameter einstellen aktiv\\n\\r"
                                "        /S - Programm als Symbol starten\\n\\r"
                                "        /K:*.ini - Parameter gemäß Konfigurationsdatei") +
                  QString(14, ' ') + "\n");
}

// Parameters that look like the toolkit's own options are the program's parameters all the same:
// none of the four options, or one too many.
TEST_F(ProgramTest, ToolkitStyleParametersGetTheSyntaxMessage) {
    const QStringList cases[] = {{"-reverse"}, {"/C", "-style", "fusion"}};
    for (const QStringList& args : cases) {
        QFile::remove(Path("dialogs.log"));
        EXPECT_EQ(Run(args), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(Read("dialogs.log").startsWith("information\tSyntax: QUORRIN"))
            << args.join(' ').toStdString();
        EXPECT_EQ(Stderr(), BoxesOnStderr("dialogs.log"));
        EXPECT_EQ(Read("dialogs.log").count('\n'), 1) << args.join(' ').toStdString();
    }
}

TEST_F(ProgramTest, MissingSettingsFileIsNamedWithItsFullPath) {
    EXPECT_EQ(Run({"/K:missing.ini"}), 1);
    EXPECT_EQ(Read("dialogs.log"), "error\tDie Konfigurationsdatei:\\n\\r" + Path("missing.ini") +
                                       "\\n\\rkann nicht geladen werden !\n");
    EXPECT_EQ(Stderr(), "Die Konfigurationsdatei:\n" + Path("missing.ini") +
                            "\nkann nicht geladen werden !\n");
    // The settings load ran on the defaults, and the close ended the log.
    const QString log = Read("quorrin.log");
    EXPECT_TRUE(log.startsWith("R "));
    EXPECT_TRUE(log.contains("\r\nF "));
}

TEST_F(ProgramTest, SecondInstanceOnlyReportsTheFirstAndTheFirstEndsCleanlyOnSigterm) {
    QProcess* first = Start({}, "first.log");
    // The port message means the first instance holds the lock and runs its cycle.
    const QString portError =
        QString::fromUtf8("error\tSchnittstelle konnte nicht geöffnet werden!\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Read("first.log") == portError; }, 20000));

    EXPECT_EQ(Run({}, "second.log"), 1);
    EXPECT_EQ(Read("second.log"), QString::fromUtf8("information\tQuorrin läuft bereits\n"));
    EXPECT_EQ(Stderr(), QString::fromUtf8("Quorrin läuft bereits\n"));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(Read("first.log"), portError);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(testprocesses::Finished(*first, 20000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    // The second instance never loaded its settings: the first's start and end lines only.
    const QStringList lines = Read("quorrin.log").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("R "));
    EXPECT_TRUE(lines[1].startsWith("F "));
}

// A login session and a service of one user see other runtime directories (or none): the user's
// one instance is refused all the same.
TEST_F(ProgramTest, SecondInstanceIsRefusedWhateverItsRuntimeDirectory) {
    QProcess* first = Start({}, "first.log");
    const QString portError =
        QString::fromUtf8("error\tSchnittstelle konnte nicht geöffnet werden!\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Read("first.log") == portError; }, 20000));

    ASSERT_TRUE(QDir(dir_.path()).mkdir("other-run"));
    QFile::setPermissions(Path("other-run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& runtime : {QString(), Path("other-run")}) {
        SCOPED_TRACE(runtime.isEmpty() ? "unset" : "another one");
        runtimeDir_ = runtime;
        QFile::remove(Path("second.log"));
        EXPECT_EQ(Run({}, "second.log"), 1);
        EXPECT_EQ(Read("second.log"), QString::fromUtf8("information\tQuorrin läuft bereits\n"));
        EXPECT_EQ(first->state(), QProcess::Running);
    }
    EXPECT_EQ(Read("first.log"), portError);
    // Only the first one loaded its settings.
    EXPECT_EQ(Read("quorrin.log").split("\r\n", Qt::SkipEmptyParts).size(), 1);
}

// A run killed while it stored left scratch files of half a file; the next start removes them
// from the receive directory, its device subdirectories and the configurations' directory.
TEST_F(ProgramTest, StartRemovesScratchFilesThatAKilledRunLeft) {
    WriteBootstrap("Receivepath=" + Path("Daten").toUtf8() + "\r\n");
    for (const char* dir : {"Daten", "Daten/012045", "Konvert"})
        ASSERT_TRUE(QDir(dir_.path()).mkpath(dir));
    const QString ended = QString::number(testprocesses::EndedProcessId());
    const QStringList stale = {"Daten/.ZEMREC.045." + ended + ".0.tmp",
                               "Daten/012045/.ZEMREC.001." + ended + ".3.tmp",
                               "Konvert/.Quorrin32.pkk." + ended + ".0.tmp"};
    // A stored file, and the scratch file of a process that runs (this one).
    const QStringList kept = {"Daten/ZEMREC.045",
                              "Daten/.ZEMREC.046." + QString::number(getpid()) + ".0.tmp"};
    for (const QString& name : stale + kept) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("AD half a file");
    }

    QProcess* process = Start({}, "dialogs.log");
    // The port message comes at the first idle call, after the start-up.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Read("dialogs.log").contains("Schnittstelle konnte nicht"); }, 20000));
    for (const QString& name : stale)
        EXPECT_FALSE(QFile::exists(Path(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_EQ(Read(name), "AD half a file") << name.toStdString();
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    EXPECT_TRUE(testprocesses::Finished(*process, 20000));
}

// Without the runtime directory the program does not start: the box, its text on stderr, status 1.
TEST_F(ProgramTest, UnusableRuntimeDirectoryEndsTheStartWithStatusOne) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("elsewhere"));
    ASSERT_TRUE(QFile::link(Path("elsewhere"), Path("run/quorrin")));
    EXPECT_EQ(Run({}), 1);
    EXPECT_TRUE(Read("dialogs.log").startsWith("error\tQuorrin kann nicht starten: "))
        << Read("dialogs.log").toStdString();
    EXPECT_EQ(Stderr(), BoxesOnStderr("dialogs.log"));
    EXPECT_FALSE(QFile::exists(Path("quorrin.log")));
}

// Without a display to show its window on, the program says so and ends with status 1, as it
// does when the display named cannot be reached; it does not abort.
TEST_F(ProgramTest, StartWithoutADisplayEndsWithStatusOne) {
    const struct {
        const char* name;
        std::map<QString, QString>
            set; // the rest of DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM unset
    } cases[] = {
        {"no display named", {}},
        {"a display nobody serves", {{"DISPLAY", ":4711"}, {"QT_QPA_PLATFORM", "xcb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        for (const auto& [name, value] : c.set)
            env.insert(name, value);
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        env.insert("QUORRIN_DIALOG_LOG", Path("dialogs.log"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir_.path());
        process.start(Path("Quorrin32"), {});
        ASSERT_TRUE(testprocesses::Finished(process, 20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString said = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(said.contains("Quorrin32 kann nicht starten: keine Anzeige"))
            << said.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("dialogs.log")));
    EXPECT_FALSE(QFile::exists(Path("quorrin.log")));
}

// A termination signal ends the program while a box of the start-up waits for its answer: the
// box goes, the close handler runs, and nothing of the start-up goes on after it.
TEST_F(ProgramTest, SignalEndsTheProgramWhileAStartUpBoxIsOpen) {
    const struct {
        const char* name;
        QByteArray keys;
        bool logged; // the box comes after the log was opened
    } cases[] = {
        {"port failure at the first idle call", "", true},
        {"receive directory missing during the settings load",
         "Receivepath=" + Path("no-such-dir").toUtf8() + "\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBootstrap(c.keys);
        QFile::remove(Path("quorrin.log"));
        QProcess* process = Start({}, {});
        // The lock is taken right before the window shows; the box follows within moments.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QDir(Path("run")).entryList(QDir::Files).contains("rec.lock"); }, 20000));
        if (c.logged) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return Read("quorrin.log").startsWith("R "); }, 20000));
        }
        QTest::qWait(1500);
        ASSERT_EQ(process->state(), QProcess::Running) << "the box should be waiting";
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        ASSERT_TRUE(testprocesses::Finished(*process, 20000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        const QStringList lines = Read("quorrin.log").split("\r\n", Qt::SkipEmptyParts);
        if (c.logged) {
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[0].startsWith("R "));
            EXPECT_TRUE(lines[1].startsWith("F "));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << "the load went on after the box";
        }
    }
}

TEST_F(ProgramTest, FrenchModuleTranslatesTheMessages) {
    if (!QFile::exists(Path("Quorrin32.FRA")))
        GTEST_SKIP() << "the French module is not built";
    WriteBootstrap("Language=FRA\r\n");
    EXPECT_EQ(Run({"/?"}), 0);
    EXPECT_TRUE(Read("dialogs.log").startsWith("information\tSyntaxe : QUORRIN"));

    // Anything but exactly "FRA" keeps the German texts.
    WriteBootstrap("Language=fra\r\n");
    QFile::remove(Path("dialogs.log"));
    EXPECT_EQ(Run({"/?"}), 0);
    EXPECT_TRUE(Read("dialogs.log").startsWith("information\tSyntax: QUORRIN"));
}

// The reason a box gives for a file or directory that cannot be used is in the interface
// language too.
TEST_F(ProgramTest, FrenchBoxesGiveTheirReasonInFrench) {
    if (!QFile::exists(Path("Quorrin32.FRA")))
        GTEST_SKIP() << "the French module is not built";
    WriteBootstrap("Language=FRA\r\n");
    ASSERT_EQ(mkfifo(Path("fifo.ini").toUtf8().constData(), 0600), 0);
    EXPECT_EQ(Run({"/K:fifo.ini"}), 1);
    EXPECT_EQ(Read("dialogs.log").toStdString(),
              "error\tE/A-Fehler 22: " + Path("fifo.ini").toStdString() +
                  " (n'est pas un fichier ordinaire)\n");

    QFile::remove(Path("dialogs.log"));
    ASSERT_TRUE(QDir(Path("run/quorrin")).removeRecursively());
    QFile runtime(Path("run/quorrin"));
    ASSERT_TRUE(runtime.open(QIODevice::WriteOnly));
    runtime.close();
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(Read("dialogs.log").toStdString(),
              "error\tQuorrin ne peut pas démarrer : " + Path("run/quorrin").toStdString() +
                  " est inutilisable (n'est pas un répertoire).\n");
}

// The program in a directory beyond ASCII finds its bootstrap file and French module there, and a
// parameter beyond ASCII names its file; one that CP1252 cannot hold stops the start with a box,
// before anything is read or written.
TEST_F(ProgramTest, ProgramDirectoryAndParametersBeyondAscii) {
    const QString site = QString::fromUtf8("Au\u00dfendienst");
    ASSERT_TRUE(QDir(dir_.path()).mkdir(site));
    for (const char* file : {"Quorrin32", "Quorrin32.FRA"})
        QFile::copy(Path(file), Path(site + "/" + file));
    QFile bootstrap(Path(site + "/QUORRIN.INI"));
    ASSERT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(
        "[Quorrin]\r\nLanguage=FRA\r\n[Platform]\r\nCOM1=" + Path("no-such-tty").toUtf8() + "\r\n");
    bootstrap.close();
    const bool french = QFile::exists(Path(site + "/Quorrin32.FRA"));

    EXPECT_EQ(Run({QString::fromUtf8("/K:Donn\u00e9es.ini")}, "dialogs.log", site + "/Quorrin32"),
              1);
    const QString missing = Read("dialogs.log");
    EXPECT_TRUE(missing.startsWith("error\t")) << missing.toStdString();
    EXPECT_TRUE(missing.contains(Path(site + QString::fromUtf8("/Donn\u00e9es.ini"))))
        << missing.toStdString();
    if (french) {
        EXPECT_FALSE(missing.contains("Konfigurationsdatei")) << missing.toStdString();
    }
    EXPECT_TRUE(Read("quorrin.log").startsWith("R "));

    QFile::remove(Path("dialogs.log"));
    QFile::remove(Path("quorrin.log"));
    const QString unheld = QString::fromUtf8("/K:\u03a9.ini");
    EXPECT_EQ(Run({unheld}, "dialogs.log", site + "/Quorrin32"), 1);
    const QString refused = Read("dialogs.log");
    EXPECT_EQ(Stderr(), BoxesOnStderr("dialogs.log"));
    EXPECT_TRUE(refused.startsWith("error\t")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("'" + unheld + "'")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("Windows-1252")) << refused.toStdString();
    EXPECT_EQ(refused.count('\n'), 1);
    EXPECT_FALSE(QFile::exists(Path("quorrin.log")));
}

} // namespace
