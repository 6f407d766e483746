#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;
struct OptionsCaptions;
struct OptionsControls;
struct ReceiverDirs;
namespace Ui {
class TOptionsForm;
}

// The settings dialog. A radio group is a group box named after the group (`Methode`) holding
// the radio buttons `Methode_0`, `Methode_1`, ... in item order; `SpinButton1` holds the arrow
// buttons `SpinButton1Up` and `SpinButton1Down`. Every show reloads the controls from the
// current settings file.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // Reads ProgramDir and UiLanguage of `dirs`; a complete save replaces its SettingsPath.
    explicit TOptionsForm(ReceiverDirs& dirs, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    void FormShow();
    // The save of "Speichern", "Parameter übernehmen" (which then closes the dialog) and
    // "Speichern unter...".
    void OKBtnClick(QObject* sender);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void RecpfadChange();
    void LaufwerkChange();
    void DatensatzClick();
    void MethodeClick();
    void EmpfangClick();
    void COMSelect();
    void UpdatePortControls();

    // `Edit1` as the last show put it there; `activeINI` is written only when `Edit1` differs.
    std::string ShownActiveIni;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class LengthLimit;

    void ShowSteps(const std::string& settingsPath);
    void StepEndTime(bool up);
    void EnableBytesEdit();
    void PlaceBytesEdit();
    OptionsCaptions Captions() const;
    OptionsControls ReadControls() const;
    void WriteControls(const OptionsControls& controls);
    void SetEndTimeText(QLineEdit* edit, const std::string& text);
    void ShowCaption();

    std::unique_ptr<Ui::TOptionsForm> ui;
    ReceiverDirs& dirs_;
    std::string openDialogDir_;
    LengthLimit* hoursLimit_;
    LengthLimit* minsLimit_;
    std::optional<std::string> captionFile_; // file name in the caption, from the first show on
    std::optional<std::string> receivepathKept_;
    std::optional<std::string> comaddressKept_;
};
