// A configuration made in the editor and assigned in the assignment dialog converts the next
// reception: the dialogs are driven by object names behind the main window's menu, then
// Quorrin32, copied into the same program directory, receives from mde-sim on a pseudo-terminal
// in the mode "automatisch benutzerdefiniert".
#include "platform/Dialogs.h"
#include "receiver/RecForm.h"
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/KonvertForm.h"
#include "support/Processes.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::DialogHook;

QByteArray Crlf(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

class EditorProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* sub : {"prog", "run", "Daten", "Konvert", "Vorgaben"})
            ASSERT_TRUE(QDir(dir_.path()).mkdir(sub));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::copy(QUORRIN_BIN_DIR "/Quorrin32", Path("prog/Quorrin32")));
        Write(
            "Vorgaben/INVENT.DUE",
            Crlf({"Satzbeschreibung Testgeraet", "INVENTUR 1.0           Stand 01.03", "Kopf",
                  "\"AD\" Kopfsatz", "Pos    1  Datum..............: XXXXXX",
                  "Pos    7  Bearbeiter.........: XXXXXXXX", "Artikel", "\"AR\" Artikelsatz",
                  "Pos    1  Nummer.............: XXXXX", "Pos    6  Menge..............: XXXX"}));
    }
    void TearDown() override {
        DialogHook::Uninstall();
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

    // Opens `dialog` from the menu item `item` of the main window and runs `drive` while it is
    // shown.
    static void RunModal(TRecForm& recForm, QDialog& dialog, const char* item,
                         const std::function<void()>& drive) {
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            drive();
            EXPECT_FALSE(dialog.isVisible());
        });
        recForm.findChild<QAction*>(item)->trigger();
        EXPECT_TRUE(ran);
    }
    template <class T = QWidget> static T* W(const QDialog& dialog, const char* name) {
        T* widget = dialog.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void Click(const QDialog& dialog, const char* name) {
        QWidget* widget = W(dialog, name);
        const bool box = qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {},
                          box ? QPoint(6, widget->height() / 2) : widget->rect().center());
    }
    static void ClickItem(const QDialog& dialog, const char* list, const QString& startsWith) {
        auto* view = W<QListWidget>(dialog, list);
        for (int row = 0; row < view->count(); ++row) {
            if (view->item(row)->text().startsWith(startsWith)) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualItemRect(view->item(row)).center());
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
            W<QAction>(editor, "Neu1")->trigger();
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
            W<QLineEdit>(editor, "Edit1")->selectAll();
            QTest::keyClicks(W(editor, "Edit1"), "CSV");
            DialogHook::QueueFile(Path("Konvert/lager.kfg"));
            W<QAction>(editor, "Speichernunter1")->trigger();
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

    // One reception ("automatisch nach Empfang") in the mode "automatisch benutzerdefiniert".
    void RunReception() {
        Write("device.txt", "AD010325Meier       INVENTUR 1.0         0615\n"
                            "AR4711 0012\n"
                            "AR4712 0003\n"
                            "AD010325Meier       INVENTUR 1.0         0616\n"
                            "AR4713 0150\n");
        sim_.start(QUORRIN_BIN_DIR "/mde-sim",
                   {"--link", Path("ttyMDE"), "--file", Path("device.txt"), "--ident-z", "AD",
                    "--time-limit", "60"});
        ASSERT_TRUE(sim_.waitForStarted(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Path("ttyMDE")); }, 20000));
        Write("prog/QUORRIN.INI",
              "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\nReceivepath=" +
                  Path("Daten").toUtf8() +
                  "\r\nFilename=ZEMREC\r\nConvert=3\r\n[Platform]\r\nCOM1=" +
                  Path("ttyMDE").toUtf8() + "\r\n");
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
    EXPECT_EQ(Read("Daten/ZEMREC.CSV").toStdString(),
              Crlf({"010325Meier \t      \tINVENTUR 1.0         ", "Artikel\t1 00\tAR471",
                    "Artikel\t2 00\tAR471", "010325Meier \t      \tINVENTUR 1.0         ",
                    "Artikel\t3 01\tAR471"})
                  .toStdString());
    EXPECT_EQ(QDir(Path("Daten")).entryList(QDir::Files, QDir::Name),
              (QStringList{"ZEMREC.001", "ZEMREC.CSV"}));
    EXPECT_EQ(Read("dialogs.log"), "");
}

} // namespace
