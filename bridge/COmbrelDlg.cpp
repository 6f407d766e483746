#include "bridge/COmbrelDlg.h"

#include "bridge/WorkerBox.h"
#include "platform/PeerWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>

namespace bridge {

COmbrelDlg::COmbrelDlg(std::shared_ptr<BridgeContext> ctx, std::vector<std::string> arguments,
                       QWidget* parent)
    : QDialog(parent), ctx_(std::move(ctx)), arguments_(std::move(arguments)),
      engine_(ctx_, [this] {
          EndWorkerBoxes(ctx_->ending);
          done(0);
      }) {
    setWindowTitle(QString::fromLatin1(kDialogCaption));
    // 116 x 18 dialog units of an 8 point "MS Sans Serif", at 0, 0. A dialog placed so is
    // shown where it is; one without a place is centred when shown, which takes it out of the
    // minimised state it is to be mapped in.
    resize(174, 29);
    move(0, 0);
    // The window serves only as its peer's target: it never takes the focus from the user.
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (!ctx_->showBox)
        ctx_->showBox = [ending = &ctx_->ending](const std::string& text) {
            ShowWorkerBox(text, *ending);
        };
    // A worker that finds the peer gone ends the dialog through its thread.
    QPointer<COmbrelDlg> self(this);
    ctx_->requestEnd = [self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->WindowProc(WM_CLOSE, 1, 0);
            },
            Qt::QueuedConnection);
    };
    timer_.setInterval(kStatusPeriodMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(IDT_STATUS); });
}

COmbrelDlg::~COmbrelDlg() = default;

bool COmbrelDlg::OnInitDialog() {
    window_ = std::make_unique<platform::PeerWindow>(
        kDialogClass, kDialogCaption,
        [this](platform::PeerMessage message, uint64_t wParam, int64_t lParam) {
            return WindowProc(message, wParam, lParam);
        });
    if (!engine_.OnInitDialog(arguments_, [](const std::string& className) {
            return platform::FindPeerWindow(className, std::nullopt);
        }))
        return false;
    setWindowState(windowState() | Qt::WindowMinimized);
    timer_.start();
    return true;
}

int64_t COmbrelDlg::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
    return engine_.WindowProc(message, wParam, lParam);
}

void COmbrelDlg::OnTimer(int timerId) {
    if (timerId == IDT_STATUS)
        WindowProc(WM_STATUS_TICK, 0, 0);
}

void COmbrelDlg::closeEvent(QCloseEvent* event) {
    // Without this Qt would close the dialog whatever the engine decides.
    event->ignore();
    WindowProc(WM_CLOSE, 0, 0);
}

void COmbrelDlg::reject() {
    // Escape would end a dialog; this one ends only on its peer's request.
    WindowProc(WM_CLOSE, 0, 0);
}

} // namespace bridge
