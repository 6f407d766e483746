// The configuration editor's dialog, opened from the main window's menu and driven by object
// names, offscreen.
#include "platform/Dialogs.h"
#include "platform/LanguageModule.h"
#include "receiver/ConversionRun.h"
#include "receiver/RecForm.h"
#include "receiver/forms/KonfigForm.h"
#include "support/Files.h"
#include "support/FormFit.h"
#include "support/Forms.h"
#include "support/InventurExample.h"
#include "support/ModalWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::DialogHook;

// The main window over a start directory with "Vorgaben/inventur.due" and "Konvert", with the
// editor behind its menu item; the editor is driven while it runs modally.
class KonfigFormTest : public testing::Test {
protected:
    // The order matters: files and hook come first, then the main window, then the editor built
    // from the main window's context. A failed assertion here skips the test body, but TearDown
    // still runs and copes with pointers that are still null.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // The start directory keeps its trailing slash, so names are simply appended. The main
        // window gets it without the slash, hence the substr below.
        startDir_ = temp_.path().toStdString() + "/";
        fs::create_directories(startDir_ + "Vorgaben");
        fs::create_directories(startDir_ + "Konvert");
        fs::create_directories(startDir_ + "prog");
        testfiles::Put(startDir_ + "Vorgaben/inventur.due",
                       testfiles::Crlf(inventur::kDescription));
        // COM1 names a path in the temporary directory that the fixture does not create, so the
        // main window finds no real device behind it.
        testfiles::Put(startDir_ + "prog/QUORRIN.INI",
                       "[Quorrin]\r\n[Platform]\r\nCOM1=" + startDir_ + "prog/no-such-tty\r\n");
        // The hook has to be in place before the main window is built and shown, so that a box
        // raised during the start does not wait for a user.
        DialogHook::Install();
        recForm_ = std::make_unique<TRecForm>(
            StartupInfo{{"/C"}, startDir_ + "prog", startDir_.substr(0, startDir_.size() - 1)});
        recForm_->FormShow();
        // Tests compare the number of records with fixed counts such as 1 and 2, so anything left
        // by the main window's start is dropped first.
        DialogHook::Clear();
        // The editor works on the konfig object inside the main window's context, so what is
        // clicked in it can be read there afterwards.
        form_ = std::make_unique<TKonfigForm>(recForm_->Context().konfig, recForm_->Context().dirs);
        // Only a raw pointer is handed over; the fixture keeps ownership of the editor.
        recForm_->SetKonfigForm(form_.get());
    }
    // Reverse of SetUp: the editor goes before the main window whose context it was built from,
    // and the hook stays until both are gone.
    void TearDown() override {
        form_.reset();
        recForm_.reset();
        DialogHook::Uninstall();
    }

    // Opens the editor from the menu and runs `drive` while it is shown; fails when the editor
    // is still open afterwards.
    void Run(const std::function<void()>& drive) {
        // The action is looked up in the main window, not in the editor, so the menu route is
        // exercised too. Since `drive` runs while the dialog is modal, it must close the dialog
        // itself before it returns.
        testforms::RunModal(*form_, *recForm_->findChild<QAction*>("Konfiguration1"), drive);
    }
    // The default QWidget is enough for geometry, font, focus and enabled state; name a type only
    // where its own members are needed.
    template <class T = QWidget> T* W(const char* name) const {
        return testforms::Child<T>(*form_, name);
    }
    void Trigger(const char* action) const { W<QAction>(action)->trigger(); }
    void Click(const char* name) const { testforms::Click(W(name)); }
    // The row is checked against the list's length first. A failed ASSERT leaves only this helper,
    // so the calling test goes on and reports its later mismatches as well.
    void ClickItem(const char* list, int row) const {
        auto* view = W<QListWidget>(list);
        ASSERT_LT(row, view->count()) << list;
        testforms::ClickRow(view, row);
    }
    // Returns the first word of each item, in list order. Text after the first blank is cut off,
    // and an item without a blank, such as "<Alle>", comes back whole.
    QStringList Items(const char* list) const {
        QStringList names;
        auto* view = W<QListWidget>(list);
        for (int i = 0; i < view->count(); ++i)
            names << view->item(i)->text().section(' ', 0, 0);
        return names;
    }
    // The enabled states of Btn1 ... Btn8 as "0" and "1".
    std::string Buttons() const {
        // The character at index i belongs to button i + 1, so "00001100" means that only Btn5 and
        // Btn6 are enabled.
        std::string flags;
        for (const char* name : {"Btn1", "Btn2", "Btn3", "Btn4", "Btn5", "Btn6", "Btn7", "Btn8"})
            flags += W(name)->isEnabled() ? '1' : '0';
        return flags;
    }
    QString Path(const std::string& name) const { return QString::fromStdString(startDir_ + name); }

    // Declared first and therefore destroyed last, so the directory outlives both forms.
    QTemporaryDir temp_;
    std::string startDir_;
    std::unique_ptr<TRecForm> recForm_;
    std::unique_ptr<TKonfigForm> form_;
};

TEST_F(KonfigFormTest, ControlsStandWhereTheyBelong) {
    Run([&] {
        EXPECT_EQ(form_->windowTitle(), "Konvertierung konfigurieren - unbenannt");
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
        EXPECT_FALSE(form_->windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // The client area lies below the menu bar.
        const QWidget* client = W("ClientArea");
        EXPECT_EQ(client->size(), QSize(776, 510));
        // The menu bar's height depends on style and font, so it is measured rather than written
        // down. The client area starts right below it, and the form is taller than 510 by just
        // that amount.
        EXPECT_EQ(client->y(), W("MainMenu1")->height());
        EXPECT_EQ(form_->height(), 510 + W("MainMenu1")->height());

        // Geometry is relative to the named parent. Btn5 at x 144 with width 41 ends at 185,
        // between ListBox3, which ends at 8 + 129 = 137, and ListBox4, which starts at 192. A null
        // text means the text is not compared, whereas "" demands an empty one.
        const struct {
            const char* name;
            const char* parent;
            QRect geometry;
            const char* text;
        } controls[] = {
            {"Panel1", "ClientArea", {8, 8, 665, 41}, nullptr},
            {"Edit2", "Panel1", {8, 8, 649, 21}, nullptr},
            {"GroupBox1", "ClientArea", {8, 56, 329, 249}, "Datensätze auswählen:"},
            {"Label1", "GroupBox1", {8, 24, 120, 13}, "Quelle:"},
            {"Label2", "GroupBox1", {192, 24, 120, 13}, "Ziel:"},
            {"ListBox3", "GroupBox1", {8, 40, 129, 201}, nullptr},
            {"ListBox4", "GroupBox1", {192, 40, 129, 201}, nullptr},
            {"Btn5", "GroupBox1", {144, 64, 41, 27}, ">"},
            {"Btn6", "GroupBox1", {144, 96, 41, 27}, ">>"},
            {"Btn7", "GroupBox1", {144, 152, 41, 27}, "<"},
            {"Btn8", "GroupBox1", {144, 184, 41, 27}, "<<"},
            {"GroupBox2", "ClientArea", {344, 56, 329, 249}, "Felder auswählen:"},
            {"Label3", "GroupBox2", {8, 24, 120, 13}, "Quelle:"},
            {"Label4", "GroupBox2", {192, 24, 120, 13}, "Ziel:"},
            {"ListBox1", "GroupBox2", {8, 40, 129, 201}, nullptr},
            {"ListBox2", "GroupBox2", {192, 40, 129, 201}, nullptr},
            {"Btn1", "GroupBox2", {144, 64, 41, 27}, ">"},
            {"Btn2", "GroupBox2", {144, 96, 41, 27}, ">>"},
            {"Btn3", "GroupBox2", {144, 152, 41, 27}, "<"},
            {"Btn4", "GroupBox2", {144, 184, 41, 27}, "<<"},
            {"BtnVol", "ClientArea", {679, 66, 93, 27}, "      &Vollständig"},
            {"BtnRuck", "ClientArea", {679, 98, 93, 27}, "      &Rücksetzen"},
            {"BtnSpeichern", "ClientArea", {679, 242, 93, 27}, "&Speichern"},
            {"BtnCancel", "ClientArea", {679, 275, 93, 27}, "&Abbruch"},
            {"GroupBox3", "ClientArea", {8, 312, 193, 193}, "Umlaute:"},
            {"RBtn1U", "GroupBox3", {16, 24, 169, 17}, "Windows - Umlaute"},
            {"RBtn2U", "GroupBox3", {16, 48, 169, 17}, "DOS - Umlaute"},
            {"GroupBox4", "ClientArea", {208, 312, 193, 193}, "Trennzeichen:"},
            {"RBtn1T", "GroupBox4", {16, 24, 169, 17}, "Semikolon"},
            {"RBtn2T", "GroupBox4", {16, 44, 169, 17}, "Tabulator"},
            {"RBtn3T", "GroupBox4", {16, 64, 169, 17}, "Komma"},
            {"RBtn4T", "GroupBox4", {16, 86, 69, 17}, "Andere"},
            {"Edit3", "GroupBox4", {88, 84, 33, 21}, ""},
            {"GroupBox5", "ClientArea", {408, 312, 265, 193}, "Sonstiges:"},
            {"CheckBox1", "GroupBox5", {16, 24, 241, 17}, "Verwendung von Feldüberschriften"},
            {"CheckBox2", "GroupBox5", {16, 48, 241, 17}, "Daten in Hochkomma"},
            {"CheckBox3", "GroupBox5", {16, 72, 241, 17}, "Leerzeichen abschneiden"},
            {"CheckBox4", "GroupBox5", {16, 96, 241, 17}, "Zusätzliche Konvertierung"},
            {"CheckBox5", "GroupBox5", {16, 120, 93, 17}, "Extension"},
            {"Edit1", "GroupBox5", {112, 117, 41, 21}, "TXT"},
            {"CheckBox6", "GroupBox5", {16, 144, 241, 17}, "Listen in eine Datei übernehmen"},
            {"CheckBox7", "GroupBox5", {16, 168, 241, 17}, "Originaldatei löschen"},
        };
        for (const auto& c : controls) {
            // Names the control in the failure output, since the checks below are the same lines
            // for the whole table.
            SCOPED_TRACE(c.name);
            const QWidget* widget = W(c.name);
            EXPECT_EQ(widget->parent(), W(c.parent));
            EXPECT_EQ(widget->geometry(), c.geometry);
            if (c.text == nullptr)
                continue;
            // QWidget has no common text accessor, so the type decides where to read.
            // QAbstractButton covers push buttons, radio buttons and check boxes; a widget of
            // another type would leave the text empty and fail against a non-empty entry.
            QString text;
            if (const auto* box = qobject_cast<const QGroupBox*>(widget))
                text = box->title();
            else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                text = button->text();
            else if (const auto* label = qobject_cast<const QLabel*>(widget))
                text = label->text();
            else if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
                text = edit->text();
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
        for (const char* name : {"Btn1", "Btn2", "Btn3", "Btn4", "Btn5", "Btn6", "Btn7", "Btn8"}) {
            const QFont font = W(name)->font();
            EXPECT_EQ(font.family(), "Arial") << name;
            EXPECT_EQ(font.pointSize(), 10) << name;
            EXPECT_TRUE(font.bold()) << name;
        }
        EXPECT_TRUE(W("Edit3")->font().bold());
        // The separator is a single character and the extension has at most three; the typing in
        // OptionControls depends on both limits.
        EXPECT_EQ(W<QLineEdit>("Edit3")->maxLength(), 1);
        EXPECT_EQ(W<QLineEdit>("Edit1")->maxLength(), 3);
        // Edit2 displays the path of the loaded description and takes no input.
        EXPECT_FALSE(W("Edit2")->isEnabled());
        // Being the default button is what lets Return in a list trigger saving.
        EXPECT_TRUE(W<QPushButton>("BtnSpeichern")->isDefault());
        EXPECT_FALSE(W<QPushButton>("BtnSpeichern")->icon().isNull());
        EXPECT_FALSE(W<QPushButton>("BtnCancel")->icon().isNull());
        for (const char* name : {"RBtn1U", "RBtn1T", "CheckBox1", "CheckBox2", "CheckBox5"})
            EXPECT_TRUE(W<QAbstractButton>(name)->isChecked()) << name;
        for (const char* name : {"RBtn2U", "RBtn2T", "RBtn3T", "RBtn4T", "CheckBox3", "CheckBox4",
                                 "CheckBox6", "CheckBox7"})
            EXPECT_FALSE(W<QAbstractButton>(name)->isChecked()) << name;

        const QMenu* menu = W<QMenu>("Einstellung1");
        EXPECT_EQ(menu->title(), "&Einstellung");
        QStringList items;
        // Each entry becomes "name text shortcut", with "-" for a separator. An action without a
        // shortcut therefore ends in a blank, as "Speichernunter1" does in the expected list.
        for (const QAction* action : menu->actions())
            items << (action->isSeparator() ? "-"
                                            : action->objectName() + " " + action->text() + " " +
                                                  action->shortcut().toString());
        EXPECT_EQ(items, (QStringList{"Neu1 &Neu Ctrl+N", "ffen1 &Öffnen Ctrl+O", "-",
                                      "Speichern1 &Speichern Ctrl+S",
                                      "Speichernunter1 Speichern &unter... ", "-",
                                      "Beenden1 &Beenden Ctrl+F4"}));
        // The bar must hold this one menu and nothing else.
        EXPECT_EQ(W<QMenuBar>("MainMenu1")->actions(), QList<QAction*>{menu->menuAction()});

        // An empty string means that no control was reported as too small for its text.
        EXPECT_EQ(Unfitting(*form_), "");

        // The empty state: nothing to move or save.
        EXPECT_EQ(Buttons(), "00000000");
        for (const char* name : {"BtnVol", "BtnRuck", "BtnSpeichern"})
            EXPECT_FALSE(W(name)->isEnabled()) << name;
        EXPECT_FALSE(W<QAction>("Speichern1")->isEnabled());
        EXPECT_FALSE(W<QAction>("Speichernunter1")->isEnabled());
        EXPECT_TRUE(W<QAction>("Neu1")->isEnabled());
        Click("BtnCancel");
        EXPECT_FALSE(form_->isVisible());
    });
    // The form object outlives its modal run, so the result code can still be read here.
    EXPECT_EQ(form_->result(), QDialog::Rejected);
}

TEST_F(KonfigFormTest, BuildsAndSavesAConfigurationWithMouseAndKeys) {
    Run([&] {
        // The answer is queued before the trigger because the file dialog is run, and answered,
        // inside it; by the next line the description is already loaded.
        DialogHook::QueueFile(Path("Vorgaben/inventur.due"));
        Trigger("Neu1");
        EXPECT_EQ(W<QLineEdit>("Edit2")->text(), Path("Vorgaben/inventur.due"));
        EXPECT_EQ(Items("ListBox3"), (QStringList{"Kopf", "Artikel"}));
        // Loading leaves records to move to the target, so Btn5 and Btn6 are on. The target is
        // still empty, so Btn7 and Btn8 stay off.
        EXPECT_EQ(Buttons(), "00001100");
        for (const char* name : {"BtnVol", "BtnRuck", "BtnSpeichern"})
            EXPECT_TRUE(W(name)->isEnabled()) << name;
        EXPECT_TRUE(W<QAction>("Speichern1")->isEnabled());
        EXPECT_TRUE(W<QAction>("Speichernunter1")->isEnabled());

        ClickItem("ListBox3", 0);
        Click("Btn5");
        EXPECT_EQ(Items("ListBox4"), QStringList{"Kopf"});
        ClickItem("ListBox4", 0);
        // A click on a target record switches the buttons to the way back and also fills ListBox1
        // with that record's fields.
        EXPECT_EQ(Buttons(), "00000011");
        EXPECT_EQ(Items("ListBox1"), (QStringList{"Datum", "Bearbeiter"}));
        ClickItem("ListBox1", 1);
        EXPECT_EQ(Buttons(), "11000000");
        Click("Btn1");
        // Bearbeiter has left the list, so the remaining Datum is now row 0.
        ClickItem("ListBox1", 0);
        Click("Btn1");
        // The target keeps the order of the moves, not that of the description: Bearbeiter was
        // moved first and stands before Datum.
        EXPECT_EQ(Items("ListBox2"), (QStringList{"Bearbeiter", "Datum"}));

        // Return in a list clicks the default button "Speichern".
        DialogHook::QueueFile(Path("Konvert/inv.kfg"));
        QTest::keyClick(W("ListBox3"), Qt::Key_Return);
        EXPECT_EQ(form_->windowTitle(), "Konvertierung konfigurieren - inv.kfg");
        const std::string saved = testfiles::Get(startDir_ + "Konvert/inv.kfg");
        // "Artikel" must follow the list1 line directly, which shows that the moved record Kopf is
        // no longer in between.
        EXPECT_NE(saved.find(" list1\r\nArtikel "), std::string::npos) << saved;
        EXPECT_NE(saved.find("\r\n fz: Bearbeiter "), std::string::npos) << saved;
        EXPECT_NE(saved.find(" fz: Datum "), std::string::npos) << saved;

        // Named now, Ctrl+S saves again without asking.
        ClickItem("ListBox2", 1);
        // Row 1 of the target is Datum. It goes back to the source, so its "fz:" line has to be
        // missing after the next save.
        Click("Btn3");
        QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(testfiles::Get(startDir_ + "Konvert/inv.kfg").find(" fz: Datum "),
                  std::string::npos);
        // Two file dialogs were answered from the queue by now, and they leave no record; an entry
        // here would mean that a message box came up.
        EXPECT_TRUE(DialogHook::Records().empty());

        QTest::keyClick(form_.get(), Qt::Key_Escape);
        EXPECT_FALSE(form_->isVisible());
    });
}

// Names from the file dialogs: one beyond ASCII is shown and written as it is, one that CP1252
// cannot hold is refused with a box and nothing is written.
TEST_F(KonfigFormTest, FileDialogNamesBeyondAsciiAndOnesCp1252CannotHold) {
    testfiles::Put(startDir_ + "Vorgaben/Gr\u00f6\u00dfe.due",
                   testfiles::Crlf(inventur::kDescription));
    // The file really exists, so its refusal comes from the name and not from a missing file.
    testfiles::Put(startDir_ + "Vorgaben/\u03a9.due", testfiles::Crlf(inventur::kDescription));
    Run([&] {
        const QString unheld = Path("Vorgaben/\u03a9.due");
        DialogHook::QueueFile(unheld);
        Trigger("Neu1");
        EXPECT_EQ(DialogHook::Records().size(), 1u);
        EXPECT_EQ(DialogHook::Records().back().text, platform::UnheldPathText(unheld));
        // A refused name leaves the editor in its empty state, with saving still off.
        EXPECT_TRUE(Items("ListBox3").isEmpty());
        EXPECT_FALSE(W<QAction>("Speichern1")->isEnabled());

        DialogHook::QueueFile(Path("Vorgaben/Gr\u00f6\u00dfe.due"));
        Trigger("Neu1");
        EXPECT_EQ(W<QLineEdit>("Edit2")->text(), Path("Vorgaben/Gr\u00f6\u00dfe.due"));
        EXPECT_EQ(Items("ListBox3"), (QStringList{"Kopf", "Artikel"}));
        DialogHook::QueueFile(Path("Konvert/\u03a9.kfg"));
        // The configuration has no name yet, so plain "Speichern" asks for one. The refused answer
        // adds the second record and leaves the caption at "unbenannt".
        Trigger("Speichern1");
        EXPECT_EQ(DialogHook::Records().size(), 2u);
        EXPECT_FALSE(fs::exists(startDir_ + "Konvert/\u03a9.kfg"));
        EXPECT_EQ(form_->windowTitle(), "Konvertierung konfigurieren - unbenannt");

        DialogHook::QueueFile(Path("Konvert/Gr\u00f6\u00dfe.kfg"));
        Trigger("Speichern1");
        EXPECT_EQ(form_->windowTitle(),
                  QString::fromUtf8("Konvertierung konfigurieren - Gr\u00f6\u00dfe.kfg"));
        const std::string saved = testfiles::Get(startDir_ + "Konvert/Gr\u00f6\u00dfe.kfg");
        // The file holds the path in CP1252, one byte per character: F6 for ö and DF for ß. The
        // literal is split after \xDF because the following "e" is a hex digit and would be read
        // as part of the escape.
        EXPECT_EQ(saved.substr(0, saved.find("\r\n")),
                  "source: " + startDir_ + "Vorgaben/Gr\xF6\xDF" + "e.due");
        // The count is still 2, so the successful save raised no box.
        EXPECT_EQ(DialogHook::Records().size(), 2u);
        QTest::keyClick(form_.get(), Qt::Key_Escape);
    });
}

// The real open dialog of "Neu" lists the descriptions, whatever the case of their extension,
// and nothing else: no file whose name merely ends in "dts".
TEST_F(KonfigFormTest, NewListsTheDescriptionsOnly) {
    // With this variable set the dialog would never be shown, and there would be no list to read.
    if (std::getenv("QUORRIN_DIALOG_LOG"))
        GTEST_SKIP() << "file dialogs are cancelled without being shown";
    // One name has the extension in upper case, one ends in "dts" without a dot and one has a
    // foreign extension. Together with the fixture's inventur.due, two of the four files should be
    // listed.
    for (const char* name : {"Vorgaben/lager.DTS", "Vorgaben/cdts", "Vorgaben/inventur.txt"})
        testfiles::Put(startDir_ + name, testfiles::Crlf(inventur::kDescription));
    // This test needs the real dialog instead of a queued answer. TearDown uninstalls the hook a
    // second time, so that call must tolerate a hook already gone.
    DialogHook::Uninstall();
    Run([&] {
        QStringList listed;
        // Must be set up before the trigger, which does not return until the file dialog is
        // closed.
        const testforms::WhenModal<QFileDialog> open([&](QFileDialog* dialog) {
            // "treeView" is the object name inside Qt's own file dialog; a native dialog has no
            // such child.
            const auto* view = dialog->findChild<QTreeView*>("treeView");
            // Read anew at each use, because the root index may change while the directory is
            // being loaded.
            const auto root = [view] { return view->rootIndex(); };
            // Qt's file system model fills in the background, so the rows are waited for. The
            // condition is "at least 2", so that surplus files still get into the list and fail
            // the comparison.
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(root()) >= 2; }));
            for (int row = 0; row < view->model()->rowCount(root()); ++row)
                listed << view->model()->index(row, 0, root()).data().toString();
            // Ends the file dialog, which lets the trigger below return.
            dialog->reject();
        });
        Trigger("Neu1");
        EXPECT_TRUE(open.Seen());
        // Sorting makes the comparison independent of the order in the view.
        listed.sort();
        EXPECT_EQ(listed.join(", ").toStdString(), "inventur.due, lager.DTS");
        form_->reject();
    });
}

TEST_F(KonfigFormTest, MovesBringTheFocusAndAClickOnTheSelectedItemEnablesAgain) {
    Run([&] {
        DialogHook::QueueFile(Path("Vorgaben/inventur.due"));
        Trigger("Neu1");
        // Entering a list by the keyboard runs its rule.
        W("ListBox1")->setFocus(Qt::TabFocusReason);
        // No target record has been chosen, so ListBox1 is empty and has nothing to move.
        EXPECT_EQ(Buttons(), "00000000");
        W("ListBox3")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Buttons(), "00001100");
        Click("Btn6");
        EXPECT_EQ(Items("ListBox4"), (QStringList{"Kopf", "Artikel"}));
        // After moving everything the focus goes to the receiving list, but its buttons stay off
        // until an item is clicked.
        EXPECT_EQ(QApplication::focusWidget(), W("ListBox4"));
        EXPECT_EQ(Buttons(), "00000000");
        ClickItem("ListBox4", 0);
        EXPECT_EQ(Buttons(), "00000011");

        ClickItem("ListBox1", 0);
        Click("Btn1");            // Datum to the target
        ClickItem("ListBox1", 0); // Bearbeiter selected
        ClickItem("ListBox2", 0);
        EXPECT_EQ(Buttons(), "00110000");
        Click("Btn4");
        // Moving back restores the description's order: Bearbeiter was already in the source, and
        // Datum still returns in front of it. Appending would have given Bearbeiter, Datum.
        EXPECT_EQ(Items("ListBox1"), (QStringList{"Datum", "Bearbeiter"}));
        EXPECT_EQ(QApplication::focusWidget(), W("ListBox1"));
        EXPECT_EQ(Buttons(), "00000000");
        // The precondition of the next click: Bearbeiter is still selected, now in row 1. Clicking
        // it changes no selection, so the buttons must react to the click itself.
        ASSERT_TRUE(W<QListWidget>("ListBox1")->item(1)->isSelected());
        ClickItem("ListBox1", 1);
        EXPECT_EQ(Buttons(), "11000000");

        // Vollständig: every list "<Alle>", every move button off, clicks change nothing.
        Click("BtnVol");
        for (const char* list : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"})
            EXPECT_EQ(Items(list), QStringList{"<Alle>"}) << list;
        ClickItem("ListBox4", 0);
        ClickItem("ListBox1", 0);
        EXPECT_EQ(Buttons(), "00000000");
        // The complete state can be saved although nothing can be moved.
        EXPECT_TRUE(W("BtnSpeichern")->isEnabled());
        form_->close(); // the close box
        EXPECT_FALSE(form_->isVisible());
    });
    // Shown again: empty, unnamed.
    Run([&] {
        // It is the same form object as before, so the empty state has to come from showing it
        // again, not from construction.
        EXPECT_EQ(form_->windowTitle(), "Konvertierung konfigurieren - unbenannt");
        EXPECT_EQ(W<QListWidget>("ListBox3")->count(), 0);
        EXPECT_EQ(W<QLineEdit>("Edit2")->text(), "");
        EXPECT_FALSE(W("BtnSpeichern")->isEnabled());
        Trigger("Beenden1");
    });
}

TEST_F(KonfigFormTest, OptionControls) {
    // An options line with its flags at zero and the extension "ABC", to show that the extension
    // text is loaded even though its check box is off.
    testfiles::Put(startDir_ + "Konvert/ohne.kfg",
                   "source: " + startDir_ +
                       "Vorgaben/inventur.due\r\n list1\r\n"
                       "butt: 0 0 0 0 0 0 0 0 0 0 0 0 0     ABC\r\n");
    Run([&] {
        // A click on the checked radio button keeps it; another one takes over.
        Click("RBtn1T");
        EXPECT_TRUE(W<QRadioButton>("RBtn1T")->isChecked());
        Click("RBtn4T");
        EXPECT_FALSE(W<QRadioButton>("RBtn1T")->isChecked());
        EXPECT_TRUE(W<QRadioButton>("RBtn4T")->isChecked());
        // Choosing "Andere" puts the focus into its input field, ready for the character.
        EXPECT_EQ(QApplication::focusWidget(), W("Edit3"));
        // Two characters are typed into a field of length 1, so the ";" is dropped.
        QTest::keyClicks(W("Edit3"), "|;");
        EXPECT_EQ(W<QLineEdit>("Edit3")->text(), "|");

        // The box starts checked, so the first click switches the extension off and the second one
        // on again.
        Click("CheckBox5");
        EXPECT_FALSE(W("Edit1")->isEnabled());
        Click("CheckBox5");
        EXPECT_TRUE(W("Edit1")->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), W("Edit1"));
        // "TXT" already fills the three places; without the selection the typed characters would
        // find no room.
        W<QLineEdit>("Edit1")->selectAll();
        // The slash, backslash and colons are filtered out and take up no place: seven characters
        // typed, "csv" left.
        QTest::keyClicks(W("Edit1"), "c/\\:s:v");
        EXPECT_EQ(W<QLineEdit>("Edit1")->text(), "csv");
        Click("CheckBox3");

        // The options are read from the editor's model while the dialog is still open and nothing
        // has been saved, so the controls write through at once.
        const ConversionOptions& options = form_->Editor().Model().Options;
        EXPECT_TRUE(options.SepOther && !options.SepSemicolon);
        EXPECT_EQ(options.OtherSeparator, "|");
        EXPECT_EQ(options.Extension, "csv");
        EXPECT_TRUE(options.TrimBlanks);

        // An options line can turn both groups all off, and the screen shows it so.
        DialogHook::QueueFile(Path("Konvert/ohne.kfg"));
        Trigger("ffen1");
        EXPECT_EQ(form_->windowTitle(), "Konvertierung konfigurieren - ohne.kfg");
        // An exclusive Qt radio group does not let its checked button simply be unchecked, so
        // showing a group with none checked takes extra care in the form.
        for (const char* name : {"RBtn1U", "RBtn2U", "RBtn1T", "RBtn2T", "RBtn3T", "RBtn4T",
                                 "CheckBox1", "CheckBox3", "CheckBox5"})
            EXPECT_FALSE(W<QAbstractButton>(name)->isChecked()) << name;
        EXPECT_EQ(W<QLineEdit>("Edit1")->text(), "ABC");
        EXPECT_FALSE(W("Edit1")->isEnabled());
        // The "|" typed earlier must be gone, since the loaded line brings no separator.
        EXPECT_EQ(W<QLineEdit>("Edit3")->text(), "");
        // A click must also work from the state with none checked, and the group is exclusive
        // again afterwards.
        Click("RBtn2U");
        EXPECT_TRUE(W<QRadioButton>("RBtn2U")->isChecked());
        EXPECT_FALSE(W<QRadioButton>("RBtn1U")->isChecked());
        Click("BtnCancel");
    });
}

TEST_F(KonfigFormTest, TheMakerBuildWorksOnTheModelTheEditorShows) {
    Run([&] {
        Click("CheckBox3");
        Click("RBtn3T");
        Click("BtnCancel");
    });
    ReceiverContext& ctx = recForm_->Context();
    // "Abbruch" closes the dialog but does not undo the options: they remain in the konfig that
    // the main window and the conversion share.
    EXPECT_TRUE(ctx.konfig.Options.TrimBlanks);
    // Runs on that same konfig and overwrites the options clicked above; the next show of the
    // editor makes this visible.
    EXPECT_EQ(ConversionRun(ctx).BuildMakerConfig("inventur.due"), "ini.txt");
    EXPECT_TRUE(fs::exists(startDir_ + "Konvert/ini.txt"));
    Run([&] {
        // The maker options are shown; the editor's own working copy is "ini.txt" again.
        EXPECT_FALSE(W<QCheckBox>("CheckBox3")->isChecked());
        EXPECT_TRUE(W<QRadioButton>("RBtn1T")->isChecked());
        EXPECT_FALSE(W<QRadioButton>("RBtn3T")->isChecked());
        // This path lies directly in the start directory, unlike the "Konvert/ini.txt" that the
        // maker build has just written.
        EXPECT_EQ(form_->Editor().Model().WorkingCopyPath(), startDir_ + "ini.txt");
        EXPECT_EQ(W<QListWidget>("ListBox3")->count(), 0);
        Click("BtnCancel");
    });
}

// Collects the visible texts, the window title first and then by kind of widget. The fixed order
// allows two lists to be compared directly, and the title to be left out with mid(1).
QStringList FormTexts(const QWidget& form) {
    QStringList texts{form.windowTitle()};
    for (const QGroupBox* box : form.findChildren<QGroupBox*>())
        texts << box->title();
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
        // The move buttons' arrows stay as they are; the menu bar's own buttons have no text.
        if (!button->text().isEmpty() && !button->text().startsWith('<') &&
            !button->text().startsWith('>'))
            texts << button->text();
    for (const QLabel* label : form.findChildren<QLabel*>())
        texts << label->text();
    for (const QMenu* menu : form.findChildren<QMenu*>())
        texts << menu->title();
    // Separators have no text to compare, and the action that stands for a menu would repeat the
    // title already collected above.
    for (const QAction* action : form.findChildren<QAction*>())
        if (!action->isSeparator() && action->menu() == nullptr)
            texts << action->text();
    return texts;
}

TEST_F(KonfigFormTest, FrenchModuleTranslatesTheEditor) {
    const std::unique_ptr<QTranslator> french =
        platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    // Fatal, because the test cannot go on without the translator.
    ASSERT_NE(french, nullptr) << "build the target french_module";
    // Taken before the translator is installed: it serves as the list of source texts to look up
    // and as the state to return to at the end.
    const QStringList german = FormTexts(*form_);
    // translate() returns an empty string for a text it does not know, so a text missing from the
    // module is named in the failure.
    for (const QString& text : german)
        EXPECT_FALSE(french->translate("TKonfigForm", text.toUtf8().constData()).isEmpty())
            << text.toStdString();

    // The form was built in German before this, so it has to set its texts again when the language
    // changes. The translator stays owned by the local pointer and is removed below before that
    // goes out of scope.
    qApp->installTranslator(french.get());
    Run([&] {
        EXPECT_EQ(form_->windowTitle(), "Configurer la conversion - sans nom");
        EXPECT_EQ(W<QGroupBox>("GroupBox1")->title(), "Choisir les enregistrements :");
        EXPECT_EQ(W<QPushButton>("BtnCancel")->text(), "&Annuler");
        EXPECT_EQ(W<QMenu>("Einstellung1")->title(), "&Réglage");
        EXPECT_EQ(W<QPushButton>("Btn6")->text(), ">>");
        // The same fit check as in German, since the translated texts have other lengths.
        EXPECT_EQ(Unfitting(*form_), "");
        // The complete state's item in French.
        DialogHook::QueueFile(Path("Vorgaben/inventur.due"));
        Trigger("Neu1");
        Click("BtnVol");
        EXPECT_EQ(Items("ListBox3"), QStringList{"<Tous>"});
        Click("BtnCancel");
    });
    qApp->removeTranslator(french.get());
    // Qt posts the language change to top-level widgets, so the event has to be processed before
    // the German texts can be back.
    QCoreApplication::processEvents();
    // All but the caption, which is the editor's own until the next show.
    EXPECT_EQ(FormTexts(*form_).mid(1), german.mid(1));
}

} // namespace
