/*
 * Drives the options dialog through its object names and compares what it shows with what it
 * writes to the settings files. A test prepares files in a temporary program directory, calls
 * Show, which makes the dialog load them, changes controls, and presses a button. It then reads
 * the files back from disk. The dialog and the test share one ReceiverDirs, so a save that
 * switches to another settings file is visible in dirs.SettingsPath. Message boxes and file
 * choices run through DialogHook, whose queued files have to be set before the click that asks for
 * them.
 */
#include "receiver/forms/OptionsForm.h"
#include "support/Files.h"
#include "support/Forms.h"

#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/LanguageModule.h"
#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/forms/DirectoryList.h"
#include "receiver/forms/DriveList.h"
#include "receiver/forms/OptionsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using platform::DialogHook;

namespace {

using testfiles::Get;
using testfiles::Put;

// Each test gets its own empty program directory and a dialog that is not created until the first
// Show, so files and dirs can be prepared beforehand.
class OptionsFormTest : public ::testing::Test {
public:
    void SetUp() override {
        DialogHook::Install();
        // The records belong to the hook and not to the fixture, so each test starts by emptying
        // them.
        DialogHook::Clear();
        dirs.ProgramDir = dir.path().toStdString();
        // Only the path is set; no settings file exists until a test or a save writes one.
        dirs.SettingsPath = Path("QUORRIN.INI");
    }
    void TearDown() override {
        // The dialog goes while the hook is still installed and while dirs, which it refers to, is
        // still alive.
        form.reset();
        DialogHook::Uninstall();
    }
    std::string Path(const std::string& name) const { return dirs.ProgramDir + "/" + name; }
    // The first call creates the dialog and later calls reuse it. Becoming visible loads the
    // settings again, but show() on a visible widget does nothing, so a test that wants a reload
    // has to hide or close the dialog first.
    void Show() {
        if (!form)
            form = std::make_unique<TOptionsForm>(dirs);
        form->show();
    }
    // Looks a control up by object name. The form must exist, so Show has to come first.
    template <class T = QWidget> T* W(const char* name) const {
        return testforms::Child<T>(*form, name);
    }
    // Gives the object name of the checked button, whose number is its position in the group, as
    // in "Parity_2". "none" keeps an unselected group apart from a real choice.
    QString Chosen(const char* group) const {
        for (QRadioButton* item : W<QGroupBox>(group)->findChildren<QRadioButton*>()) {
            if (item->isChecked())
                return item->objectName();
        }
        return "none";
    }
    // Like a user's click, this has no effect on a disabled button.
    void Click(const char* name) { W<QAbstractButton>(name)->click(); }
    // Acts as a user picking an item: setCurrentIndex alone does not emit activated, which Qt
    // reserves for user actions, so the signal is sent by hand.
    void Pick(const char* list, int index) {
        auto* combo = W<QComboBox>(list);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Opens the file anew for each query, so it reports what is on disk. Without a path it reads
    // the current settings file, which a save may just have changed. "<absent>" tells a missing
    // key from an empty one.
    std::string Key(const std::string& key, const std::string& path = {}) const {
        return platform::IniFile(path.empty() ? dirs.SettingsPath : path)
            .ReadString("Quorrin", key, "<absent>");
    }
    // Returns a null string when no box was shown, so a comparison with an expected text fails
    // instead of reading past the records.
    QString LastBox() const {
        return DialogHook::Records().empty() ? QString() : DialogHook::Records().back().text;
    }
    // Whether `BytesEdit` hides any painted pixel of the caption it sits in.
    bool BytesEditHidesCaption() const {
        auto* item = W<QRadioButton>("Datensatz_1");
        auto* edit = W("BytesEdit");
        // The edit is a sibling of the radio button, not its child, so the picture shows the
        // caption without the edit over it.
        const QImage caption = item->grab().toImage();
        // The edit's position is converted from the common parent to the button's coordinates and
        // clipped to the picture, so pixel() is never asked for a point outside it.
        const QRect hidden = QRect(item->mapFromParent(edit->pos()), edit->size()) & caption.rect();
        // The middle of the right edge is taken as background, which requires that the caption
        // does not reach it.
        const QRgb background = caption.pixel(caption.width() - 1, caption.height() / 2);
        // QRect's bottom and right are inclusive, hence <=. An empty intersection gives no round
        // at all.
        for (int y = hidden.top(); y <= hidden.bottom(); ++y) {
            for (int x = hidden.left(); x <= hidden.right(); ++x) {
                if (caption.pixel(x, y) != background)
                    return true;
            }
        }
        return false;
    }

    QTemporaryDir dir;
    // Handed to the dialog, which updates SettingsPath on saving; it has to outlive the form.
    ReceiverDirs dirs;
    std::unique_ptr<TOptionsForm> form;
};

TEST_F(OptionsFormTest, ControlsAndCaptions) {
    Show();
    EXPECT_EQ(form->size(), QSize(495, 439));
    auto* pages = W<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->tabText(0), "Schnittstelle");
    EXPECT_EQ(pages->tabText(1), "Datenempfang");
    EXPECT_EQ(pages->currentWidget(), W("TabSheet1"));

    // Joins the captions of a choice with '|'. A combo box is read item by item; otherwise the
    // radio buttons name_0, name_1 and so on are collected until a number is missing, so a gap in
    // the numbering would cut the list short.
    auto items = [&](const char* name) {
        QStringList texts;
        if (auto* combo = form->findChild<QComboBox*>(name)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
            return texts.join('|');
        }
        for (int i = 0;
             auto* item = form->findChild<QRadioButton*>(QString(name) + "_" + QString::number(i));
             ++i)
            texts << item->text();
        return texts.join('|');
    };
    // The order matters beyond the captions: Pick("COM", 10) in other tests means ActiveSync and
    // Pick("COM", 1) means COM2.
    EXPECT_EQ(items("COM"), "COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8|COM9|COM10|ActiveSync");
    EXPECT_EQ(items("Baudrate"), "300|1200|2400|4800|9600|19200|38400|57600|115200");
    EXPECT_EQ(items("Methode"), "Kabel|Infrarot|Modem");
    EXPECT_EQ(items("Bytesize"), "7|8");
    EXPECT_EQ(items("StopBits"), "1|2");
    EXPECT_EQ(items("Handshake"), "NO|Xon/Xoff|Hardware");
    EXPECT_EQ(items("Parity"), "NO|ODD|EVEN|SPACE");
    EXPECT_EQ(items("Empfang"), "manuell|automatisch nach Empfang|automatisch um:");
    EXPECT_EQ(items("Dateiname"), "ZEMREC|QALNAME|NUMMER");
    // The fourteen blanks leave the gap in which BytesEdit sits; the pixel check at the end of
    // this test confirms that the gap is wide enough.
    EXPECT_EQ(items("Datensatz"), QString("Datensatzlänge wird übergeben|Einheitliche Länge von") +
                                      QString(14, ' ') + "Zeichen");
    EXPECT_EQ(items("Umlaute"), "DOS -> Windows (ANSI-Zeichensatz)|Windows -> DOS "
                                "(ASCII-Zeichensatz)|keine Konvertierung");
    // Push buttons in a QDialog are autoDefault unless told otherwise, and Return would then press
    // one of them.
    for (const char* name : {"Speichern", "Button3", "Abbrechen", "Button1", "Button2", "Button4"})
        EXPECT_FALSE(W<QPushButton>(name)->autoDefault() || W<QPushButton>(name)->isDefault())
            << name;
    EXPECT_FALSE(W("Edit1")->isEnabled());
    EXPECT_TRUE(W("SpinButton1")->isEnabled());
    EXPECT_FALSE(BytesEditHidesCaption());
}

TEST_F(OptionsFormTest, DefaultsWithoutAnyFile) {
    Show();
    EXPECT_EQ(form->windowTitle(), "Optionen [QUORRIN.INI]");
    EXPECT_EQ(Chosen("Umlaute"), "Umlaute_2");
    EXPECT_EQ(W<QLineEdit>("BytesEdit")->text(), "128");
    EXPECT_FALSE(W("BytesEdit")->isEnabled());
    EXPECT_EQ(Chosen("Datensatz"), "Datensatz_0");
    EXPECT_EQ(W<DirectoryList>("Recpfad")->Directory(), dirs.ProgramDir);
    EXPECT_EQ(W<QLabel>("Receivepfad")->text(),
              ShortenedDirectory(QString::fromStdString(dirs.ProgramDir)));
    EXPECT_EQ(W<QComboBox>("COM")->currentText(), "COM1");
    EXPECT_EQ(W<QComboBox>("Baudrate")->currentText(), "38400");
    // The number in the name is an index into the captions: Bytesize_1 is 8 bits and StopBits_0 is
    // 1 stop bit.
    EXPECT_EQ(Chosen("Bytesize"), "Bytesize_1");
    EXPECT_EQ(Chosen("StopBits"), "StopBits_0");
    EXPECT_EQ(Chosen("Parity"), "Parity_0");
    EXPECT_EQ(Chosen("Empfang"), "Empfang_0");
    EXPECT_EQ(Chosen("Methode"), "Methode_0");
    EXPECT_EQ(Chosen("Handshake"), "Handshake_0");
    EXPECT_EQ(W<QLineEdit>("hours")->text(), "22");
    EXPECT_EQ(W<QLineEdit>("mins")->text(), "00");
    EXPECT_FALSE(W("hours")->isEnabled());
    EXPECT_FALSE(W("mins")->isEnabled());
    EXPECT_EQ(Chosen("Dateiname"), "Dateiname_1");
    EXPECT_EQ(W<QLineEdit>("Init")->text(), "ATX3S0=2");
    EXPECT_EQ(W<QLineEdit>("Hook")->text(), "ATH");
    EXPECT_FALSE(W("Init")->isEnabled());
    EXPECT_FALSE(W("Hook")->isEnabled());
    EXPECT_FALSE(W<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_EQ(W<QLineEdit>("Receivelog")->text(), "quorrin.log");
    EXPECT_EQ(W<QLineEdit>("Edit1")->text().toStdString(), Path("QUORRIN.INI"));
    EXPECT_EQ(W<QLineEdit>("Edit2")->text().toStdString(), dirs.SettingsPath);
    EXPECT_EQ(form->ShownActiveIni, Path("QUORRIN.INI"));
    EXPECT_TRUE(DialogHook::Records().empty());
    // Showing the defaults must not create the settings file; only a save does.
    EXPECT_FALSE(std::filesystem::exists(dirs.SettingsPath));
}

TEST_F(OptionsFormTest, EnablingRules) {
    Show();
    // The controls of the serial line, including two labels, which are enabled and disabled
    // together.
    const char* line[] = {"Baudrate",  "Methode", "Bytesize", "StopBits",
                          "Handshake", "Parity",  "Label4",   "Label5"};
    Click("Methode_2");
    EXPECT_TRUE(W("Init")->isEnabled());
    EXPECT_TRUE(W("Hook")->isEnabled());
    // ActiveSync needs no serial parameters. It also overrides the modem choice made above, so the
    // modem strings are disabled although Methode_2 is still selected.
    Pick("COM", 10);
    for (const char* name : line)
        EXPECT_FALSE(W(name)->isEnabled()) << name;
    EXPECT_FALSE(W("Init")->isEnabled());
    EXPECT_FALSE(W("Hook")->isEnabled());

    Pick("COM", 1);
    for (const char* name : line)
        EXPECT_TRUE(W(name)->isEnabled()) << name;
    // Both conditions hold again, a serial port and the modem method, without the method being
    // clicked anew.
    EXPECT_TRUE(W("Init")->isEnabled());
    EXPECT_TRUE(W("Hook")->isEnabled());
    Click("Methode_1");
    EXPECT_FALSE(W("Init")->isEnabled());
    EXPECT_FALSE(W("Hook")->isEnabled());

    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    Click("Datensatz_1");
    EXPECT_TRUE(W("BytesEdit")->isEnabled());
    // Choosing the fixed length by hand moves the focus to its edit, unlike loading the same
    // choice from a file.
    EXPECT_EQ(form->focusWidget(), W("BytesEdit"));
    Click("Datensatz_0");
    EXPECT_FALSE(W("BytesEdit")->isEnabled());

    Click("Empfang_2");
    EXPECT_TRUE(W("hours")->isEnabled());
    EXPECT_TRUE(W("mins")->isEnabled());
    Click("Empfang_1");
    EXPECT_FALSE(W("hours")->isEnabled());

    // A show applies the same rules to what it loads, without moving the focus.
    Put(dirs.SettingsPath, "[Quorrin]\r\nEinheitlich=1\r\nReceivemode=automatisch um:\r\n"
                           "Methode=Modem\r\nComaddress=ActiveSync\r\n");
    // Gives the focus a known place on the page before the reload, so a move to BytesEdit would be
    // noticed.
    W("Receivelog")->setFocus();
    form->hide();
    Show();
    EXPECT_TRUE(W("BytesEdit")->isEnabled());
    EXPECT_NE(form->focusWidget(), W("BytesEdit"));
    EXPECT_TRUE(W("hours")->isEnabled());
    // Modem was loaded together with ActiveSync, and ActiveSync wins here too.
    EXPECT_FALSE(W("Init")->isEnabled());
    EXPECT_FALSE(W("Parity")->isEnabled());
}

TEST_F(OptionsFormTest, SpinButtonStepsTheFocusedEdit) {
    // The last two digits are the minutes, so 2459 loads as 24 and 59, the upper ends of both
    // ranges.
    Put(dirs.SettingsPath, "[Quorrin]\r\nReceivemode=automatisch um:\r\nAutomatictime=2459\r\n");
    Show();
    auto* hours = W<QLineEdit>("hours");
    auto* mins = W<QLineEdit>("mins");
    auto* up = W<QToolButton>("SpinButton1Up");
    auto* down = W<QToolButton>("SpinButton1Down");
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);

    // With the focus in neither time edit, the arrows change nothing.
    W("Receivelog")->setFocus();
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(hours->text(), "24");
    EXPECT_EQ(mins->text(), "59");

    hours->setFocus();
    QTest::mouseClick(up, Qt::LeftButton);
    // Hours run from 00 to 24 and wrap in both directions.
    EXPECT_EQ(hours->text(), "00");
    EXPECT_EQ(form->focusWidget(), hours); // the arrows leave the focus where it is
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(hours->text(), "24");
    EXPECT_EQ(mins->text(), "59");

    mins->setFocus();
    QTest::mouseClick(up, Qt::LeftButton);
    // Minutes wrap from 59 to 00 without carrying into the hours.
    EXPECT_EQ(mins->text(), "00");
    EXPECT_EQ(hours->text(), "24");

    // Text that is no number is reported and left as it stands.
    mins->setText("x");
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(mins->text(), "x");
    EXPECT_EQ(LastBox(), "'x' ist kein gültiger ganzzahliger Wert");
    EXPECT_EQ(DialogHook::Records().back().kind, platform::MsgKind::Error);
    EXPECT_TRUE(up->autoRepeat());
}

TEST_F(OptionsFormTest, TypingIntoTheEdits) {
    // Five digits split into 123 and 45. A loaded value may be longer than what can be typed, and
    // saving joins both parts to 12345 again.
    Put(dirs.SettingsPath, "[Quorrin]\r\nReceivemode=automatisch um:\r\nAutomatictime=12345\r\n");
    Show();
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* hours = W<QLineEdit>("hours");
    EXPECT_EQ(hours->text(), "123");
    QTest::keyClick(hours, Qt::Key_End);
    QTest::keyClicks(hours, "4");
    EXPECT_EQ(hours->text(), "123");
    Click("Speichern");
    EXPECT_EQ(Key("Automatictime"), "12345");

    auto* mins = W<QLineEdit>("mins");
    mins->clear();
    // Typing stops at two characters, so the 8 is dropped.
    QTest::keyClicks(mins, "078");
    EXPECT_EQ(mins->text(), "07");

    // The log file's name keeps its case: file names are case-sensitive here.
    auto* log = W<QLineEdit>("Receivelog");
    log->clear();
    QTest::keyClicks(log, "Logs/Quorrin.LOG");
    EXPECT_EQ(log->text(), "Logs/Quorrin.LOG");
}

TEST_F(OptionsFormTest, TheThreeButtons) {
    Show();
    // Speichern writes and leaves the dialog open, Button4 writes and closes it as accepted, and
    // Abbrechen closes it without writing.
    Click("Parity_2");
    Click("Speichern");
    EXPECT_EQ(Key("Parity"), "EVEN");
    EXPECT_TRUE(form->isVisible());

    Click("Parity_3");
    Click("Button4");
    EXPECT_EQ(Key("Parity"), "SPACE");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);

    Show();
    // The choice comes from the file again, since each new showing reloads it.
    EXPECT_EQ(Chosen("Parity"), "Parity_3");
    Click("Parity_1");
    Click("Abbrechen");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // Parity_1 was selected but cancelled, so the file keeps the value Button4 wrote.
    EXPECT_EQ(Key("Parity"), "SPACE");

    Show();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // Return does nothing: no button is the default one.
    Show();
    Click("Parity_1");
    // The unsaved Parity_1 makes an unwanted save visible: the file would then no longer say
    // SPACE.
    QTest::keyClick(W("Edit2"), Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Key("Parity"), "SPACE");
    EXPECT_TRUE(DialogHook::Records().empty());
}

TEST_F(OptionsFormTest, SaveMakesEdit2TheSettingsFile) {
    Show();
    // A bare name is taken relative to the program directory, as the resulting SettingsPath shows.
    W<QLineEdit>("Edit2")->setText("site.ini");
    Click("Speichern");
    EXPECT_EQ(dirs.SettingsPath, Path("site.ini"));
    EXPECT_EQ(Key("Hook"), "ATH");
    EXPECT_FALSE(std::filesystem::exists(Path("QUORRIN.INI")));
}

TEST_F(OptionsFormTest, ChooseLoadsAnotherFileWithoutMakingItCurrent) {
    // activeINI in the program directory's QUORRIN.INI names the default settings file, and Edit1
    // shows that path. Edit2 shows the file whose values are in the dialog.
    Put(Path("QUORRIN.INI"), "[Quorrin]\r\nactiveINI=" + Path("site.ini") + "\r\n");
    dirs.SettingsPath = Path("site.ini");
    Put(Path("site.ini"), "[Quorrin]\r\nParity=ODD\r\n");
    Put(Path("other.ini"), "[Quorrin]\r\nParity=EVEN\r\nInit=ATZ\r\n");
    // The contents of all three files in one string, compared again at the end to show that
    // choosing and cancelling wrote nothing.
    const std::string files =
        Get(Path("QUORRIN.INI")) + Get(Path("site.ini")) + Get(Path("other.ini"));
    Show();
    EXPECT_EQ(form->windowTitle(), "Optionen [site.ini]");

    // Both entries are used up by the single click: the missing file is refused and the dialog
    // asks once more.
    DialogHook::QueueFile(QString::fromStdString(Path("missing.ini"))); // asked again
    DialogHook::QueueFile(QString::fromStdString(Path("other.ini")));
    Click("Button1");
    EXPECT_EQ(W<QLineEdit>("Edit2")->text().toStdString(), Path("other.ini"));
    EXPECT_EQ(Chosen("Parity"), "Parity_2");
    EXPECT_EQ(W<QLineEdit>("Init")->text(), "ATZ");
    EXPECT_EQ(form->windowTitle(), "Optionen [other.ini]");
    // Loading another file changes neither the default in Edit1 nor the current settings path;
    // that would take a save.
    EXPECT_EQ(W<QLineEdit>("Edit1")->text().toStdString(), Path("site.ini"));
    EXPECT_EQ(dirs.SettingsPath, Path("site.ini"));

    Click("Button1"); // cancelled: nothing changes
    EXPECT_EQ(W<QLineEdit>("Edit2")->text().toStdString(), Path("other.ini"));

    Click("Abbrechen");
    EXPECT_EQ(dirs.SettingsPath, Path("site.ini"));
    EXPECT_EQ(Get(Path("QUORRIN.INI")) + Get(Path("site.ini")) + Get(Path("other.ini")), files);
}

TEST_F(OptionsFormTest, DefineAsDefault) {
    Put(Path("QUORRIN.INI"), "[Quorrin]\r\nLanguage=DE\r\n");
    Show();
    W<QLineEdit>("Edit2")->setText(QString::fromStdString(Path("site.ini")));
    // Copies Edit2 into Edit1 only. The new default reaches QUORRIN.INI with the next save, so
    // cancelling loses it.
    Click("Button2");
    EXPECT_EQ(W<QLineEdit>("Edit1")->text().toStdString(), Path("site.ini"));
    Click("Abbrechen");
    EXPECT_EQ(Get(Path("QUORRIN.INI")), "[Quorrin]\r\nLanguage=DE\r\n");

    Show(); // the show reads Edit1 again
    EXPECT_EQ(W<QLineEdit>("Edit1")->text().toStdString(), Path("QUORRIN.INI"));
    W<QLineEdit>("Edit2")->setText(QString::fromStdString(Path("site.ini")));
    Click("Button2");
    Click("Speichern");
    // A save writes to two files here: activeINI goes to QUORRIN.INI, where the other keys stay,
    // and the settings themselves go to site.ini.
    EXPECT_EQ(Key("activeINI", Path("QUORRIN.INI")), Path("site.ini"));
    EXPECT_EQ(Key("Language", Path("QUORRIN.INI")), "DE");
    EXPECT_EQ(Key("Init", Path("site.ini")), "ATX3S0=2");
}

TEST_F(OptionsFormTest, SaveAs) {
    Put(Path("other.ini"), "[Quorrin]\r\nParity=EVEN\r\n[Konvert]\r\nResult=OK\r\n");
    Show();
    // With nothing queued, the hook answers the file dialog as cancelled.
    Click("Button3"); // cancelled
    EXPECT_EQ(Get(Path("other.ini")), "[Quorrin]\r\nParity=EVEN\r\n[Konvert]\r\nResult=OK\r\n");

    DialogHook::QueueFile(QString::fromStdString(Path("other.ini")));
    Click("Button3");
    EXPECT_TRUE(DialogHook::Records().empty()); // an existing file is written without asking
    EXPECT_EQ(W<QLineEdit>("Edit2")->text().toStdString(), Path("other.ini"));
    EXPECT_EQ(dirs.SettingsPath, Path("other.ini"));
    // The dialog's own values overwrite the chosen file's, so EVEN becomes NO. Sections the dialog
    // does not manage, such as Konvert, are kept.
    EXPECT_EQ(Key("Parity", Path("other.ini")), "NO");
    EXPECT_EQ(platform::IniFile(Path("other.ini")).ReadString("Konvert", "Result", ""), "OK");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(std::filesystem::exists(Path("QUORRIN.INI")));
}

TEST_F(OptionsFormTest, AFailedSaveWritesNothingAndStaysOpen) {
    const std::string before = "[Quorrin]\r\nParity=ODD\r\n";
    // One way to make a save fail. spoil enters the bad value, and box returns the expected
    // message as a function because one text contains the test's temporary path.
    struct Failure {
        const char* name;
        std::function<void(OptionsFormTest&)> spoil;
        std::function<std::string(OptionsFormTest&)> box;
    };
    const Failure failures[] = {
        {"record length", [](OptionsFormTest& t) { t.W<QLineEdit>("BytesEdit")->setText("abc"); },
         [](OptionsFormTest&) { return std::string("'abc' ist kein gültiger ganzzahliger Wert"); }},
        {"no rate", [](OptionsFormTest& t) { t.W<QComboBox>("Baudrate")->setCurrentIndex(-1); },
         [](OptionsFormTest&) { return std::string("'' ist kein gültiger ganzzahliger Wert"); }},
        {"minutes", [](OptionsFormTest& t) { t.W<QLineEdit>("mins")->setText(""); },
         [](OptionsFormTest&) { return std::string("'' ist kein gültiger ganzzahliger Wert"); }},
        {"missing directory",
         [](OptionsFormTest& t) {
             t.W<QLineEdit>("Edit2")->setText(QString::fromStdString(t.Path("no/site.ini")));
         },
         [](OptionsFormTest& t) {
             return "Fehler beim Schreiben der Datei '" + t.Path("no/site.ini") + "'";
         }},
        {"no file", [](OptionsFormTest& t) { t.W<QLineEdit>("Edit2")->clear(); },
         [](OptionsFormTest&) { return std::string("Bitte geben Sie die Einstellungsdatei an."); }},
    };
    // Runs each failure with both saving buttons, as Button4 must not close the dialog when the
    // save fails.
    for (const Failure& failure : failures) {
        for (const char* button : {"Speichern", "Button4"}) {
            // Starts each round from the same file, which Show then loads, replacing the values
            // spoiled in the round before.
            Put(dirs.SettingsPath, before);
            Show();
            failure.spoil(*this);
            // Edit1 is changed as well, so a new default written before the failure was noticed
            // would alter the file compared below.
            W<QLineEdit>("Edit1")->setText("changed.ini");
            DialogHook::Clear();
            Click(button);
            // Must stop on failure, because back() below needs at least one record.
            ASSERT_EQ(DialogHook::Records().size(), 1u) << failure.name << button;
            EXPECT_EQ(LastBox().toStdString(), failure.box(*this)) << failure.name << button;
            EXPECT_EQ(DialogHook::Records().back().kind, platform::MsgKind::Error);
            EXPECT_TRUE(form->isVisible()) << failure.name << button;
            EXPECT_EQ(Get(dirs.SettingsPath), before) << failure.name << button;
            EXPECT_EQ(dirs.SettingsPath, Path("QUORRIN.INI"));
            // Hidden so that the next Show loads the file again.
            form->hide();
        }
    }
}

TEST_F(OptionsFormTest, ReceiveDirectory) {
    std::filesystem::create_directories(Path("Daten/sub1"));
    std::filesystem::create_directories(Path("Daten/Sub0"));
    std::filesystem::create_directories(Path("Daten/.hidden"));
    // Kept for the comparison below: browsing the list must not change the working directory of
    // the process.
    const std::optional<std::string> cwd = platform::paths::CurrentDir();
    Show();
    auto* list = W<DirectoryList>("Recpfad");
    // Without a Receivepath the existing Daten directory is proposed; DefaultsWithoutAnyFile
    // covers the fall back to the program directory.
    ASSERT_EQ(list->Directory(), Path("Daten"));
    std::vector<std::string> shown;
    // The full path is stored as bytes in the item's data; the visible text is only for display.
    for (int i = 0; i < list->count(); ++i)
        shown.push_back(list->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    // Must stop on failure, because end() - 3 below needs three entries.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), "/");
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toByteArray().toStdString(), Path("Daten"));
    // The list runs from the root down to the current directory and ends with its subdirectories;
    // the hidden one is left out.
    EXPECT_EQ(std::vector(shown.end() - 3, shown.end()),
              (std::vector{Path("Daten"), Path("Daten/Sub0"), Path("Daten/sub1")}));

    // Stands in for the user activating the last line, which is sub1.
    emit list->itemActivated(list->item(list->count() - 1));
    EXPECT_EQ(list->Directory(), Path("Daten/sub1"));
    EXPECT_EQ(W<QLabel>("Receivepfad")->text(),
              ShortenedDirectory(QString::fromStdString(Path("Daten/sub1"))));
    auto* drive = W<DriveList>("Laufwerk");
    EXPECT_EQ(drive->Drive(), drive->DriveOf(Path("Daten/sub1")));
    EXPECT_EQ(platform::paths::CurrentDir(), cwd);
    Click("Speichern");
    EXPECT_EQ(Key("Receivepath"), Path("Daten/sub1"));

    // A directory that cannot be listed is written back as it was, until the user picks one.
    Put(dirs.SettingsPath, "[Quorrin]\r\nReceivepath=%TEMP%/in\r\n");
    form->hide();
    Show();
    // The configured directory cannot be listed, so the program directory is shown, although Daten
    // exists.
    EXPECT_EQ(list->Directory(), dirs.ProgramDir);
    Click("Speichern");
    EXPECT_EQ(Key("Receivepath"), "%TEMP%/in");
    // Activating the line that is already current counts as picking it, so the shown directory now
    // replaces the old text.
    emit list->itemActivated(list->currentItem());
    Click("Speichern");
    EXPECT_EQ(Key("Receivepath"), dirs.ProgramDir);
}

// A site beyond ASCII: the dialog shows the characters, writes CP1252 as the settings file holds
// it, lists no directory CP1252 cannot hold, and refuses such a name, typed or chosen, with
// nothing written.
TEST_F(OptionsFormTest, PathsBeyondAscii) {
    // The same directory in two encodings: CP1252 bytes as the program and its settings file hold
    // them, and UTF-8 as the file system has it. The literal is split because a hex escape would
    // otherwise swallow the "e" that follows.
    const std::string site = Path("Au\xDF"
                                  "endienst");
    const std::string onDisk = Path("Au\u00dfendienst");
    std::filesystem::create_directories(onDisk + "/Donn\u00e9es/Gr\u00f6\u00dfe");
    // Omega has no place in CP1252, so this directory must not appear in the list.
    std::filesystem::create_directories(onDisk + "/Donn\u00e9es/\u03a9");
    const std::string settings = onDisk + "/Gr\u00f6\u00dfe.ini";
    dirs.SettingsPath = site + "/Gr\xF6\xDF"
                               "e.ini";
    Put(settings, "[Quorrin]\r\nReceivepath=" + site + "/Donn\xE9" + "es\r\n");
    Show();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Optionen [Gr\u00f6\u00dfe.ini]"));
    EXPECT_EQ(W<QLineEdit>("Edit2")->text(), QString::fromStdString(settings));
    auto* list = W<DirectoryList>("Recpfad");
    EXPECT_EQ(list->Directory(), site + "/Donn\xE9"
                                        "es");
    EXPECT_EQ(W<QLabel>("Receivepfad")->text(),
              ShortenedDirectory(QString::fromStdString(onDisk + "/Donn\u00e9es")));
    QListWidgetItem* last = list->item(list->count() - 1);
    EXPECT_EQ(last->data(Qt::UserRole).toByteArray().toStdString(),
              site + "/Donn\xE9" + "es/Gr\xF6\xDF" + "e");
    EXPECT_EQ(last->text().trimmed(), QString::fromUtf8("Gr\u00f6\u00dfe"));
    // The current directory is followed by a single line, that of the subdirectory CP1252 can
    // hold.
    EXPECT_EQ(list->currentRow(), list->count() - 2); // no line for the directory "Ω"
    emit list->itemActivated(last);
    Click("Speichern");
    EXPECT_NE(Get(settings).find("Receivepath=" + site + "/Donn\xE9" + "es/Gr\xF6\xDF" + "e\r\n"),
              std::string::npos);
    EXPECT_TRUE(DialogHook::Records().empty());

    const std::string written = Get(settings);
    const QString unheld = QString::fromStdString(onDisk + "/\u03a9.ini");
    Put(onDisk + "/\u03a9.ini", "[Quorrin]\r\nParity=EVEN\r\n");
    // Both edits hold a path that goes into a settings file. The old text is put back after each
    // round, so the next failure has one cause only.
    for (const char* edit : {"Edit2", "Receivelog"}) {
        const QString before = W<QLineEdit>(edit)->text();
        W<QLineEdit>(edit)->setText(unheld);
        DialogHook::Clear();
        Click("Speichern");
        EXPECT_EQ(LastBox(), platform::UnheldPathText(unheld)) << edit;
        EXPECT_EQ(DialogHook::Records().size(), 1u) << edit;
        W<QLineEdit>(edit)->setText(before);
    }
    DialogHook::Clear();
    DialogHook::QueueFile(unheld); // refused like a missing file: the dialog comes again
    // An empty entry cancels the repeated dialog.
    DialogHook::QueueFile(std::nullopt);
    Click("Button1");
    DialogHook::QueueFile(unheld);
    Click("Button3");
    // One refusal from choosing a file and one from saving under a new name.
    EXPECT_EQ(DialogHook::Records().size(), 2u);
    EXPECT_EQ(LastBox(), platform::UnheldPathText(unheld));
    EXPECT_EQ(W<QLineEdit>("Edit2")->text(), QString::fromStdString(settings));
    // The refused file says EVEN, so an unchanged parity shows that it was not loaded.
    EXPECT_EQ(Chosen("Parity"), "Parity_0");
    EXPECT_EQ(Get(settings), written);
    EXPECT_EQ(Get(onDisk + "/\u03a9.ini"), "[Quorrin]\r\nParity=EVEN\r\n");
    EXPECT_EQ(dirs.SettingsPath, site + "/Gr\xF6\xDF"
                                        "e.ini");

    // An accented name that CP1252 can hold is accepted: the file is created under its UTF-8 name,
    // while SettingsPath keeps the CP1252 bytes.
    DialogHook::QueueFile(QString::fromStdString(onDisk + "/Donn\u00e9es.ini"));
    Click("Button3");
    EXPECT_EQ(dirs.SettingsPath, site + "/Donn\xE9"
                                        "es.ini");
    EXPECT_NE(Get(onDisk + "/Donn\u00e9es.ini").find("Parity=NO\r\n"), std::string::npos);
}

TEST_F(OptionsFormTest, AnAddressThatIsNoItem) {
    Put(dirs.SettingsPath, "[Quorrin]\r\nComaddress=/dev/ttyUSB0\r\n");
    Show();
    auto* com = W<QComboBox>("COM");
    // An address outside the list selects no item and is shown as the placeholder instead. Saving
    // writes it back unchanged until the user picks a listed port.
    EXPECT_EQ(com->currentIndex(), -1);
    EXPECT_EQ(com->placeholderText(), "/dev/ttyUSB0");
    EXPECT_TRUE(W("Baudrate")->isEnabled());
    Click("Speichern");
    EXPECT_EQ(Key("Comaddress"), "/dev/ttyUSB0");
    Pick("COM", 1);
    Click("Speichern");
    EXPECT_EQ(Key("Comaddress"), "COM2");
}

TEST_F(OptionsFormTest, FrenchModuleGivesTheFrenchWords) {
    const std::unique_ptr<QTranslator> french =
        platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    ASSERT_NE(french, nullptr) << "build the target french_module";
    // Installed before the first Show creates the dialog, so it is built with French captions from
    // the start.
    qApp->installTranslator(french.get());
    dirs.UiLanguage = "FRA";
    Show();
    EXPECT_EQ(W<QRadioButton>("Methode_0")->text(), "Câble");
    EXPECT_EQ(W<QRadioButton>("Methode_2")->text(), "Modem");
    EXPECT_EQ(W<QRadioButton>("Parity_1")->text(), "ODD");
    EXPECT_FALSE(BytesEditHidesCaption());
    EXPECT_EQ(Chosen("Methode"), "Methode_0");
    EXPECT_EQ(Chosen("Empfang"), "Empfang_0");
    Click("Speichern");
    // Methode and Receivemode are saved as the caption in the current language, in CP1252 bytes,
    // so the file's words follow the language. Parity's captions are the same in both.
    EXPECT_EQ(Key("Methode"), "C\xE2"
                              "ble");
    EXPECT_EQ(Key("Receivemode"), "manuelle");
    Click("Empfang_1");
    Click("Speichern");
    EXPECT_EQ(Key("Receivemode"), "automatique apr\xE8s r\xE9"
                                  "ception");
    Click("Empfang_2");
    Click("Speichern");
    EXPECT_EQ(Key("Receivemode"), "automatique \xE0:");
    EXPECT_EQ(Key("Parity"), "NO");

    qApp->removeTranslator(french.get()); // the open form turns German again
    // Qt posts the language change to the open windows, so the events have to be processed before
    // the captions are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(W<QRadioButton>("Methode_0")->text(), "Kabel");
    // The selection stays with the button and not with its text, so it survives the change of
    // language.
    EXPECT_EQ(Chosen("Empfang"), "Empfang_2");
}

} // namespace
