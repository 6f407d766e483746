// A configuration made in the editor and assigned in the assignment dialog converts the next
// reception: the dialogs are driven by object names behind the main window's menu, then
// Quorrin32, copied into the same program directory, receives from mde-sim on a pseudo-terminal
// in the mode "automatisch benutzerdefiniert".
#include "platform/Dialogs.h"
#include "receiver/RecForm.h"
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/KonvertForm.h"
#include "support/Files.h"
#include "support/Forms.h"
#include "support/InventurExample.h"
#include "support/ProgramSite.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::DialogHook;
using testforms::Child;

class EditorProgramTest : public ProgramSiteTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramSiteTest::SetUp());
        for (const char* sub : {"prog", "Daten", "Konvert", "Vorgaben"})
            ASSERT_TRUE(QDir(dir_.path()).mkdir(sub));
        ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("prog/Quorrin32")));
        WriteLines("Vorgaben/INVENT.DUE", inventur::kDescription);
    }
    void TearDown() override {
        DialogHook::Uninstall();
        ProgramSiteTest::TearDown();
    }

    // Opens `dialog` from the menu item `item` of the main window and runs `drive` while it is
    // shown.
    static void RunModal(TRecForm& recForm, QDialog& dialog, const char* item,
                         const std::function<void()>& drive) {
        testforms::RunModal(dialog, *recForm.findChild<QAction*>(item), drive);
    }
    static void Click(const QDialog& dialog, const char* name) {
        testforms::Click(Child(dialog, name));
    }
    static void ClickItem(const QDialog& dialog, const char* list, const QString& startsWith) {
        auto* view = Child<QListWidget>(dialog, list);
        for (int row = 0; row < view->count(); ++row) {
            if (view->item(row)->text().startsWith(startsWith)) {
                testforms::ClickRow(view, row);
                return;
            }
        }
        ADD_FAILURE() << "no item " << startsWith.toStdString() << " in " << list;
    }

    // The configuration: record type Artikel with Menge before Nummer, TAB, no headings, no
    // quotes, blanks trimmed, the lists in one file, extension CSV; assigned to INVENT.DUE.
    void MakeAndAssignConfiguration() {
        Write("prog/QUORRIN.INI",
              "[Quorrin]\r\n[Platform]\r\nCOM1=" + Path("prog/no-such-tty").toUtf8() + "\r\n");
        DialogHook::Install();
        TRecForm recForm(
            StartupInfo{{"/C"}, Path("prog").toStdString(), dir_.path().toStdString()});
        recForm.FormShow();
        DialogHook::Clear();
        TKonfigForm editor(recForm.Context().konfig, recForm.Context().dirs);
        TKonvertForm assignment(recForm.Context().dirs);
        recForm.SetKonfigForm(&editor);
        recForm.SetKonvertForm(&assignment);

        RunModal(recForm, editor, "Konfiguration1", [&] {
            DialogHook::QueueFile(Path("Vorgaben/INVENT.DUE"));
            Child<QAction>(editor, "Neu1")->trigger();
            ClickItem(editor, "ListBox3", "Artikel");
            Click(editor, "Btn5");
            ClickItem(editor, "ListBox4", "Artikel");
            ClickItem(editor, "ListBox1", "Menge");
            Click(editor, "Btn1");
            ClickItem(editor, "ListBox1", "Nummer");
            Click(editor, "Btn1");
            Click(editor, "RBtn2T");
            for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox6"})
                Click(editor, box);
            Child<QLineEdit>(editor, "Edit1")->selectAll();
            QTest::keyClicks(Child(editor, "Edit1"), "CSV");
            DialogHook::QueueFile(Path("Konvert/lager.kfg"));
            Child<QAction>(editor, "Speichernunter1")->trigger();
            EXPECT_EQ(editor.windowTitle(), "Konvertierung konfigurieren - lager.kfg");
            Click(editor, "BtnCancel");
        });
        RunModal(recForm, assignment, "Zuordnung1", [&] {
            ClickItem(assignment, "ListBox1", "INVENTUR 1.0");
            ClickItem(assignment, "CheckListBox1", "lager.kfg");
            Click(assignment, "BtnCancel");
        });
        EXPECT_TRUE(DialogHook::Records().empty());
        DialogHook::Uninstall();
    }

    // One reception ("automatisch nach Empfang") of the example's two files in the mode
    // "automatisch benutzerdefiniert".
    void RunReception() {
        ASSERT_NO_FATAL_FAILURE(StartSim(QByteArray::fromStdString(inventur::kDeviceFiles),
                                         {"--ident-z", "AD", "--time-limit", "60"}));
        Write("prog/QUORRIN.INI",
              "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\nReceivepath=" +
                  Path("Daten").toUtf8() +
                  "\r\nFilename=ZEMREC\r\nConvert=3\r\n[Platform]\r\nCOM1=" +
                  Path("ttyMDE").toUtf8() + "\r\n");
        RunToEnd("prog/Quorrin32");
    }
};

TEST_F(EditorProgramTest, AConfigurationMadeInTheEditorAndAssignedConvertsTheNextReception) {
    MakeAndAssignConfiguration();
    ASSERT_TRUE(QFile::exists(Path("Konvert/lager.kfg")));
    EXPECT_EQ(Read("Konvert/Quorrin32.pkk"), "WZ: INVENT.DUE\r\n kfg: lager.kfg\r\n");

    RunReception();
    // One stored file (the lists in one file) and its conversion: the heading line of each list,
    // then Artikel's Menge before Nummer, separated by TAB, trimmed, without quotes.
    EXPECT_EQ(Read("Daten/ZEMREC.001"), "AD010325Meier       INVENTUR 1.0         0615\r\n"
                                        "AR4711 0012\r\nAR4712 0003\r\n"
                                        "AD010325Meier       INVENTUR 1.0         0616\r\n"
                                        "AR4713 0150\r\n");
    EXPECT_EQ(
        Read("Daten/ZEMREC.CSV").toStdString(),
        testfiles::Crlf({"010325Meier \t      \tINVENTUR 1.0         ", "Artikel\t1 00\tAR471",
                         "Artikel\t2 00\tAR471", "010325Meier \t      \tINVENTUR 1.0         ",
                         "Artikel\t3 01\tAR471"}));
    EXPECT_EQ(QDir(Path("Daten")).entryList(QDir::Files, QDir::Name),
              (QStringList{"ZEMREC.001", "ZEMREC.CSV"}));
    EXPECT_EQ(Read("dialogs.log"), "");
}

} // namespace
