#pragma once

#include "conversion/AssignmentDialog.h"

#include <QDialog>
#include <memory>

class QListWidget;
struct ReceiverDirs;
namespace Ui {
class TKonvertForm;
}

// The assignment dialog "Zuordnung der Konvertierung": the device programs on the left, the
// configurations of the selected one on the right with the assigned one checked. The handlers
// and the state are AssignmentDialog's; the widgets mirror it after every handler. At most one
// configuration is checked and the user can only move the check.
class TKonvertForm : public QDialog, private AssignmentDialogPort {
    Q_OBJECT

public:
    // Takes ConvertDir and PresetDir of `dirs` at every show.
    explicit TKonvertForm(const ReceiverDirs& dirs, QWidget* parent = nullptr);
    ~TKonvertForm() override;

    Ui::TKonvertForm& ui() { return *ui_; }
    const AssignmentDialog& Model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Both buttons are cancel buttons: Escape clicks "Löschen" while it is enabled, else
    // "Beenden". The close box ends the dialog without storing.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ConfirmDelete(const std::string& name) override;
    void ShowError(const std::exception& error) override;
    void CloseDialog() override;

    // Runs a handler of the model unless the widgets are being brought up to date, then mirrors.
    template <class Handler> void Handle(Handler handler);
    void Mirror();
    static int SelectedRow(const QListWidget* list);

    std::unique_ptr<Ui::TKonvertForm> ui_;
    const ReceiverDirs& dirs_;
    AssignmentDialog model_;
    bool mirroring_ = false;
};
