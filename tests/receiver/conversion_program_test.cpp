// Whole-program conversions: Quorrin32 in a temporary program directory receives from mde-sim
// on a pseudo-terminal and converts what it stored, in the maker format and by an assigned
// configuration with the additional converter (a script in place of KONVERT.EXE).
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray Crlf(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

QByteArray Pad(const QByteArray& text, int width) {
    return text + QByteArray(qMax(0, width - int(text.size())), ' ');
}

const QList<QByteArray> kDescription = {
    "Satzbeschreibung Testgeraet",
    "INVENTUR 1.0           Stand 01.03",
    "Kopf",
    "\"AD\" Kopfsatz",
    "Pos    1  Datum..............: XXXXXX",
    "Pos    7  Bearbeiter.........: XXXXXXXX",
    "Artikel",
    "\"AR\" Artikelsatz",
    "Pos    1  Nummer.............: XXXXX",
    "Pos    6  Menge..............: XXXX",
};

// Two files of the device program INVENTUR 1.0 (its name in characters 21-41 of each header).
const QByteArray kDeviceFile = "AD010325Meier       INVENTUR 1.0         0615\n"
                               "AR4711 0012\n"
                               "AR4712 0003\n"
                               "AD010325Meier       INVENTUR 1.0         0616\n"
                               "AR4713 0150\n";

class ConversionProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("prog"));
        ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("prog/Quorrin32")));
        for (const char* sub : {"run", "Daten", "Konvert", "Vorgaben"})
            QDir(dir_.path()).mkdir(sub);
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write("Vorgaben/INVENT.DUE", Crlf(kDescription));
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
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList Files(const QString& dir) const {
        return QDir(Path(dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // One reception ("automatisch nach Empfang") with the conversion mode `convert`; the start
    // directory (working directory) holds Daten, Konvert and Vorgaben.
    void RunReception(int convert) {
        Write("device.txt", kDeviceFile);
        sim_.start(QUORRIN_BIN_DIR "/mde-sim",
                   {"--link", Path("ttyMDE"), "--file", Path("device.txt"), "--ident-z", "AD",
                    "--time-limit", "60"});
        ASSERT_TRUE(sim_.waitForStarted(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Path("ttyMDE")); }, 20000));
        Write("prog/QUORRIN.INI",
              "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\nReceivepath=" +
                  Path("Daten").toUtf8() + "\r\nFilename=ZEMREC\r\nConvert=" +
                  QByteArray::number(convert) + "\r\n[Konvert]\r\nStatus=left over\r\n" +
                  "[Platform]\r\nCOM1=" + Path("ttyMDE").toUtf8() + "\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        env.insert("QUORRIN_DIALOG_LOG", Path("dialogs.log"));
        quorrin_.setProcessEnvironment(env);
        quorrin_.setWorkingDirectory(dir_.path());
        quorrin_.start(Path("prog/Quorrin32"), {});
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

TEST_F(ConversionProgramTest, MakerFormatConvertsEveryStoredFile) {
    RunReception(2);

    EXPECT_EQ(Read("Daten/ZEMREC.001"),
              "AD010325Meier       INVENTUR 1.0         0615\r\nAR4711 0012\r\nAR4712 0003\r\n");
    EXPECT_EQ(Read("Daten/ZEMREC.002"), "AD010325Meier       INVENTUR 1.0         0616\r\n"
                                        "AR4713 0150\r\n");
    const QByteArray heading = "\"///\";\"Nummer\";\"Menge\"";
    EXPECT_EQ(Read("Daten/ZEMREC.TXT"),
              Crlf({"\"010325Meier \";\"      \";\"INVENTUR 1.0         \"", heading,
                    "\"Artikel\";\"AR471\";\"1 00\"", "\"Artikel\";\"AR471\";\"2 00\""}));
    // The second file of the reception does not replace the first one's conversion.
    EXPECT_EQ(Read("Daten/ZEMREC_2.TXT"),
              Crlf({"\"010325Meier \";\"      \";\"INVENTUR 1.0         \"", heading,
                    "\"Artikel\";\"AR471\";\"3 01\""}));
    EXPECT_EQ(Files("Daten"),
              (QStringList{"ZEMREC.001", "ZEMREC.002", "ZEMREC.TXT", "ZEMREC_2.TXT"}));
    EXPECT_EQ(Read("dialogs.log"), "warning\tDateiname ZEMREC_2.TXT wird benutzt\n");

    const QByteArray kopf = Pad("Kopf", 50) + Pad("1", 20) + "AD";
    const QByteArray artikel = Pad("Artikel", 50) + Pad("2", 20) + "AR";
    EXPECT_EQ(
        Read("Konvert/ini.txt"),
        Crlf({"source: " + Path("Vorgaben/INVENT.DUE").toUtf8(), " list2", kopf, artikel,
              "ds: " + kopf, " fz: " + Pad("Datum", 50) + Pad("1", 20) + Pad("  1", 10) + "6",
              " fz: " + Pad("Bearbeiter", 50) + Pad("2", 20) + Pad("  7", 10) + "8",
              "ds: " + artikel, " fz: " + Pad("Nummer", 50) + Pad("1", 20) + Pad("  1", 10) + "5",
              " fz: " + Pad("Menge", 50) + Pad("2", 20) + Pad("  6", 10) + "4",
              "butt: 1 0 1 0 0 0 1 1 0 0 1 0 0     TXT"}));
    EXPECT_EQ(Files("Konvert"), QStringList{"ini.txt"});
    EXPECT_FALSE(Read("prog/QUORRIN.INI").contains("[Konvert]"));
    EXPECT_FALSE(QFile::exists(Path("temp.txt")));
    EXPECT_FALSE(QFile::exists(Path("temp1.txt")));
}

TEST_F(ConversionProgramTest, AssignedConfigurationWithTheAdditionalConverter) {
    // Artikel's Nummer and Menge, TAB, trimmed, lists in one file, additional conversion,
    // deleting the original; extension CSV.
    Write("Konvert/lager.kfg",
          Crlf({"source: " + Path("Vorgaben/INVENT.DUE").toUtf8(), " list1",
                Pad("Kopf", 50) + Pad("1", 20) + "AD", " list2",
                Pad("Artikel", 50) + Pad("2", 20) + "AR",
                "ds: " + Pad("Artikel", 50) + Pad("2", 20) + "AR",
                " fz: " + Pad("Menge", 50) + Pad("2", 20) + Pad("8", 10) + "4",
                " fz: " + Pad("Nummer", 50) + Pad("1", 20) + Pad("3", 10) + "4",
                "butt: 1 0 0 1 0 0 0 0 1 1 1 1 1     CSV"}));
    Write("Konvert/Quorrin32.pkk", Crlf({"WZ: OTHER.DUE", "WZ: INVENT.DUE", " kfg: lager.kfg"}));
    Write("prog/KONVERT.EXE",
          "#!/bin/sh\n"
          "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/konvert.args\"\n"
          "cr=$(printf '\\r')\n"
          "sed -i \"s/^Status=Running$cr\\$/Result=OK$cr\\nStatus=Not running$cr/\" \"$3\"\n");
    QFile::setPermissions(Path("prog/KONVERT.EXE"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RunReception(3);

    // One stored file (the lists in one file), converted, handed to the converter, deleted.
    EXPECT_EQ(Read("Daten/ZEMREC.CSV").toStdString(),
              Crlf({"010325Meier \t      \tINVENTUR 1.0         ", "Artikel\t0012\t4711",
                    "Artikel\t0003\t4712", "010325Meier \t      \tINVENTUR 1.0         ",
                    "Artikel\t0150\t4713"})
                  .toStdString());
    EXPECT_EQ(Files("Daten"), QStringList{"ZEMREC.CSV"});
    EXPECT_EQ(Read("prog/konvert.args"), Path("Daten/ZEMREC.CSV").toUtf8() + "\n" +
                                             Path("Konvert/lager.kfg").toUtf8() + "\n" +
                                             Path("prog/QUORRIN.INI").toUtf8() + "\n1\n");
    EXPECT_EQ(Read("dialogs.log"), "");
    EXPECT_FALSE(Read("prog/QUORRIN.INI").contains("[Konvert]"));
    EXPECT_EQ(Files("Konvert"), (QStringList{"Quorrin32.pkk", "lager.kfg"}));
}

} // namespace
