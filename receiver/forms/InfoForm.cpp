/*
 * Shows a fixed-size dialog whose product name and version are fetched again at every show, so
 * they follow the string table's current language.
 */
#include "receiver/forms/InfoForm.h"
#include "receiver/forms/FormPlacement.h"

#include "receiver/common/ResStr.h"
#include "ui_InfoForm.h"

#include <QScreen>
#include <QStyle>

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TInfoForm>()) {
    // Comes before setupUi, which may load images from the resources; those linked in from a
    // static library are not registered by themselves.
    Q_INIT_RESOURCE(resources);
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(283, 267);
    ui_->OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::FormShow() {
    ui_->ProductName->setText(ResStr(65308));
    ui_->Version->setText(ResStr(65309));
}

void TInfoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(*this);
    FormShow();
    ui_->OKButton->setFocus();
}

void TInfoForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui_->retranslateUi(this);
    QDialog::changeEvent(event);
}
