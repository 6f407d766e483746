// Whole-program conversions: Quorrin32 in a temporary program directory receives from mde-sim
// on a pseudo-terminal and converts what it stored, in the maker format and by an assigned
// configuration with the additional converter (a script in place of KONVERT.EXE).
#include "support/ConfigLines.h"
#include "support/Files.h"
#include "support/InventurExample.h"
#include "support/ProgramSite.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testfiles::Crlf;

class ConversionProgramTest : public ProgramSiteTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramSiteTest::SetUp());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("prog"));
        ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("prog/Quorrin32")));
        for (const char* sub : {"Daten", "Konvert", "Vorgaben"})
            QDir(dir_.path()).mkdir(sub);
        WriteLines("Vorgaben/INVENT.DUE", inventur::kDescription);
    }

    QStringList Files(const QString& dir) const {
        return QDir(Path(dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // One reception ("automatisch nach Empfang") of the device's `files` (the example's two by
    // default) with the conversion mode `convert` and the file naming `filename`; the start
    // directory (working directory) holds Daten, Konvert and Vorgaben.
    void RunReception(int convert, const QByteArray& filename = "ZEMREC",
                      const std::string& files = inventur::kDeviceFiles) {
        ASSERT_NO_FATAL_FAILURE(
            StartSim(QByteArray::fromStdString(files), {"--ident-z", "AD", "--time-limit", "60"}));
        Write("prog/QUORRIN.INI",
              "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\nReceivepath=" +
                  Path("Daten").toUtf8() + "\r\nFilename=" + filename + "\r\nConvert=" +
                  QByteArray::number(convert) + "\r\n[Konvert]\r\nStatus=left over\r\n" +
                  "[Platform]\r\nCOM1=" + Path("ttyMDE").toUtf8() + "\r\n");
        RunToEnd("prog/Quorrin32");
    }

    // Assigns INVENTUR 1.0 a configuration of Artikel's Nummer, TAB, extension TXT, deleting
    // the stored file after its conversion (`digits` of its options line).
    void AssignDeletingConfig(const std::string& digits = "1 0 0 1 0 0 0 0 0 0 1 0 1") {
        WriteLines("Konvert/lager.kfg",
                   {"source: " + Path("Vorgaben/INVENT.DUE").toStdString(), " list1",
                    inventur::kKopf, " list2", inventur::kArtikel,
                    configlines::Section("Artikel", 2, "AR"),
                    configlines::Chosen("Nummer", 1, "3", "4"), configlines::Options(digits)});
        WriteLines("Konvert/Quorrin32.pkk", {"WZ: INVENT.DUE", " kfg: lager.kfg"});
    }

    // The receive log's error lines, without their mark.
    QStringList LogErrors() const {
        QStringList errors;
        for (const QString& line : QString::fromLatin1(Read("quorrin.log")).split("\r\n"))
            if (line.startsWith("  Fehler:  "))
                errors << line.mid(11);
        return errors;
    }
};

// A device file of INVENTUR 1.0 whose header line carries `name` (characters 3-14) and one
// article line.
std::string DeviceFile(const std::string& name, const std::string& article) {
    return "AD" + configlines::Pad(name, 12) + "000000INVENTUR 1.0         0615\n" + article + "\n";
}

TEST_F(ConversionProgramTest, MakerFormatConvertsEveryStoredFile) {
    RunReception(2);

    EXPECT_EQ(Read("Daten/ZEMREC.001"),
              "AD010325Meier       INVENTUR 1.0         0615\r\nAR4711 0012\r\nAR4712 0003\r\n");
    EXPECT_EQ(Read("Daten/ZEMREC.002"), "AD010325Meier       INVENTUR 1.0         0616\r\n"
                                        "AR4713 0150\r\n");
    const std::string heading = "\"///\";\"Nummer\";\"Menge\"";
    EXPECT_EQ(Read("Daten/ZEMREC.TXT").toStdString(),
              Crlf({"\"010325Meier \";\"      \";\"INVENTUR 1.0         \"", heading,
                    "\"Artikel\";\"AR471\";\"1 00\"", "\"Artikel\";\"AR471\";\"2 00\""}));
    // The second file of the reception does not replace the first one's conversion.
    EXPECT_EQ(Read("Daten/ZEMREC_2.TXT").toStdString(),
              Crlf({"\"010325Meier \";\"      \";\"INVENTUR 1.0         \"", heading,
                    "\"Artikel\";\"AR471\";\"3 01\""}));
    EXPECT_EQ(Files("Daten"),
              (QStringList{"ZEMREC.001", "ZEMREC.002", "ZEMREC.TXT", "ZEMREC_2.TXT"}));
    EXPECT_EQ(Read("dialogs.log"), "warning\tDateiname ZEMREC_2.TXT wird benutzt\n");

    EXPECT_EQ(Read("Konvert/ini.txt").toStdString(),
              Crlf(inventur::CompleteConfig(Path("Vorgaben/INVENT.DUE").toStdString())));
    EXPECT_EQ(Files("Konvert"), QStringList{"ini.txt"});
    EXPECT_FALSE(Read("prog/QUORRIN.INI").contains("[Konvert]"));
    EXPECT_FALSE(QFile::exists(Path("temp.txt")));
    EXPECT_FALSE(QFile::exists(Path("temp1.txt")));
}

TEST_F(ConversionProgramTest, AssignedConfigurationWithTheAdditionalConverter) {
    // Artikel's Nummer and Menge, TAB, trimmed, lists in one file, additional conversion,
    // deleting the original; extension CSV.
    WriteLines("Konvert/lager.kfg",
               {"source: " + Path("Vorgaben/INVENT.DUE").toStdString(), " list1", inventur::kKopf,
                " list2", inventur::kArtikel, configlines::Section("Artikel", 2, "AR"),
                configlines::Chosen("Menge", 2, "8", "4"),
                configlines::Chosen("Nummer", 1, "3", "4"),
                "butt: 1 0 0 1 0 0 0 0 1 1 1 1 1     CSV"});
    WriteLines("Konvert/Quorrin32.pkk", {"WZ: OTHER.DUE", "WZ: INVENT.DUE", " kfg: lager.kfg"});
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
                    "Artikel\t0150\t4713"}));
    EXPECT_EQ(Files("Daten"), QStringList{"ZEMREC.CSV"});
    EXPECT_EQ(Read("prog/konvert.args"), Path("Daten/ZEMREC.CSV").toUtf8() + "\n" +
                                             Path("Konvert/lager.kfg").toUtf8() + "\n" +
                                             Path("prog/QUORRIN.INI").toUtf8() + "\n1\n");
    EXPECT_EQ(Read("dialogs.log"), "");
    EXPECT_FALSE(Read("prog/QUORRIN.INI").contains("[Konvert]"));
    EXPECT_EQ(Files("Konvert"), (QStringList{"Quorrin32.pkk", "lager.kfg"}));
}

TEST_F(ConversionProgramTest, WithinAReceptionAStoredFileNeverReplacesAConvertedOne) {
    AssignDeletingConfig();
    RunReception(3, "QALNAME",
                 DeviceFile("KUNDE.DAT", "AR4711 0012") + DeviceFile("KUNDE.TXT", "AR4713 0150"));
    // KUNDE.DAT, converted to KUNDE.TXT and deleted; the second file carries that name.
    EXPECT_EQ(Files("Daten"), (QStringList{"KUNDE.TXT", "KUNDE_2.TXT"}));
    EXPECT_EQ(Read("Daten/KUNDE.TXT").toStdString(),
              Crlf({"KUNDE.DAT   \t000000\tINVENTUR 1.0         ", "Artikel\t4711"}));
    EXPECT_EQ(Read("Daten/KUNDE_2.TXT").toStdString(),
              Crlf({DeviceFile("KUNDE.TXT", "").substr(0, 45), "AR4713 0150"}));
    // Its own conversion would replace it: refused.
    EXPECT_EQ(Read("dialogs.log"),
              "warning\tDateiname KUNDE_2.TXT wird benutzt\n"
              "error\tKonvertierung aufgrund fehlender Vorgaben nicht möglich !\n");
}

TEST_F(ConversionProgramTest, AConvertedFileKeepsAnEarlierReceptionsFileBesideIt) {
    struct Case {
        const char* what;
        QByteArray filename;
        std::string first, second; // the name carried in each reception's file
        QString converted;
        std::string earlier; // what reception 1 left under the converted name
        QByteArray firstBoxes;
    };
    const std::string storedFirst = DeviceFile("KUNDE001.TXT", "AR4711 0012");
    const Case cases[] = {
        {"a stored file", "QALNAME", "KUNDE001.TXT", "KUNDE001.DAT", "KUNDE001.TXT",
         DeviceFile("KUNDE001.TXT", "").substr(0, 45) + "\r\nAR4711 0012\r\n",
         "error\tKonvertierung aufgrund fehlender Vorgaben nicht möglich !\n"},
        {"a converted file whose original is gone", "ZEMREC", "X", "X", "ZEMREC.TXT",
         Crlf({"X           \t000000\tINVENTUR 1.0         ", "Artikel\t4711"}), ""},
    };
    AssignDeletingConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Path("Daten")).removeRecursively();
        QDir(dir_.path()).mkdir("Daten");
        QFile::remove(Path("dialogs.log"));
        QFile::remove(Path("quorrin.log"));
        RunReception(3, c.filename, DeviceFile(c.first, "AR4711 0012"));
        EXPECT_EQ(Read("Daten/" + c.converted).toStdString(), c.earlier);
        EXPECT_EQ(Read("dialogs.log"), c.firstBoxes);
        QFile::remove(Path("dialogs.log"));

        RunReception(3, c.filename, DeviceFile(c.second, "AR4713 0150"));
        const QStringList kept = QDir(Path("Daten")).entryList({c.converted + ".*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(
            QRegularExpression("^" + QRegularExpression::escape(c.converted) + "\\.\\d{8}-\\d{6}$")
                .match(kept[0])
                .hasMatch())
            << kept[0].toStdString();
        EXPECT_EQ(Read("Daten/" + kept[0]).toStdString(), c.earlier);
        EXPECT_EQ(Read("Daten/" + c.converted).toStdString(),
                  Crlf({configlines::Pad(c.second, 12) + "\t000000\tINVENTUR 1.0         ",
                        "Artikel\t4713"}));
        EXPECT_EQ(Files("Daten"), (QStringList{c.converted, kept[0]})) << "the original deleted";
        EXPECT_EQ(Read("dialogs.log"), "") << "the unattended cycle goes on";
        // (The reception's end, with the device gone, adds lines of the port.)
        EXPECT_EQ(LogErrors().filter("Datei"),
                  QStringList{"Vorhandene Datei " + Path("Daten/" + c.converted) +
                              " vor der Konvertierung aufbewahrt in " + Path("Daten/" + kept[0])});
    }
}

// Reception 1's KUNDE.DAT is converted to KUNDE.TXT and deleted; reception 2 carries KUNDE.TXT.
// The device names its files, but that one may be the only copy of reception 1's records: it is
// kept beside the new one, and the log names it. The same file sent again is simply replaced.
TEST_F(ConversionProgramTest, AStoredFileKeepsAnEarlierReceptionsConvertedFileBesideIt) {
    AssignDeletingConfig();
    RunReception(3, "QALNAME", DeviceFile("KUNDE.DAT", "AR4711 0012"));
    const std::string converted =
        Crlf({"KUNDE.DAT   \t000000\tINVENTUR 1.0         ", "Artikel\t4711"});
    ASSERT_EQ(Files("Daten"), QStringList{"KUNDE.TXT"});
    ASSERT_EQ(Read("Daten/KUNDE.TXT").toStdString(), converted);

    const std::string second = DeviceFile("KUNDE.TXT", "AR4713 0150");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "an earlier conversion there" : "the same file again");
        QFile::remove(Path("quorrin.log"));
        RunReception(3, "QALNAME", second);
        const QStringList kept =
            QDir(Path("Daten")).entryList({"KUNDE.TXT.*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(Read("Daten/" + kept[0]).toStdString(), converted);
        EXPECT_EQ(Files("Daten"), (QStringList{"KUNDE.TXT", kept[0]}));
        EXPECT_EQ(Read("Daten/KUNDE.TXT").toStdString(),
                  Crlf({second.substr(0, 45), "AR4713 0150"}));
        const QStringList keptLines = LogErrors().filter("vor dem Speichern");
        if (round == 1)
            EXPECT_EQ(keptLines,
                      QStringList{"Vorhandene Datei " + Path("Daten/KUNDE.TXT") +
                                  " vor dem Speichern aufbewahrt in " + Path("Daten/" + kept[0])});
        else
            EXPECT_EQ(keptLines, QStringList{});
    }
}

TEST_F(ConversionProgramTest, AConverterThatEndedWithoutAnAnswerDoesNotHoldTheReceiver) {
    // With the additional conversion; the converter crashes before it answers.
    AssignDeletingConfig("1 0 0 1 0 0 0 0 0 1 1 0 1");
    Write("prog/KONVERT.EXE", "#!/bin/sh\nkill -SEGV $$\n");
    QFile::setPermissions(Path("prog/KONVERT.EXE"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RunReception(3, "ZEMREC", DeviceFile("X", "AR4711 0012"));
    EXPECT_EQ(Files("Daten"), (QStringList{"ZEMREC.001", "ZEMREC.TXT"})) << "nothing deleted";
    EXPECT_EQ(Read("dialogs.log"), "");
    EXPECT_EQ(LogErrors().filter("Konvertierung"),
              QStringList{"Zus\u00e4tzliche Konvertierung von " + Path("Daten/ZEMREC.TXT") +
                          " ohne Antwort beendet"});
    EXPECT_TRUE(Read("prog/QUORRIN.INI").contains("[Konvert]\r\nStatus=Running\r\n"));
}

// A FIFO in place of the assigned configuration would hold the conversion's open until a writer
// came, and the receiver with it: it is refused with its reason, and what was stored stays.
TEST_F(ConversionProgramTest, AssignedConfigurationThatIsNoRegularFileIsRefused) {
    ASSERT_EQ(mkfifo(Path("Konvert/lager.kfg").toUtf8().constData(), 0600), 0);
    WriteLines("Konvert/Quorrin32.pkk", {"WZ: INVENT.DUE", " kfg: lager.kfg"});
    RunReception(3);

    EXPECT_EQ(Read("Daten/ZEMREC.001"),
              "AD010325Meier       INVENTUR 1.0         0615\r\nAR4711 0012\r\nAR4712 0003\r\n");
    const QString box = QString::fromUtf8(Read("dialogs.log"));
    EXPECT_TRUE(box.startsWith("error\tE/A-Fehler 22: " + Path("Konvert/lager.kfg") +
                               QString::fromUtf8(" (ist keine reguläre Datei)\n")))
        << box.toStdString();
}

} // namespace
