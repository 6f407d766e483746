#pragma once

#include "bridge/BridgeContext.h"
#include "bridge/StatusEngine.h"

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class PeerWindow;
}

namespace bridge {

// The bridge's one dialog: minimised, without controls, captioned "Tessaly Server"; only the
// target of its peer's messages and the owner of the status timer.
class COmbrelDlg : public QDialog {
public:
    COmbrelDlg(std::shared_ptr<BridgeContext> ctx, std::vector<std::string> arguments,
               QWidget* parent = nullptr);
    ~COmbrelDlg() override;

    // Publishes the window, reads the arguments, starts the connect worker and the timer.
    // False when the bridge ends at once instead (a receive-mode bridge that found no peer):
    // the dialog is then not to be run.
    bool OnInitDialog();
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
    void OnTimer(int timerId);

    StatusEngine& Engine() { return engine_; }
    const QTimer& StatusTimer() const { return timer_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::shared_ptr<BridgeContext> ctx_;
    std::vector<std::string> arguments_;
    StatusEngine engine_;
    QTimer timer_;
    std::unique_ptr<platform::PeerWindow> window_;
};

} // namespace bridge
