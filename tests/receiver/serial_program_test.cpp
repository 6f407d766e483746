// Whole-program receptions: Quorrin32 copied into a temporary program directory polls mde-sim on
// a pseudo-terminal.
#include "support/ProgramSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SerialProgramTest : public ProgramSiteTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramSiteTest::SetUp());
        ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("Quorrin32")));
        QDir(dir_.path()).mkdir("Daten");
    }

    // Starts the device, its wire traced into "wire.trace".
    void StartDevice(const QByteArray& lines, const QStringList& options) {
        sim_.setProgram(QString());
        StartSim(lines, QStringList{"--trace", Path("wire.trace"), "--time-limit", "60", "--linger",
                                    "60000"} +
                            options);
    }
    // Starts Quorrin32 ("automatisch nach Empfang" unless the keys say otherwise) on the device.
    void StartReceiver(const QByteArray& keys,
                       const QByteArray& mode = "automatisch nach Empfang") {
        const QByteArray paths = sitePaths_.isEmpty()
                                     ? "Receivepath=" + Path("Daten").toUtf8() +
                                           "\r\nReceivelog=" + Path("quorrin.log").toUtf8() + "\r\n"
                                     : sitePaths_;
        Write("QUORRIN.INI", "[Quorrin]\r\nReceivemode=" + mode + "\r\n" + paths + keys +
                                 "[Platform]\r\nCOM1=" + Path("ttyMDE").toUtf8() + "\r\n");
        StartQuorrin("Quorrin32");
        ASSERT_TRUE(quorrin_.waitForStarted(20000));
    }
    // Runs Quorrin32 to its end ("automatisch nach Empfang") against the device.
    void RunReception(const QByteArray& keys) {
        StartReceiver(keys);
        ASSERT_TRUE(testprocesses::Finished(quorrin_, 60000));
        EXPECT_EQ(quorrin_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quorrin_.exitCode(), 0);
        // The device stays on the line until the receiver has ended: a line that hangs up
        // earlier is a port failure and written to the log.
        sim_.terminate();
        ASSERT_TRUE(testprocesses::Finished(sim_, 20000));
        EXPECT_EQ(sim_.exitCode(), 0) << Read("wire.trace").toStdString();
    }
    // The trace's byte chunks of one direction ("R>D" or "D>R"), joined.
    QByteArray Wire(const char* direction) const {
        QByteArray bytes;
        for (const QByteArray& line : Read("wire.trace").split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2 || fields[1] != direction)
                continue;
            for (int i = 2; i < fields.size(); ++i)
                bytes.append(char(fields[i].toInt(nullptr, 16)));
        }
        return bytes;
    }

    QByteArray sitePaths_; // the path keys in place of "Daten" and "quorrin.log"
};

TEST_F(SerialProgramTest, ReceivesAFileWithARetryAndEnds) {
    StartDevice("ADINVENTUR 1.0\nAR4711 0012\nAR4712 0003\n",
                {"--ident-z", "AD", "--corrupt", "2"});
    RunReception("Filename=ZEMREC\r\n");

    EXPECT_EQ(Read("quorrin.$$$"), "ADINVENTUR 1.0\r\nAR4711 0012\r\nAR4712 0003\r\n");
    // Poll; identification twice acknowledged; header; the corrupted block refused once; the
    // rest; EOT; the end of the transfer.
    EXPECT_EQ(Wire("R>D"), QByteArray("\x16\x16\x16\x05"
                                      "\x06\x06"
                                      "\x06"
                                      "\x15\x06"
                                      "\x06"
                                      "\x06\x10\x12"));
    EXPECT_EQ(Read("dialogs.log"), "");
    const QByteArray log = Read("quorrin.log");
    EXPECT_TRUE(log.startsWith("R ")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\nF ")) << log.toStdString();
    EXPECT_FALSE(log.contains("Fehler")) << log.toStdString();
}

// A cable pulled in the middle of a transfer: the device heard no "done" and keeps its data, so
// what arrived of them is neither kept nor boxed; the log says the transfer broke off.
TEST_F(SerialProgramTest, TransferThatBrokeOffIsNeitherKeptNorBoxed) {
    StartDevice("ADINVENTUR 1.0\nAR4711 0012\nAR4712 0003\n", {"--silence", "2:12"});
    StartReceiver("Filename=ZEMREC\r\n");
    ASSERT_TRUE(testprocesses::Finished(quorrin_, 60000));
    EXPECT_EQ(quorrin_.exitCode(), 0);
    sim_.terminate();
    ASSERT_TRUE(testprocesses::Finished(sim_, 20000));
    EXPECT_EQ(sim_.exitCode(), 1) << "its one transfer failed";

    EXPECT_TRUE(QDir(Path("Daten")).isEmpty());
    EXPECT_EQ(QDir(dir_.path()).entryList({"quorrin.$$$.*"}, QDir::Files), QStringList{});
    EXPECT_EQ(Read("dialogs.log"), "");
    EXPECT_TRUE(Read("quorrin.log")
                    .contains("  Fehler:  \xDC"
                              "bertragung unterbrochen"))
        << Read("quorrin.log").toStdString();
}

// A site beyond ASCII: its settings hold CP1252 bytes, the files on disk have UTF-8 names, and
// the name the device carries in its data names the stored file in the same way.
TEST_F(SerialProgramTest, ReceptionAtASiteBeyondAscii) {
    const QString site = Path(QString::fromUtf8("Au\u00dfendienst"));
    ASSERT_TRUE(QDir().mkpath(site + QString::fromUtf8("/Donn\u00e9es")));
    sitePaths_ = "Receivepath=" + (site + QString::fromUtf8("/Donn\u00e9es")).toLatin1() +
                 "\r\nReceivelog=" + (site + QString::fromUtf8("/Gr\u00f6\u00dfe.log")).toLatin1() +
                 "\r\nTempfilepath=" + site.toLatin1() + "\r\n";
    StartDevice("ADGr\xF6\xDF"
                "e.DAT\nABone\n",
                {});
    RunReception("Filename=QALNAME\r\n");

    QFile stored(site + QString::fromUtf8("/Donn\u00e9es/Gr\u00f6\u00dfe.DAT"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly))
        << QDir(site + QString::fromUtf8("/Donn\u00e9es")).entryList().join(' ').toStdString();
    EXPECT_EQ(stored.readAll(), "ADGr\xF6\xDF"
                                "e.DAT\r\nABone\r\n");
    EXPECT_TRUE(QFile::exists(site + "/quorrin.$$$"));
    QFile log(site + QString::fromUtf8("/Gr\u00f6\u00dfe.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("R "));
    EXPECT_EQ(Read("dialogs.log"), "");
}

TEST_F(SerialProgramTest, SplitReceptionIsStoredNextToExistingZemrecFilesWithoutTouchingThem) {
    Write("Daten/ZEMREC.001", "kept 1\r\n");
    Write("Daten/zemrec.003", "kept 3\r\n");
    // Type 8 data: every line starting like the first begins a new stored file.
    StartDevice("ADFIRST\nABone\nADSECOND\nABtwo\nADTHIRD\n", {});
    RunReception("Filename=ZEMREC\r\n");

    EXPECT_EQ(Read("Daten/ZEMREC.001"), "kept 1\r\n");
    EXPECT_EQ(Read("Daten/zemrec.003"), "kept 3\r\n");
    EXPECT_EQ(Read("Daten/ZEMREC.002"), "ADFIRST\r\nABone\r\n");
    EXPECT_EQ(Read("Daten/ZEMREC.004"), "ADSECOND\r\nABtwo\r\n");
    EXPECT_EQ(Read("Daten/ZEMREC.005"), "ADTHIRD\r\n");
    EXPECT_EQ(QDir(Path("Daten")).entryList(QDir::Files).size(), 5);
}

// The temp file may lie where other users can write (a shared temp directory): what is no
// regular file, a link planted at its name, or a file another user made or everyone may change,
// is never written. The receiver says so, and the device, told nothing but the abort, keeps
// the data. Nothing waits on a FIFO.
TEST_F(SerialProgramTest, TempFileThatIsNoRegularFileOrNotTheUsersOwnIsRefused) {
    const std::string temp = Path("quorrin.$$$").toStdString();
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string box; // how the box begins
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0); },
         "error\tE/A-Fehler 22: " + temp + " (ist keine reguläre Datei)\n"},
        {"a link to another file",
         [&] { ASSERT_EQ(symlink(Path("victim.txt").toUtf8().constData(), temp.c_str()), 0); },
         "error\tE/A-Fehler 40: " + temp + " (ist ein symbolischer Link)\n"},
        // Giving it to another user needs root; everyone may write it either way.
        {"a file everyone may write",
         [&] {
             Write("quorrin.$$$", "");
             ASSERT_EQ(chmod(temp.c_str(), 0666), 0);
             [[maybe_unused]] const int given = chown(temp.c_str(), geteuid() + 4242, -1);
         },
         "error\tE/A-Fehler 13: " + temp + " ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(temp));
        QFile::remove(Path("dialogs.log"));
        Write("victim.txt", "the victim's\n");
        ASSERT_NO_FATAL_FAILURE(c.plant());
        struct stat planted {};
        ASSERT_EQ(lstat(temp.c_str(), &planted), 0);
        StartDevice("ADINVENTUR 1.0\nAR4711 0012\n", {"--linger", "60000"});
        StartReceiver("Filename=ZEMREC\r\n", "manuell");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Wire("R>D").contains("\x10<"); }, 20000))
            << Read("dialogs.log").toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Read("dialogs.log").isEmpty(); }, 20000));
        const std::string box = Read("dialogs.log").toStdString();
        EXPECT_EQ(box.rfind(c.box, 0), 0u) << box;
        EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 1) << box;
        EXPECT_FALSE(Wire("R>D").contains("\x10\x12")) << "the transfer was never ended as done";
        // What was planted is left as it was, and so is what a link points to.
        struct stat after {};
        ASSERT_EQ(lstat(temp.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, planted.st_mode);
        EXPECT_EQ(after.st_size, planted.st_size);
        EXPECT_EQ(Read("victim.txt"), "the victim's\n");
        EXPECT_TRUE(QDir(Path("Daten")).entryList(QDir::Files).isEmpty());
        // Nothing holds the program: a stop signal ends it.
        ::kill(static_cast<pid_t>(quorrin_.processId()), SIGTERM);
        ASSERT_TRUE(testprocesses::Finished(quorrin_, 20000));
        EXPECT_EQ(quorrin_.exitCode(), 0);
        sim_.terminate();
        ASSERT_TRUE(testprocesses::Finished(sim_, 20000));
    }
}

// The marker beside the temp file and the log may lie where others can write as well: a link
// planted at either name is not followed, and the reception is stored all the same.
TEST_F(SerialProgramTest, LinksAtTheMarkerAndTheLogAreNeverFollowed) {
    Write("victim.txt", "the victim's\n");
    ASSERT_TRUE(QFile::link(Path("victim.txt"), Path("quorrin.$$$.stored")));
    ASSERT_TRUE(QFile::link(Path("victim.txt"), Path("quorrin.log")));
    StartDevice("ADINVENTUR 1.0\nAR4711 0012\n", {});
    RunReception("Filename=ZEMREC\r\n");

    EXPECT_EQ(Read("Daten/ZEMREC.001"), "ADINVENTUR 1.0\r\nAR4711 0012\r\n");
    EXPECT_EQ(Read("victim.txt"), "the victim's\n");
    // The marker of the earlier reception went before the new one was written; the new one is
    // the user's own file.
    EXPECT_FALSE(QFileInfo(Path("quorrin.$$$.stored")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("quorrin.log")).isSymLink());
    // The log is off, with its message.
    EXPECT_EQ(Read("dialogs.log"),
              QString::fromUtf8("error\tPfad für Log-Datei ungültig\n").toUtf8());
}

// The line goes away under the waiting receiver (the device's end of the pseudo-terminal closes)
// and comes back later as a new terminal under the same name.
TEST_F(SerialProgramTest, PortThatGoesAwayIsReportedOnceAndReopenedUntilItWorksAgain) {
    StartDevice("ADFIRST\n", {"--linger", "60000"});
    StartReceiver("Filename=ZEMREC\r\n", "manuell");
    // Polled: the receiver has the line open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Wire("R>D").contains("\x16\x16\x16\x05"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Read("Daten/ZEMREC.001") == "ADFIRST\r\n"; }, 20000));
    sim_.terminate();
    ASSERT_TRUE(testprocesses::Finished(sim_, 20000));
    const QByteArray portError = QString::fromUtf8("  Fehler:  Schnittstelle konnte nicht "
                                                   "geöffnet werden!\r\n")
                                     .toLatin1();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Read("quorrin.log").contains(portError); }, 20000));
    QTest::qWait(4000); // reopening fails meanwhile: no further line

    StartDevice("ADSECOND\nABx\n", {"--linger", "60000"});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Read("Daten/ZEMREC.002") == "ADSECOND\r\nABx\r\n"; }, 30000))
        << Read("quorrin.log").toStdString() << Read("dialogs.log").toStdString();
    ASSERT_EQ(quorrin_.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(quorrin_.processId()), SIGTERM);
    ASSERT_TRUE(testprocesses::Finished(quorrin_, 20000));
    EXPECT_EQ(Read("quorrin.log").count(portError), 1) << Read("quorrin.log").toStdString();
    EXPECT_EQ(Read("dialogs.log"), "");
}

} // namespace
