#include "receiver/MainProgram.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FormFont.h"
#include "platform/IniFile.h"
#include "platform/LanguageModule.h"
#include "platform/Process.h"
#include "platform/StartFailure.h"
#include "receiver/RecForm.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/InfoForm.h"
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/KonvertForm.h"
#include "receiver/forms/OptionsForm.h"

#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// Ending the session (SIGTERM, SIGHUP) or an interrupt closes the main window as the user would,
// so the port is closed and the log gets its end line, from any state: an open modal box is
// closed first, and no box shows after it. The handler only writes to a pipe; the window is
// closed from the event loop (a modal box's loop included).
void CloseOnTerminationSignals(TRecForm& form) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char buffer[16];
        while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        platform::EndModalDialogs();
        form.CloseMainWindow();
    });
}

} // namespace

int MainProgram(int argc, char** argv) {
    // The parameters are the program's own: Qt sees only the program name, so it neither takes
    // any away ("-style", "-reverse", ...) before the command-line check nor acts on them.
    const StartupInfo startup = StartupInfo::FromProcess(argc, argv);
    int qtArgc = argc > 0 ? 1 : 0;
    platform::RequireDisplay("Quorrin32");
    platform::GuardedApplication app(qtArgc, argv);
    platform::DisplayReached();
    QApplication::setApplicationName("Quorrin32");
    // The program ends when its receive cycle has unwound, not when the last window goes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The forms are laid out for one font; the machine's default font would cut their texts.
    platform::UseFormFont();

    const std::string programDir = startup.programDir;

    // The forms, each created once, the main window first.
    TRecForm recForm(startup);
    TOptionsForm optionsForm(recForm.Context().dirs);
    TInfoForm infoForm;
    // The editor works on the one model that the maker-format conversion builds on.
    TKonfigForm konfigForm(recForm.Context().konfig, recForm.Context().dirs);
    TKonvertForm konvertForm(recForm.Context().dirs);
    recForm.SetOptionsForm(&optionsForm);
    recForm.SetInfoForm(&infoForm);
    recForm.SetKonfigForm(&konfigForm);
    recForm.SetKonvertForm(&konvertForm);

    const std::string language = programDir.empty() ? std::string("DE")
                                                    : platform::IniFile(programDir + "/QUORRIN.INI")
                                                          .ReadString("Quorrin", "Language", "DE");
    const int locale = language == "FRA" ? 1036 : 1031;
    // Qt's own texts (file dialogs, the buttons of the boxes) in the same language.
    const bool qtTranslated = platform::LoadQtTranslations(locale);
    if (platform::LoadLanguageModule(locale) || qtTranslated)
        platform::ReloadAllForms();
    // Every path of the program is CP1252 text, as its settings files hold them.
    if (startup.unheld) {
        platform::StartFailureBox(
            QCoreApplication::translate("MainProgram", "Quorrin kann nicht starten: '%1' enthält "
                                                       "Zeichen, die der Zeichensatz der "
                                                       "Einstellungsdateien (Windows-1252) nicht "
                                                       "darstellen kann.")
                .arg(*startup.unheld),
            platform::MsgKind::Error);
        return 1;
    }

    const platform::SingleInstanceLock instance("rec");
    if (instance.Failed()) {
        // Without the one lock of this user a second instance could run beside this one, and
        // without the runtime directory the bridge would not find this window.
        platform::StartFailureBox(
            QCoreApplication::translate("MainProgram", "Quorrin kann nicht starten: %1 ist nicht "
                                                       "benutzbar (%2).")
                .arg(QFile::decodeName(instance.Path().c_str()),
                     platform::AnsiToQString(instance.Problem())),
            platform::MsgKind::Error);
        return 1;
    }
    if (!instance.Acquired()) {
        platform::StartFailureBox(ResStr(65322), platform::MsgKind::Information);
        return 1;
    }

    CloseOnTerminationSignals(recForm);
    bool finished = false;
    QObject::connect(
        &recForm, &TRecForm::Finished, &app,
        [&finished] {
            finished = true;
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    recForm.show();
    // A signal during a box of the start-up may have ended everything before the loop runs.
    if (finished)
        return 0;
    const int status = QApplication::exec();
    // The syntax message for wrong parameters, a settings file that is not there.
    return recForm.StartFailed() ? 1 : status;
}
