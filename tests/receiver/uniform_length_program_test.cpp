// Whole program: a uniform record length that would leave no character of a line is not
// applied, so what the device sends is stored as sent, and the receive log says why.
#include "support/InventurExample.h"
#include "support/ProgramSite.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class UniformLengthProgramTest : public ProgramSiteTest {};

TEST_F(UniformLengthProgramTest, LengthOfTwoKeepsTheLinesAsReceived) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("prog"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("Daten"));
    ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("prog/Quorrin32")));
    ASSERT_NO_FATAL_FAILURE(
        StartSim(QByteArray::fromStdString(inventur::kDeviceFiles),
                 {"--ident-z", "AD", "--time-limit", "60", "--report", Path("report.txt")}));
    Write("prog/QUORRIN.INI", "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\nReceivepath=" +
                                  Path("Daten").toUtf8() +
                                  "\r\nFilename=ZEMREC\r\nSatzl\xE4nge=2\r\nEinheitlich=1\r\n"
                                  "[Platform]\r\nCOM1=" +
                                  Path("ttyMDE").toUtf8() + "\r\n");
    RunToEnd("prog/Quorrin32");

    EXPECT_EQ(Read("report.txt"), "1 complete\n");
    EXPECT_EQ(Read("Daten/ZEMREC.001"),
              "AD010325Meier       INVENTUR 1.0         0615\r\nAR4711 0012\r\nAR4712 0003\r\n");
    EXPECT_EQ(Read("Daten/ZEMREC.002"), "AD010325Meier       INVENTUR 1.0         0616\r\n"
                                        "AR4713 0150\r\n");
    const QByteArray log = Read("quorrin.log");
    EXPECT_EQ(log.count("  Fehler:  Satzl\xE4nge=2 "), 1) << log.toStdString();
    EXPECT_EQ(Read("dialogs.log"), "");
}

} // namespace
