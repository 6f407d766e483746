// An assignment whose configuration name leads out of the conversion directory counts as no
// assignment: the serial transfer is refused as for a missing configuration (whole program, with
// mde-sim), and a conversion of a stored file says the presets are missing.
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "receiver/ConversionRun.h"
#include "receiver/common/ReceiverContext.h"
#include "support/ConfigLines.h"
#include "support/FakeMainView.h"
#include "support/Files.h"
#include "support/InventurExample.h"
#include "support/ProgramSite.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A configuration that converts every Artikel record; put outside the conversion directory, it
// must never be used.
std::vector<std::string> OutsideConfig(const std::string& descriptionPath) {
    // The content has to be usable: with a broken configuration, a refusal would prove nothing
    // about its name.
    return {"source: " + descriptionPath,
            " list1",
            " list2",
            configlines::Section("Artikel", 2, "AR"),
            configlines::Chosen("Nummer", 1, "3", "4"),
            configlines::Options("1 0 1 0 0 0 0 0 0 0 0 0 0")};
}

class AssignedConfigNameProgramTest : public ProgramSiteTest {};

// Runs the real program against the simulator and judges the outcome from three sides: the
// simulator's report, the receive directory and the program's log.
TEST_F(AssignedConfigNameProgramTest, AnAssignmentOutsideTheConversionDirectoryRefusesTheTransfer) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("prog"));
    // The program runs from a copy inside the site, beside the QUORRIN.INI written below.
    ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("prog/Quorrin32")));
    for (const char* sub : {"Daten", "Konvert", "Vorgaben"})
        QDir(dir_.path()).mkdir(sub);
    WriteLines("Vorgaben/INVENT.DUE", inventur::kDescription);
    WriteLines("outside.kfg", OutsideConfig(Path("Vorgaben/INVENT.DUE").toStdString()));
    // Seen from Konvert, ../outside.kfg is the file just written in the site's root, so following
    // the name would find a configuration and let the transfer through.
    WriteLines("Konvert/Quorrin32.pkk", {"WZ: INVENT.DUE", " kfg: ../outside.kfg"});

    // A fatal failure inside a helper leaves just that helper; the macro makes it end this test
    // too.
    ASSERT_NO_FATAL_FAILURE(
        StartSim(QByteArray::fromStdString(inventur::kDeviceFiles),
                 {"--ident-z", "AD", "--time-limit", "60", "--report", Path("report.txt")}));
    Write("prog/QUORRIN.INI", "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\nReceivepath=" +
                                  Path("Daten").toUtf8() +
                                  "\r\nFilename=ZEMREC\r\nConvert=3\r\n[Platform]\r\nCOM1=" +
                                  Path("ttyMDE").toUtf8() + "\r\n");
    StartQuorrin("prog/Quorrin32");
    // Report and log are read after both processes have ended, so neither is compared half
    // written.
    ASSERT_TRUE(testprocesses::Finished(sim_, 60000));
    ASSERT_TRUE(testprocesses::Finished(quorrin_, 30000));

    EXPECT_EQ(Read("report.txt"), "1 failed\n");
    EXPECT_EQ(QDir(Path("Daten")).entryList(QDir::Files).join(' ').toStdString(), "");
    // The log is compared in its one-byte encoding, where \xDC is the capital U umlaut. The
    // literal is split since the following "be" would be taken as hex digits.
    EXPECT_TRUE(Read("quorrin.log")
                    .contains("Fehler:  \xDC"
                              "bertragung wegen fehlender Konvertierungsvorgaben abgebrochen!"))
        << Read("quorrin.log").toStdString();
}

TEST(AssignedConfigName, ConvertingAStoredFileByItShowsThatPresetsAreMissing) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    ReceiverContext ctx;
    FakeMainView view;
    platform::VirtualPump pump;
    ctx.view = &view;
    ctx.pump = &pump;
    ctx.dirs.ProgramDir = root + "prog";
    ctx.dirs.StartDir = root;
    ctx.dirs.ConvertDir = root + "Konvert/";
    ctx.dirs.PresetDir = root + "Vorgaben/";
    ctx.dirs.SettingsPath = ctx.dirs.ProgramDir + "/QUORRIN.INI";
    for (const char* sub : {"prog", "Konvert", "Vorgaben", "Daten"})
        std::filesystem::create_directory(root + sub);
    testfiles::Put(ctx.dirs.PresetDir + "INVENT.DUE", testfiles::Crlf(inventur::kDescription));
    testfiles::Put(root + "outside.kfg",
                   testfiles::Crlf(OutsideConfig(ctx.dirs.PresetDir + "INVENT.DUE")));
    testfiles::Put(root + "Daten/A.DAT",
                   testfiles::Crlf({"AD000000000000000000INVENTUR 1.0         0615", "AR4711"}));
    // Selects the mode that depends on the assignment in Quorrin32.pkk.
    view.SetMenuChecked(MenuItem::automatischbenutzerdefiniert1, true);
    platform::DialogHook::Install();

    // Parent directories with either slash, an absolute path, a drive letter and a control
    // character. "x..kfg" leads nowhere, yet two dots inside a name are expected to end the same
    // way.
    for (const std::string name :
         {"../outside.kfg", "..\\outside.kfg", "/etc/passwd", "C:x.kfg", "a\tb.kfg", "x..kfg"}) {
        SCOPED_TRACE(name);
        testfiles::Put(ctx.dirs.ConvertDir + "Quorrin32.pkk",
                       testfiles::Crlf({"WZ: INVENT.DUE", " kfg: " + name}));
        // Cleared per name, so the count of one below stands for this conversion alone.
        platform::DialogHook::Clear();
        ConversionRun(ctx).ConvertFile(root + "Daten/A.DAT", true);
        // Fatal on purpose: the lines after it index the first record.
        ASSERT_EQ(platform::DialogHook::Records().size(), 1u);
        EXPECT_EQ(platform::DialogHook::Records()[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(platform::DialogHook::Records()[0].text.toStdString(),
                  "Konvertierung aufgrund fehlender Vorgaben nicht m\xC3\xB6glich !");
        // A.TXT would be the converted output, so its absence shows that nothing was converted
        // beside the message.
        EXPECT_FALSE(std::filesystem::exists(root + "Daten/A.TXT"));
    }
    platform::DialogHook::Uninstall();
}

} // namespace
