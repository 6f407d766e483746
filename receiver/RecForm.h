#pragma once

#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "receiver/common/MainView.h"
#include "receiver/common/ReceiverContext.h"

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TRecForm;
}
class QAction;
class BridgeClient;
class TInfoForm;
class TKonfigForm;
class TKonvertForm;
class TOptionsForm;

// Where and how the program was started, in CP1252 like every path of the program.
struct StartupInfo {
    std::vector<std::string> params; // command-line parameters, without the program name
    std::string programDir;          // directory of the executable
    std::string currentDir;          // working directory at start
    // The first of the three that CP1252 cannot hold, as the system gave it (it is then empty
    // above): the program cannot run with it.
    std::optional<QString> unheld = std::nullopt;

    static StartupInfo FromProcess(int argc, char** argv);
};

// The main window: shows the link, the status and the directories, carries the menu, and owns
// everything the receive cycle works on (context, serial port, event pump). Its first idle call
// runs the start-up checks and then the receive cycle, which returns only when the window closes.
class TRecForm : public QMainWindow, public MainView {
    Q_OBJECT

public:
    // Without a port the real serial port is used (its "COMn" names mapped in programDir).
    explicit TRecForm(StartupInfo startup, std::unique_ptr<platform::SerialPort> port = nullptr,
                      QWidget* parent = nullptr);
    ~TRecForm() override;

    ReceiverContext& Context() { return ctx_; }
    Ui::TRecForm& ui() { return *ui_; }
    // The Info dialog that the menu item "Info" shows.
    void SetInfoForm(TInfoForm* form) { infoForm_ = form; }
    // The settings dialog that the menu item "Optionen" shows.
    void SetOptionsForm(TOptionsForm* form) { optionsForm_ = form; }
    // The assignment dialog that the menu item "Zuordnung..." shows.
    void SetKonvertForm(TKonvertForm* form) { konvertForm_ = form; }
    // The configuration editor that the menu item "Konfiguration..." shows.
    void SetKonfigForm(TKonfigForm* form) { konfigForm_ = form; }

    // Runs once, when the window is first shown: command line, directories, settings file,
    // settings load; then schedules Idle.
    void FormShow();
    // The first call checks the command line and the settings file, then runs the receive cycle;
    // every later call returns at once.
    void Idle();
    // Ends the program's activities: port, log (end line), Closing, bridge.
    void FormClose();
    void SchliessenClick();
    void InfoClick();
    // Stops the receive cycle (it re-initialises when the dialog has closed), closes the port,
    // the log and a running bridge, and shows the settings dialog.
    void OptionenClick();
    // The conversion menu: the three mode items (Qt has toggled the clicked item already, so
    // `checked` false means it was checked before) and "&manuell...".
    void keine1Click(bool checked);
    void automatischHarnveld1Click(bool checked);
    void automatischbenutzerdefiniert1Click(bool checked);
    void manuell1Click();
    // Shows the assignment dialog modally; the receive cycle waits meanwhile.
    void Zuordnung1Click();
    // Shows the configuration editor modally; the receive cycle waits meanwhile.
    void Konfiguration1Click();

    // MainView
    void SetState(const QString& text) override;
    QString State() const override;
    void SetCounter(const QString& text) override;
    void SetCounterVisible(bool visible) override;
    void SetIntface(const QString& text) override;
    void SetHandshakeLabel(const QString& text) override;
    void SetReceivePathLabel(const QString& text, const QString& hint) override;
    void SetLogLabel(const QString& text, const QString& hint) override;
    void SetVersion(const QString& text) override;
    void SetCaption(const QString& text) override;
    void SetMenuEnabled(MenuItem item, bool enabled) override;
    bool MenuEnabled(MenuItem item) const override;
    void SetMenuChecked(MenuItem item, bool checked) override;
    bool MenuChecked(MenuItem item) const override;
    void CloseMainWindow() override;

    QAction* MenuAction(MenuItem item) const;
    // The start ended at the first idle call because of an error (wrong parameters, no
    // settings file).
    bool StartFailed() const { return startFailed_; }

signals:
    // The window is closed and the receive cycle has returned: the program may end.
    void Finished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RunFirstIdle();

    std::unique_ptr<Ui::TRecForm> ui_;
    StartupInfo startup_;
    std::unique_ptr<platform::EventPump> pump_;
    std::unique_ptr<platform::SerialPort> port_;
    ReceiverContext ctx_;
    std::unique_ptr<BridgeClient> bridge_;
    TInfoForm* infoForm_ = nullptr;
    TOptionsForm* optionsForm_ = nullptr;
    TKonvertForm* konvertForm_ = nullptr;
    TKonfigForm* konfigForm_ = nullptr;
    QString caption_;
    bool shown_ = false;
    bool inIdle_ = false;
    bool startFailed_ = false;
};
