// Every form of the receiving program in German and in French, at the program's font: no
// caption, label or button text is cut, and none runs into a neighbouring control.
#include "platform/Dialogs.h"
#include "platform/FormFont.h"
#include "platform/LanguageModule.h"
#include "receiver/RecForm.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/InfoForm.h"
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/KonvertForm.h"
#include "receiver/forms/OptionsForm.h"
#include "support/Files.h"
#include "support/FormFit.h"

#include <QApplication>
#include <QFontInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::DialogHook;

// The test parameter: each test of the suite runs once per language.
enum class Language { German, French };

// Found by GoogleTest through the namespace of Language, so messages name the language instead of
// printing the raw value.
void PrintTo(Language language, std::ostream* out) {
    *out << (language == Language::French ? "French" : "German");
}

// The five forms created as the program creates them, over a program directory whose settings
// give the main window its longest lines: the widest serial parameters and a receive directory
// and log path that are shortened to their last 45 characters.
class FormTexts : public testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs, which is why it
        // checks its pointers before using them.
        ASSERT_TRUE(temp_.isValid());
        // Widths depend on the font, so with a substitute font the fit checks would measure
        // something the program does not show.
        ASSERT_EQ(QFontInfo(QApplication::font()).family(), platform::kFormFontFamily)
            << "the forms' font is missing: scripts/install-deps installs it";
        const std::string root = temp_.path().toStdString();
        const std::string programDir = root + "/prog";
        const std::string startDir = root + "/start/";
        // The part below the root alone has 46 characters, so the path exceeds 45 wherever the
        // temporary directory lies.
        const std::string receiveDir = root + "/Empfang/Aussendienst/Niederlassung Sued/Daten";
        fs::create_directories(programDir);
        fs::create_directories(receiveDir);
        fs::create_directories(startDir + "Vorgaben");
        fs::create_directories(startDir + "Konvert");
        testfiles::Put(startDir + "Vorgaben/INVENTUR.DUE",
                       "Beschreibung\r\nInventur Lager Sued\r\nAD 1 10\r\n");
        testfiles::Put(startDir + "Konvert/INVENTUR.KFG",
                       "source: " + startDir + "Vorgaben/INVENTUR.DUE\r\n list1\r\n");
        // COM10 is mapped to a device file that does not exist, so opening the port fails and the
        // main window starts with the port error that its test expects.
        testfiles::Put(programDir + "/QUORRIN.INI",
                       std::string("[Quorrin]\r\nLanguage=") +
                           (GetParam() == Language::French ? "FRA" : "DE") +
                           "\r\nComaddress=COM10\r\nBaudrate=115200\r\nStopbits=2\r\n"
                           "Parity=SPACE\r\nHandshake=Xon/Xoff\r\nReceivepath=" +
                           receiveDir + "\r\nReceivelog=" + receiveDir +
                           "/quorrin-empfang.log\r\n[Platform]\r\nCOM10=" + programDir +
                           "/no-such-tty\r\n");
        // Installed before the first form, so a message box raised during creation goes to the
        // hook and does not wait for a user.
        DialogHook::Install();

        // Created first because the option, editor and assignment forms are built from the
        // directories and the configuration in its context.
        recForm_ = std::make_unique<TRecForm>(StartupInfo{{"/C"}, programDir, startDir});
        ReceiverContext& ctx = recForm_->Context();
        optionsForm_ = std::make_unique<TOptionsForm>(ctx.dirs);
        infoForm_ = std::make_unique<TInfoForm>();
        konfigForm_ = std::make_unique<TKonfigForm>(ctx.konfig, ctx.dirs);
        konvertForm_ = std::make_unique<TKonvertForm>(ctx.dirs);
        // The translator is installed only after the forms exist, so the French run also covers
        // the change of language on open forms. German needs no module.
        if (GetParam() == Language::French) {
            // The program's module, read and applied to the open forms as the program does.
            french_ = platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
            ASSERT_NE(french_, nullptr) << "build the target french_module";
            QCoreApplication::installTranslator(french_.get());
            // Installing the translator does not by itself finish the job here; the forms are
            // reloaded explicitly so that their texts are French before anything is measured.
            platform::ReloadAllForms();
        }
        // The window is shown without its receive cycle.
        recForm_->show();
        ctx.state.FirstIdle = false;
    }
    void TearDown() override {
        // Forms may be null when SetUp stopped early. Hiding them comes before the main window is
        // closed.
        for (QWidget* form : std::initializer_list<QWidget*>{konvertForm_.get(), konfigForm_.get(),
                                                             infoForm_.get(), optionsForm_.get()})
            if (form)
                form->hide();
        if (recForm_)
            recForm_->close();
        // The dependent forms go before the main form, since they were built from the context it
        // owns.
        konvertForm_.reset();
        konfigForm_.reset();
        infoForm_.reset();
        optionsForm_.reset();
        recForm_.reset();
        // The application object outlives the test, so a translator left installed would also
        // translate the forms of later tests.
        if (french_)
            QCoreApplication::removeTranslator(french_.get());
        DialogHook::Uninstall();
    }

    bool French() const { return GetParam() == Language::French; }

    QTemporaryDir temp_;
    std::unique_ptr<QTranslator> french_;
    // Owns the context the other forms were given, so it has to live longer than they do.
    std::unique_ptr<TRecForm> recForm_;
    std::unique_ptr<TOptionsForm> optionsForm_;
    std::unique_ptr<TInfoForm> infoForm_;
    std::unique_ptr<TKonfigForm> konfigForm_;
    std::unique_ptr<TKonvertForm> konvertForm_;
};

TEST_P(FormTexts, MainWindowWithEveryStatusLine) {
    TRecForm& form = *recForm_;
    // The window as the settings load left it: the port error in the status line.
    EXPECT_EQ(form.State(), ResStr(65296));
    // Unfitting returns text, empty when everything fits, so a failed comparison prints what it
    // returned.
    EXPECT_EQ(Unfitting(form), "");

    // The status line with the counter beside it, as the cycle, the protocol, the analysis, the
    // modem and the bridge show them.
    const QString blanks(20, ' ');
    // Five digits stand for a long line count, so the counter is measured near its full width.
    const QString lines = ResStr(65324) + "99999     ";
    // The prefix of an error state; the reason is appended to it in the table, which makes these
    // the longer status texts.
    const QString error = ResStr(65310);
    struct Status {
        QString state;
        QString counter;
        bool counterShown;
    };
    // Texts written out as literals are the same in both languages; those from ResStr follow the
    // installed translator.
    const Status statuses[] = {
        {ResStr(65311), blanks, true},
        {ResStr(65280), blanks, true},
        {ResStr(65281), blanks, true},
        {"Modem fehlt !", blanks, true},
        {"Modem wird aufgelegt...", blanks, true},
        {"NO CARRIER", blanks, true},
        {ResStr(65288), lines, true},
        {ResStr(65288), "100 %   ", true},
        {ResStr(65289), lines, true},
        {ResStr(65290), lines, true},
        {ResStr(65283), lines, true},
        {ResStr(65284), lines, true},
        {ResStr(65285), lines, true},
        {error + ResStr(65286), lines, true},
        {error + ResStr(65287), lines, true},
        {error + ResStr(65283), lines, true},
        {"Fehler bei der Übretragung!", "100 %   ", true},
        {ResStr(65325), blanks, true},
        {ResStr(65326), blanks, true},
        {ResStr(65327), blanks, true},
        // Shown while the counter is hidden.
        {ResStr(65291), lines, false},
    };
    // One window goes through all rows, so state, counter and visibility are set anew in each
    // round.
    for (const Status& status : statuses) {
        form.SetState(status.state);
        form.SetCounter(status.counter);
        form.SetCounterVisible(status.counterShown);
        EXPECT_EQ(Unfitting(form), "") << status.state.toStdString();
    }

    // Bridge mode.
    form.SetIntface("Microsoft ActiveSync");
    for (const char* link : {"Verbunden", "Nicht verbunden"}) {
        form.SetHandshakeLabel(link);
        EXPECT_EQ(Unfitting(form), "") << link;
    }
}

TEST_P(FormTexts, SettingsDialogBothPages) {
    TOptionsForm& form = *optionsForm_;
    form.show();
    auto* pages = form.findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);
    // A tab widget shows only its current page, so each page is brought forward before it is
    // measured.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        EXPECT_EQ(Unfitting(form), "") << pages->widget(page)->objectName().toStdString();
    }
}

TEST_P(FormTexts, InfoDialog) {
    // Qt polishes and lays out a widget when it is shown, so sizes are read only after this.
    infoForm_->show();
    EXPECT_EQ(Unfitting(*infoForm_), "");
}

TEST_P(FormTexts, ConfigurationEditor) {
    konfigForm_->show();
    EXPECT_EQ(Unfitting(*konfigForm_), "");
}

TEST_P(FormTexts, AssignmentDialog) {
    konvertForm_->show();
    EXPECT_EQ(Unfitting(*konvertForm_), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, FormTexts, testing::Values(Language::German, Language::French),
                         [](const testing::TestParamInfo<Language>& info) {
                             // Gives test names ending in /German or /French instead of an index.
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits or underscores.
                             return info.param == Language::French ? "French" : "German";
                         });

} // namespace
