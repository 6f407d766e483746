#include "bridge/WorkerBox.h"

#include "bridge/BridgeProtocol.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QThread>

namespace bridge {

namespace {

void ShowHere(const std::string& text) {
    // Message boxes take the application's name as their caption.
    const QString saved = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QString::fromLatin1(kBoxCaption));
    platform::MessageDlg(platform::AnsiToQString(text), platform::MsgKind::Information,
                         platform::mbOK);
    QApplication::setApplicationDisplayName(saved);
}

} // namespace

void ShowWorkerBox(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    if (QThread::currentThread() == app->thread()) {
        ShowHere(text);
        return;
    }
    // The application object outlives every dialog; once its thread has stopped handling
    // events the worker waits here until the process ends.
    QMetaObject::invokeMethod(
        app, [text] { ShowHere(text); }, Qt::BlockingQueuedConnection);
}

} // namespace bridge
