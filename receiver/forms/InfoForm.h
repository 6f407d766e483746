#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TInfoForm;
}

// The Info dialog: product description, version and the program's notices; shown modally from
// the main window's menu.
class TInfoForm : public QDialog {
    Q_OBJECT

public:
    explicit TInfoForm(QWidget* parent = nullptr);
    ~TInfoForm() override;

    Ui::TInfoForm& ui() { return *ui_; }
    // Fills the product name and version from the string table, each time the dialog is shown.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TInfoForm> ui_;
};
