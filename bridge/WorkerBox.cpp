#include "bridge/WorkerBox.h"

#include "bridge/BridgeProtocol.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace bridge {

namespace {

void ShowCaptioned(const std::string& text, platform::MsgKind kind) {
    // Message boxes take the application's name as their caption.
    const QString saved = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QString::fromLatin1(kBoxCaption));
    platform::MessageDlg(platform::AnsiToQString(text), kind, platform::mbOK);
    QApplication::setApplicationDisplayName(saved);
}

void ShowHere(const std::string& text, const std::atomic<bool>& ending) {
    if (!ending)
        ShowCaptioned(text, platform::MsgKind::Information);
}

[[noreturn]] void WaitForTheProcessEnd() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    for (;;)
        never.wait(lock);
}

} // namespace

void ShowWorkerBox(const std::string& text, const std::atomic<bool>& ending) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    if (QThread::currentThread() == app->thread()) {
        ShowHere(text, ending);
        return;
    }
    // The application object outlives every dialog; once its thread has stopped handling
    // events the worker waits here until the process ends.
    QMetaObject::invokeMethod(
        app, [text, &ending] { ShowHere(text, ending); }, Qt::BlockingQueuedConnection);
    if (ending)
        WaitForTheProcessEnd();
}

void ShowStartFailure(const std::string& text) {
    ShowCaptioned(text, platform::MsgKind::Error);
}

void EndWorkerBoxes(std::atomic<bool>& ending) {
    ending = true;
    // Every box of the bridge is a worker's.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->done(0);
    }
}

} // namespace bridge
