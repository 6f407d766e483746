/*
 * Reports a failed start on stderr, both for message boxes and for a missing display.
 * RequireDisplay checks the environment, then puts a message handler in place that ends the
 * process on a fatal message; DisplayReached puts the former handler back. The two share the saved
 * handler and the program name.
 */
#include "platform/StartFailure.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

QtMessageHandler previousHandler = nullptr;
// Holds the caller's pointer, not a copy: the text must live until DisplayReached.
const char* startingProgram = "";

void SayNoDisplay(const char* detail) {
    std::fprintf(stderr, "%s kann nicht starten: %s\n", startingProgram, detail);
    std::fflush(stderr);
}

void EndOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (type != QtFatalMsg)
        return;
    SayNoDisplay("keine Anzeige erreichbar.");
    // The application object is half built: nothing of it may run on the way out.
    std::_Exit(1);
}

} // namespace

void WriteToStderr(const QString& text) {
    QString lines = text;
    // Pairs go before the lone CR, which would otherwise turn one CR LF into two breaks.
    lines.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes = lines.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int StartFailureBox(const QString& text, MsgKind kind) {
    // Written first, so the reason is out even while the box waits for an answer.
    WriteToStderr(text);
    return MessageDlg(text, kind, mbOK);
}

void RequireDisplay(const char* program) {
    startingProgram = program;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        SayNoDisplay("keine Anzeige (weder DISPLAY noch WAYLAND_DISPLAY noch QT_QPA_PLATFORM ist "
                     "gesetzt).");
        std::exit(1);
    }
    previousHandler = qInstallMessageHandler(EndOnFatalMessage);
}

void DisplayReached() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

} // namespace platform
