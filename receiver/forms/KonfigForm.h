#pragma once

#include "conversion/KonfigEditor.h"

#include <QDialog>
#include <memory>

class QListWidget;
struct ReceiverDirs;
namespace Ui {
class TKonfigForm;
}

// The configuration editor "Konvertierung konfigurieren": the record types of a device
// description and the fields of the one shown, each in a source and a target list, the option
// controls, and the menu "Einstellung" with New, Open, Save, Save as and Beenden. The handlers
// and the state are KonfigEditor's over the model that the maker-format conversion shares; the
// widgets mirror it after every handler.
class TKonfigForm : public QDialog, private KonfigEditorPort {
    Q_OBJECT

public:
    // Takes StartDir, ConvertDir and PresetDir of `dirs` at every show.
    TKonfigForm(KonfigModel& model, const ReceiverDirs& dirs, QWidget* parent = nullptr);
    ~TKonfigForm() override;

    Ui::TKonfigForm& ui() { return *ui_; }
    const KonfigEditor& Editor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<std::string> OpenDialog(const std::string& initialDir,
                                          const std::string& filter) override;
    std::optional<std::string> SaveDialog(const std::string& proposedPath) override;
    void ShowError(const std::exception& error) override;
    void SetHourglass(bool on) override;
    void Focus(Control control) override;
    void CloseDialog() override;

    void ConnectControls();
    // Runs a handler of the editor unless the widgets are being brought up to date, then
    // mirrors.
    template <class Handler> void Handle(Handler handler);
    void Mirror();
    QListWidget* ListWidget(int number) const; // ListBox1 ... ListBox4
    void ListEntered(int number);
    void ListClicked(int number, int row);

    std::unique_ptr<Ui::TKonfigForm> ui_;
    const ReceiverDirs& dirs_;
    KonfigEditor editor_;
    bool mirroring_ = false;
    bool handling_ = false;
    // Per list: the row pressed while it was selected already (its click changes no selection).
    int pressedSelectedRow_[4] = {-1, -1, -1, -1};
};
