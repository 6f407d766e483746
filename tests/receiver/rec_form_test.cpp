/*
 * Exercises the main window from outside: a test builds a form over a throwaway program directory,
 * drives it and then compares widgets, context, log file and recorded message boxes with what is
 * expected. Two ways of driving it matter. Calling FormShow directly runs the start-up steps
 * without an event loop, so what the first idle would do is still pending. RunUntilFinished shows
 * the window for real and dispatches events until Finished arrives. The bootstrap file decides the
 * port: a path that does not exist for most tests, the slave side of a pseudo-terminal for those
 * that need a port that opens.
 */
#include "platform/Dialogs.h"
#include "receiver/RecForm.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/InfoForm.h"
#include "support/Files.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pty.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A program directory whose COM1 is a device that does not exist, a start directory beside it,
// and the message boxes recorded.
class RecFormTest : public testing::Test {
protected:
    // The directories must exist before WriteBootstrap puts a file into one of them. The hook goes
    // in before a test builds a form, so that no message box can wait for a user.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        programDir_ = root_.filePath("prog").toStdString();
        startDir_ = root_.filePath("start").toStdString();
        fs::create_directories(programDir_);
        fs::create_directories(startDir_);
        WriteBootstrap("");
        platform::DialogHook::Install();
        // The record is reached through static calls and outlives a single test. Boxes() is
        // compared as a whole list, so a leftover entry would fail the next test.
        platform::DialogHook::Clear();
    }
    void TearDown() override { platform::DialogHook::Uninstall(); }

    // Replaces the whole file. The keys are pasted directly in front of the [Platform] header, so
    // a non-empty text must end with its own line break, as in "Language=fra\r\n"; without it the
    // header would be glued to the last key. An empty com1 maps COM1 to a path that does not
    // exist, which makes opening the port fail.
    void WriteBootstrap(const std::string& quorrinKeys, const std::string& com1 = {}) {
        testfiles::Put(programDir_ + "/QUORRIN.INI",
                       "[Quorrin]\r\n" + quorrinKeys + "[Platform]\r\nCOM1=" +
                           (com1.empty() ? programDir_ + "/no-such-tty" : com1) + "\r\n");
    }
    std::unique_ptr<TRecForm> MakeForm(std::vector<std::string> params = {}) {
        auto form =
            std::make_unique<TRecForm>(StartupInfo{std::move(params), programDir_, startDir_});
        // The form gets a pointer to a member of the fixture. Forms are locals of the test body,
        // so they are gone before the fixture and its dialog are destroyed.
        form->SetInfoForm(&infoForm_);
        return form;
    }
    // Shows the window, closes it as soon as the receive cycle dispatches, and waits until the
    // program may end.
    void RunUntilFinished(TRecForm& form, bool closeInCycle = true) {
        // The spy is connected before the window is shown, so a Finished sent early is counted
        // too.
        QSignalSpy finished(&form, &TRecForm::Finished);
        form.show();
        // The zero timer fires at the first dispatch after show(), not inside it, and triggers the
        // same action a user would. Tests that pass false expect the form to close by itself or
        // bring their own close.
        if (closeInCycle)
            QTimer::singleShot(0, &form,
                               [&form] { form.findChild<QAction*>("Schliessen")->trigger(); });
        // The count is tested first because wait() returns true only for a further signal; if
        // Finished had already come, it would sit out the 20 seconds and fail.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(20000));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.Context().state.Closing);
    }
    // Texts in the order the boxes were shown. Tests compare the complete vector, so an unexpected
    // extra box fails them as well as a missing one.
    static std::vector<QString> Boxes() {
        std::vector<QString> texts;
        for (const platform::DialogRecord& record : platform::DialogHook::Records())
            texts.push_back(record.text);
        return texts;
    }
    static std::vector<platform::MsgKind> Kinds() {
        std::vector<platform::MsgKind> kinds;
        for (const platform::DialogRecord& record : platform::DialogHook::Records())
            kinds.push_back(record.kind);
        return kinds;
    }
    // The log belongs to the start directory, while the bootstrap file lies in the program
    // directory; mixing up the two would show here.
    std::string LogPath() const { return startDir_ + "/quorrin.log"; }

    // Declared first and therefore destroyed last: its destructor removes the directory tree once
    // the other members are gone.
    QTemporaryDir root_;
    std::string programDir_;
    std::string startDir_;
    TInfoForm infoForm_;
};

TEST_F(RecFormTest, HasTheControlsCaptionsAndMenuOfTheMainWindow) {
    auto form = MakeForm();
    // Object name first, visible title second. The two are independent: GroupBox1 carries the
    // title "Status".
    const std::pair<const char*, QString> groups[] = {{"Schnittstelle", "Schnittstelle"},
                                                      {"GroupBox1", "Status"},
                                                      {"Directories", "Verzeichnisse"}};
    for (const auto& [name, title] : groups) {
        auto* box = form->findChild<QGroupBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->title(), title);
    }
    // Label name and the object name of its direct parent, so a label moved to another panel fails
    // even if it still exists.
    const std::pair<const char*, const char*> labels[] = {
        {"Intface", "Panel4"},      {"HandshakeLabel", "Panel5"}, {"State", "Panel3"},
        {"Counter", "Panel3"},      {"RPLabel", "Panel2"},        {"RLLabel", "Panel1"},
        {"Label1", "Directories"},  {"Label2", "Directories"},    {"Version", "centralwidget"},
        {"Image1", "centralwidget"}};
    for (const auto& [name, parent] : labels) {
        auto* label = form->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->parent()->objectName(), parent) << name;
    }
    for (const char* panel : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5"})
        EXPECT_EQ(form->findChild<QFrame*>(panel)->frameShadow(), QFrame::Sunken) << panel;
    EXPECT_EQ(form->findChild<QLabel*>("Label1")->text(), "Empfang:");
    EXPECT_EQ(form->findChild<QLabel*>("Label2")->text(), "Log-Datei:");
    // Only the horizontal part of the alignment is compared; the mask drops the vertical flags.
    EXPECT_EQ(form->findChild<QLabel*>("Counter")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(form->findChild<QWidget*>("Panel2")->geometry(), QRect(84, 20, 297, 21));
    EXPECT_EQ(form->findChild<QWidget*>("Image1")->geometry(), QRect(276, 254, 120, 30));
    EXPECT_EQ(form->findChild<QLabel*>("Image1")->pixmap().size(), QSize(120, 30));
    EXPECT_EQ(form->centralWidget()->size(), QSize(404, 291));
    EXPECT_EQ(form->windowTitle(), "Quorrin32");
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(form->menuBar()->objectName(), "MainMenu1");

    struct Item {
        const char* name;
        QString text;
        bool enabled;
        bool checked;
    };
    // State straight after construction, before FormShow: Optionen and Konvertierung1 are locked,
    // and keine1 is the one checked item. The ampersands mark the keyboard mnemonics and are part
    // of the compared text.
    const Item items[] = {
        {"Schliessen", QString::fromUtf8("&Schließen"), true, false},
        {"Optionen", "&Optionen", false, false},
        {"Konvertierung1", "&Konvertierung", false, false},
        {"keine1", "&keine", true, true},
        {"automatischHarnveld1", "automatisch &Harnveld", true, false},
        {"automatischbenutzerdefiniert1", "automatisch &benutzerdefiniert", true, false},
        {"manuell1", "&manuell...", true, false},
        {"Konfiguration1", "&Konfiguration...", true, false},
        {"Zuordnung1", "&Zuordnung...", true, false},
        {"Info", "&Info", true, false}};
    for (const Item& item : items) {
        auto* action = form->findChild<QAction*>(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), item.text) << item.name;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
        EXPECT_EQ(action->isChecked(), item.checked) << item.name;
    }
    EXPECT_TRUE(form->findChild<QAction*>("N1")->isSeparator());
    EXPECT_TRUE(form->findChild<QAction*>("N2")->isSeparator());
    EXPECT_EQ(form->findChild<QAction*>("Schliessen")->toolTip(), "Programm beenden ");
    EXPECT_EQ(form->findChild<QAction*>("Info")->toolTip(), "Informationsfenster");
    const QList<QAction*> top = form->menuBar()->actions();
    // The counts fit the names looked up above: ten items and two separators make twelve, four
    // stand on the bar, and eight remain for the conversion menu.
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[2], form->findChild<QMenu*>("Konvertierung1")->menuAction());
    EXPECT_EQ(form->findChild<QMenu*>("Konvertierung1")->actions().size(), 8);
}

// The silver background stays behind the controls: on the menu bar the greyed-out items would
// vanish into it.
TEST_F(RecFormTest, GreyedOutMenuItemsStandOutFromTheMenuBar) {
    auto form = MakeForm();
    const QPalette bar = form->menuBar()->palette();
    // rgb() reduces both colours to plain red, green and blue, so a mere difference in how the
    // QColor objects are stored cannot make equal colours look different.
    EXPECT_NE(bar.color(QPalette::Disabled, QPalette::ButtonText).rgb(),
              bar.color(QPalette::Window).rgb());
    EXPECT_NE(bar.color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(form->centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
}

TEST_F(RecFormTest, MenuItemsAreReachedByTheirObjectNames) {
    auto form = MakeForm();
    const std::pair<MenuItem, const char*> items[] = {
        {MenuItem::Schliessen, "Schliessen"},
        {MenuItem::Optionen, "Optionen"},
        {MenuItem::Konvertierung1, "Konvertierung1"},
        {MenuItem::keine1, "keine1"},
        {MenuItem::automatischHarnveld1, "automatischHarnveld1"},
        {MenuItem::automatischbenutzerdefiniert1, "automatischbenutzerdefiniert1"},
        {MenuItem::manuell1, "manuell1"},
        {MenuItem::Konfiguration1, "Konfiguration1"},
        {MenuItem::Zuordnung1, "Zuordnung1"},
        {MenuItem::Info, "Info"}};
    // Each item is switched twice, which leaves it as it was found. Take Optionen, which starts
    // disabled: the first call enables it and MenuEnabled must agree, the second disables it
    // again. A setter that did nothing would still pass the first check, since both sides would
    // read false, but the second would fail.
    for (const auto& [item, name] : items) {
        QAction* action = form->findChild<QAction*>(name);
        form->SetMenuEnabled(item, !action->isEnabled());
        const bool toggled = action->isEnabled();
        EXPECT_EQ(form->MenuEnabled(item), toggled) << name;
        form->SetMenuEnabled(item, !toggled);
        EXPECT_EQ(action->isEnabled(), !toggled) << name;
    }
    // The three conversion modes are radio items: one check at most.
    form->SetMenuChecked(MenuItem::automatischHarnveld1, true);
    EXPECT_FALSE(form->MenuChecked(MenuItem::keine1));
    EXPECT_TRUE(form->findChild<QAction*>("automatischHarnveld1")->isChecked());
    // Clearing the checked mode must not fall back to keine1: afterwards none of the three is
    // checked.
    form->SetMenuChecked(MenuItem::automatischHarnveld1, false);
    EXPECT_FALSE(form->MenuChecked(MenuItem::keine1));
    EXPECT_FALSE(form->MenuChecked(MenuItem::automatischHarnveld1));
    EXPECT_FALSE(form->MenuChecked(MenuItem::automatischbenutzerdefiniert1));
}

TEST_F(RecFormTest, InfoItemShowsTheInfoDialogModally) {
    auto form = MakeForm();
    bool seen = false;
    // The check is queued before the action is triggered, because trigger() does not return until
    // the dialog is closed. The timer then fires in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        TInfoForm* dialog = &infoForm_;
        seen = dialog->isVisible() && dialog->isModal();
        EXPECT_EQ(dialog->windowTitle(), "Info");
        EXPECT_EQ(dialog->findChild<QLabel*>("ProductName")->text(), ResStr(65308));
        EXPECT_EQ(dialog->findChild<QLabel*>("Version")->text(), "V 1.19 28.November 2011");
        EXPECT_EQ(dialog->size(), QSize(283, 267));
        EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QPushButton*>("OKButton"));
        // This click is what ends the dialog and lets trigger() below return.
        QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    form->findChild<QAction*>("Info")->trigger();
    // Proves that the lambda ran while the dialog was open. With a dialog that was not modal,
    // trigger() would return first and the checks inside would be skipped unnoticed.
    EXPECT_TRUE(seen);
    EXPECT_EQ(infoForm_.result(), QDialog::Accepted);
    EXPECT_FALSE(infoForm_.isVisible());
}

TEST_F(RecFormTest, ShowFixesTheDirectoriesAndTheSettingsFileAndEmptiesTheConverterSection) {
    // A bare file name in activeINI is looked up in the program directory, as the SettingsPath
    // check below shows.
    WriteBootstrap("activeINI=site.ini\r\nLanguage=fra\r\n");
    testfiles::Put(programDir_ + "/site.ini",
                   "[Konvert]\r\nStatus=Running\r\n[Quorrin]\r\nConvert=3\r\n");
    auto form = MakeForm();
    // No events are dispatched after this call, so the form stays just short of its first idle.
    // That is why FirstIdle is still true further down and no box has appeared, although the port
    // has already failed.
    form->FormShow();
    const ReceiverDirs& dirs = form->Context().dirs;
    // ProgramDir is kept without a trailing slash, whereas StartDir and the directories derived
    // from it end with one. Code that joins paths depends on this difference.
    EXPECT_EQ(dirs.ProgramDir, programDir_);
    EXPECT_EQ(dirs.StartDir, startDir_ + "/");
    EXPECT_EQ(dirs.DataDir, startDir_ + "/Daten/");
    EXPECT_EQ(dirs.ConvertDir, startDir_ + "/Konvert/");
    EXPECT_EQ(dirs.PresetDir, startDir_ + "/Vorgaben/");
    EXPECT_EQ(dirs.SettingsPath, programDir_ + "/site.ini");
    // Only exactly "FRA" selects French; the text is kept as written.
    EXPECT_EQ(dirs.UiLanguage, "fra");
    // The [Konvert] header goes together with its key, and the rest of the file stays byte for
    // byte. The remaining Convert=3 is what checks the user-defined mode below.
    EXPECT_EQ(testfiles::Get(programDir_ + "/site.ini"), "[Quorrin]\r\nConvert=3\r\n");
    EXPECT_EQ(form->windowTitle(), "Quorrin32 [site.ini]");
    EXPECT_TRUE(form->MenuChecked(MenuItem::automatischbenutzerdefiniert1));
    EXPECT_EQ(form->findChild<QLabel*>("State")->text(), ResStr(65296));
    // An empty counter is twenty blanks, not an empty string.
    EXPECT_EQ(form->findChild<QLabel*>("Counter")->text(), QString(20, ' '));
    EXPECT_EQ(form->findChild<QLabel*>("Version")->text(), "V 1.19 ");
    EXPECT_EQ(form->findChild<QWidget*>("Panel2")->toolTip().toStdString(), programDir_);
    // The port failed, so the settings can be corrected; the conversion menu stays locked.
    EXPECT_TRUE(form->MenuEnabled(MenuItem::Optionen));
    EXPECT_FALSE(form->MenuEnabled(MenuItem::Konvertierung1));
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    const CycleState& state = form->Context().state;
    EXPECT_TRUE(state.FirstIdle);
    EXPECT_FALSE(state.Closing);
    EXPECT_EQ(state.DeviceKindCode, "  ");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(testfiles::Get(LogPath()).substr(0, 2), "R ");
}

// The bootstrap file names the settings file in CP1252, the command line in UTF-8; both name the
// file whose UTF-8 name has those characters.
TEST_F(RecFormTest, SettingsFilesBeyondAsciiFromTheBootstrapFileAndTheCommandLine) {
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the "e" after \xDF would become part of the escape.
    WriteBootstrap("activeINI=Gr\xF6\xDF"
                   "e.ini\r\n");
    testfiles::Put(programDir_ + "/Gr\u00f6\u00dfe.ini", "[Quorrin]\r\nConvert=3\r\n");
    testfiles::Put(programDir_ + "/Donn\u00e9es.ini", "[Quorrin]\r\nConvert=2\r\n");
    {
        auto form = MakeForm();
        form->FormShow();
        // The path in the context keeps CP1252 bytes, although the file on disk has a UTF-8 name.
        // It has to be converted before it can be used as a file name; the settings were found all
        // the same, as the checked mode from Convert=3 proves.
        EXPECT_EQ(form->Context().dirs.SettingsPath, programDir_ + "/Gr\xF6\xDF"
                                                                   "e.ini");
        EXPECT_TRUE(form->MenuChecked(MenuItem::automatischbenutzerdefiniert1));
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Quorrin32 [Gr\u00f6\u00dfe.ini]"));
    }
    char program[] = "Quorrin32";
    char option[] = "/K:Donn\u00e9es.ini";
    char* argv[] = {program, option};
    const StartupInfo startup = StartupInfo::FromProcess(2, argv);
    // The program name is left out, and the option arrives converted: the two UTF-8 bytes of the
    // accented letter have become the single byte E9.
    EXPECT_EQ(startup.params, std::vector<std::string>{"/K:Donn\xE9"
                                                       "es.ini"});
    EXPECT_FALSE(startup.unheld);
    auto form = MakeForm(startup.params);
    form->FormShow();
    EXPECT_EQ(form->Context().dirs.SettingsPath, programDir_ + "/Donn\xE9"
                                                               "es.ini");
    EXPECT_TRUE(form->MenuChecked(MenuItem::automatischHarnveld1));
    EXPECT_TRUE(Boxes().empty());

    // A parameter CP1252 cannot hold is kept aside for the start-up to refuse.
    char unheld[] = "/K:\u03a9.ini";
    char* withUnheld[] = {program, unheld};
    EXPECT_EQ(StartupInfo::FromProcess(2, withUnheld).unheld, QString::fromUtf8(unheld));
}

TEST_F(RecFormTest, MissingSettingsFileIsNotCreatedByTheErase) {
    // An absolute path in activeINI is taken as it is. Clearing the converter section at start-up
    // writes to the settings file, and that write must not bring a missing file into being.
    WriteBootstrap("activeINI=" + programDir_ + "/none.ini\r\n");
    auto form = MakeForm();
    form->FormShow();
    EXPECT_FALSE(fs::exists(programDir_ + "/none.ini"));
}

// One command line and what it must lead to after FormShow. menusEnabled is checked on
// Konvertierung1, because Optionen is enabled by the failing port anyway.
struct OptionCase {
    std::vector<std::string> params;
    bool menusEnabled;
    bool minimised;
};

class RecFormOptions : public RecFormTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(RecFormOptions, COptionUnlocksTheMenusAndSOptionMinimises) {
    // A port that opens would leave Optionen as the form has it; the failing one enables it.
    auto form = MakeForm(GetParam().params);
    form->FormShow();
    EXPECT_EQ(form->MenuEnabled(MenuItem::Konvertierung1), GetParam().menusEnabled);
    EXPECT_EQ(bool(form->windowState() & Qt::WindowMinimized), GetParam().minimised);
}

// The letters work in either case and in either order, and /C also counts behind a /K option. The
// file x.ini does not exist, but FormShow alone does not report that.
INSTANTIATE_TEST_SUITE_P(Cases, RecFormOptions,
                         testing::Values(OptionCase{{}, false, false},
                                         OptionCase{{"/c"}, true, false},
                                         OptionCase{{"/s"}, false, true},
                                         OptionCase{{"/S", "/C"}, true, true},
                                         OptionCase{{"/C", "/s"}, true, true},
                                         OptionCase{{"/K:x.ini", "/C"}, true, false}));

TEST_F(RecFormTest, FirstIdleShowsThePortFailureOnceThenRunsUntilClosed) {
    auto form = MakeForm();
    RunUntilFinished(*form);
    // One box only, although the window went on into the receive cycle with a port that still
    // could not be opened.
    EXPECT_EQ(Boxes(), std::vector<QString>{ResStr(65296)});
    EXPECT_EQ(Kinds(), std::vector<platform::MsgKind>{platform::MsgKind::Error});
    // The close wrote the end line once; a second close changes nothing.
    form->close();
    const std::string log = testfiles::Get(LogPath());
    EXPECT_EQ(log.substr(0, 2), "R ");
    // The search text includes the preceding line break, so it matches only a line that begins
    // with "F ", not the same letters inside another line. The second search starts one character
    // further on and must find nothing.
    const size_t end = log.find("\r\nF ");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.find("\r\nF ", end + 1), std::string::npos);
    EXPECT_FALSE(form->Context().log.IsOpen());
}

class RecFormSyntax : public RecFormTest,
                      public testing::WithParamInterface<std::vector<std::string>> {};

// Nothing closes the form from outside, so reaching Finished shows that it closes itself. COM1
// cannot be opened here either, but the syntax message takes the place of the port failure.
TEST_P(RecFormSyntax, BadCommandLineShowsOnlyTheSyntaxMessageAndCloses) {
    auto form = MakeForm(GetParam());
    RunUntilFinished(*form, false);
    EXPECT_EQ(Boxes(), std::vector<QString>{ResStr(65306)});
    EXPECT_EQ(Kinds(), std::vector<platform::MsgKind>{platform::MsgKind::Information});
    EXPECT_NE(testfiles::Get(LogPath()).find("\r\nF "), std::string::npos);
}

// Rejected are /? in first place, an unknown letter, a dash instead of the slash, and three
// parameters at once, even though each of those three is accepted alone or in a pair.
INSTANTIATE_TEST_SUITE_P(Cases, RecFormSyntax,
                         testing::Values(std::vector<std::string>{"/?"},
                                         std::vector<std::string>{"/?", "/C"},
                                         std::vector<std::string>{"/X"},
                                         std::vector<std::string>{"/C", "-S"},
                                         std::vector<std::string>{"/C", "/S", "/K:a.ini"}));

// /? counts as bad syntax only in first place. Here the start-up goes on to the port failure, and
// the /C before it still unlocks the menu.
TEST_F(RecFormTest, QuestionMarkAsSecondParameterIsAccepted) {
    auto form = MakeForm({"/C", "/?"});
    RunUntilFinished(*form);
    EXPECT_EQ(Boxes(), std::vector<QString>{ResStr(65296)});
    EXPECT_TRUE(form->MenuEnabled(MenuItem::Konvertierung1));
}

// An empty activeIni leaves the key out of the bootstrap file altogether, so that only the command
// line names a settings file.
struct MissingCase {
    std::string activeIni;
    std::vector<std::string> params;
    std::string shownPath; // relative to the program directory
};

class RecFormMissingSettings : public RecFormTest,
                               public testing::WithParamInterface<MissingCase> {};

TEST_P(RecFormMissingSettings, MissingSettingsFileIsNamedAndTheProgramCloses) {
    WriteBootstrap(GetParam().activeIni.empty() ? ""
                                                : "activeINI=" + GetParam().activeIni + "\r\n");
    auto form = MakeForm(GetParam().params);
    RunUntilFinished(*form, false);
    const QString path = QString::fromStdString(programDir_ + "/" + GetParam().shownPath);
    // Only the missing file is reported; the port, which cannot be opened either, gets no box of
    // its own.
    EXPECT_EQ(Boxes(), std::vector<QString>{FormatText(ResStr(65304), path)});
    EXPECT_EQ(Kinds(), std::vector<platform::MsgKind>{platform::MsgKind::Error});
    // The load ran on the defaults before: the log has its start and its end line.
    const std::string log = testfiles::Get(LogPath());
    EXPECT_EQ(log.substr(0, 2), "R ");
    EXPECT_NE(log.find("\r\nF "), std::string::npos);
}

// A /K without a name resolves to the program directory itself, so the message shows that path
// with its trailing slash. In the last case both sources name a missing file, and the one from the
// command line is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecFormMissingSettings,
    testing::Values(MissingCase{"", {"/K:missing.ini"}, "missing.ini"},
                    MissingCase{"", {"/k:"}, ""}, MissingCase{"gone.ini", {}, "gone.ini"},
                    MissingCase{"gone.ini", {"/S", "/K:other.ini"}, "other.ini"}));

// A settings file that is there but cannot serve ends the start-up as a missing one does, with
// the platform's error naming it; a FIFO or a device is never opened (an open of a FIFO would
// block the start-up, a device would never end).
TEST_F(RecFormTest, SettingsFileThatCannotBeReadIsNamedAndTheProgramCloses) {
    const std::string fifo = programDir_ + "/fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // Both passes share one fixture. Without clearing the boxes and removing the log, the
        // second pass could be satisfied by what the first one left behind.
        platform::DialogHook::Clear();
        fs::remove(LogPath());
        auto form = MakeForm({"/K:" + path});
        RunUntilFinished(*form, false);
        EXPECT_EQ(Boxes(), std::vector<QString>{QString::fromStdString(
                               "E/A-Fehler 22: " + path + " (ist keine reguläre Datei)")});
        EXPECT_EQ(Kinds(), std::vector<platform::MsgKind>{platform::MsgKind::Error});
        const std::string log = testfiles::Get(LogPath());
        EXPECT_EQ(log.substr(0, 2), "R ");
        EXPECT_NE(log.find("\r\nF "), std::string::npos);
    }
}

TEST_F(RecFormTest, MissingBootstrapFileAsSettingsFileIsNoError) {
    // Removing the file also removes the COM1 mapping, so the outcome of opening the port depends
    // on the machine. The option spells the name in lower case and must still be recognised as the
    // bootstrap file.
    fs::remove(programDir_ + "/QUORRIN.INI");
    auto form = MakeForm({"/K:quorrin.ini"});
    RunUntilFinished(*form);
    // Only the port (COM1 = /dev/ttyS0 without the mapping) may have failed.
    for (const QString& text : Boxes())
        EXPECT_EQ(text, ResStr(65296));
}

TEST_F(RecFormTest, PortOnAPseudoTerminalOpensWithoutAMessage) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // openpty has filled in the path of the slave side, which now serves as COM1.
    WriteBootstrap("", name);
    auto form = MakeForm();
    form->FormShow();
    EXPECT_FALSE(form->Context().state.PortFailed);
    EXPECT_TRUE(form->Context().port->IsOpen());
    EXPECT_EQ(form->findChild<QLabel*>("State")->text(), ResStr(65311));
    // With a port that opened, Optionen stays locked as it was built; only the failure case
    // unlocks it at this point.
    EXPECT_FALSE(form->MenuEnabled(MenuItem::Optionen));
    // Called directly, like FormShow, so the port must be closed by the time it returns, without
    // help from the event loop.
    form->FormClose();
    EXPECT_FALSE(form->Context().port->IsOpen());
    EXPECT_TRUE(Boxes().empty());
    close(slave);
    close(master);
}

// A device that never stops sending keeps the link busy without a wait: the menu and a close are
// still handled at once, since the link dispatches the window's messages at least every 10 ms.
TEST_F(RecFormTest, MenuAndCloseAreHandledWhileADeviceStreamsWithoutEnd) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    // Raw mode keeps the terminal layer from echoing or translating bytes, so each side sees
    // exactly what the other sent.
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
    // Without this, a write to a full terminal buffer could block the device thread for good once
    // the form stops reading; it would then never see streaming turn false, and join() would hang.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> streaming{true};
    std::thread device([&] {
        const std::string chunk(4096, 'x');
        while (streaming) {
            if (write(master, chunk.data(), chunk.size()) <= 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            char answers[256];
            // Takes away whatever the receiver sends back, so that its output cannot fill up. With
            // the non-blocking descriptor the loop ends as soon as nothing is waiting.
            while (read(master, answers, sizeof answers) > 0) {
            }
        }
    });
    WriteBootstrap("", name);
    auto form = MakeForm();
    QElapsedTimer clock;
    qint64 infoShownAt = -1;
    QTimer watch;
    // Triggering Info does not return while the dialog is open, so a separate 5 ms timer looks for
    // it from within the dialog's event loop, notes the time and closes it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            infoShownAt = clock.elapsed();
            dialog->accept();
        }
    });
    watch.start(5);
    QTimer::singleShot(500, form.get(), [&] {
        clock.start();
        form->findChild<QAction*>("Info")->trigger();
    });
    // The same clock is started again for the second measurement. The Info time has been saved by
    // then, so closedAfter counts from the close request alone.
    QTimer::singleShot(1500, form.get(), [&] {
        clock.restart();
        form->findChild<QAction*>("Schliessen")->trigger();
    });
    RunUntilFinished(*form, false);
    const qint64 closedAfter = clock.elapsed();
    // The order matters: the thread must be told to stop before join(), and it still uses the
    // master descriptor until it has ended, so the descriptors are closed last.
    streaming = false;
    device.join();
    close(slave);
    close(master);
    // The start value of -1 means the dialog never appeared. It would pass the upper limit below,
    // so this check has to rule it out.
    EXPECT_GE(infoShownAt, 0);
    EXPECT_LT(infoShownAt, 500);
    EXPECT_LT(closedAfter, 1000);
}

TEST_F(RecFormTest, CaptionSurvivesAChangeOfLanguage) {
    auto form = MakeForm();
    form->FormShow();
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once and does not take ownership, which is why the event can live on
    // the stack. The caption is put together at run time, so setting the fixed texts anew must not
    // lose the file name in brackets.
    QApplication::sendEvent(form.get(), &change);
    EXPECT_EQ(form->windowTitle(), "Quorrin32 [QUORRIN.INI]");
    EXPECT_EQ(form->findChild<QAction*>("Schliessen")->text(), QString::fromUtf8("&Schließen"));
}

} // namespace
