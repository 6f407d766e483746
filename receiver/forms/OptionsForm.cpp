/*
 * Fills the settings dialog from a settings file and saves it back, leaving the file work to
 * LoadOptions and SaveOptions. Both exchange an OptionsControls value with the form: ReadControls
 * gathers the widgets into it, WriteControls spreads it over them, and Captions supplies the item
 * texts that choices are matched against. ShowSteps runs the load and brings dependent widgets
 * into line; OKBtnClick runs the save and turns its outcome into a message, a focus change or
 * closing. A receive path or port address the widgets cannot show is held in receivepathKept_ or
 * comaddressKept_ until another is picked.
 */
#include "receiver/forms/OptionsForm.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/OptionsModel.h"
#include "ui_OptionsForm.h"

#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QValidator>
#include <algorithm>

namespace {

const QString kOpenFilter = "Konfigurationsdateien (*.ini)|*.ini|Alle Dateien (*.*)|*.*";
const QString kSaveFilter = "Konfigurationsdatei (*.ini)|*.ini|Alle Dateien (*.*)|*.*";
// Positions in the item lists of `COM` and `Methode`, counted from 0. Reordering those items in
// the form means changing these numbers too.
constexpr int kActiveSyncItem = 10;
constexpr int kModemItem = 2;

// Looks the buttons up by name, `Methode_0`, `Methode_1` and so on, and stops at the first number
// that is missing. A gap in the numbering would hide the buttons after it.
QList<QRadioButton*> Items(const QGroupBox* group) {
    QList<QRadioButton*> items;
    while (auto* item = group->findChild<QRadioButton*>(group->objectName() + "_" +
                                                        QString::number(items.size())))
        items.append(item);
    return items;
}

// -1 means that no button is checked; SaveOptions then leaves the key of that group unwritten.
int ChosenIndex(const QGroupBox* group) {
    const QList<QRadioButton*> items = Items(group);
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return i;
    }
    return -1;
}

void Choose(QGroupBox* group, int index) {
    const QList<QRadioButton*> items = Items(group);
    if (index >= 0 && index < items.size()) {
        items[index]->setChecked(true);
        return;
    }
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the exclusivity is
    // lifted for the moment of unchecking. An index of -1 thus really clears the group.
    for (QRadioButton* item : items) {
        item->setAutoExclusive(false);
        item->setChecked(false);
        item->setAutoExclusive(true);
    }
}

// The position in the result equals the index that ChosenIndex returns, so an index and these
// captions must come from the same group.
std::vector<std::string> CaptionsOf(const QGroupBox* group) {
    std::vector<std::string> captions;
    for (const QRadioButton* item : Items(group))
        captions.push_back(platform::QStringToAnsi(item->text()));
    return captions;
}

std::vector<std::string> CaptionsOf(const QComboBox* list) {
    std::vector<std::string> captions;
    for (int i = 0; i < list->count(); ++i)
        captions.push_back(platform::QStringToAnsi(list->itemText(i)));
    return captions;
}

std::string Text(const QLineEdit* edit) {
    return platform::QStringToAnsi(edit->text());
}

void SetText(QLineEdit* edit, const std::string& text) {
    edit->setText(platform::AnsiToQString(text));
}

} // namespace

// Typing stops at two characters, while a longer end time read from the file is shown whole
// (and saved back unchanged).
class TOptionsForm::LengthLimit : public QValidator {
public:
    using QValidator::QValidator;
    int limit = 2;
    // Only the length counts here: an Invalid result makes the line edit drop the keystroke.
    // Letters pass and are caught by ParseWholeNumber when the time is stepped or saved.
    State validate(QString& input, int&) const override {
        return input.size() <= limit ? Acceptable : Invalid;
    }
};

// `dirs` is kept by reference and must outlive the form. The validators belong to their line
// edits, which delete them, so the raw pointers need no cleanup.
TOptionsForm::TOptionsForm(ReceiverDirs& dirs, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TOptionsForm>()), dirs_(dirs) {
    ui->setupUi(this);
    setFixedSize(size());
    PlaceBytesEdit();
    hoursLimit_ = new LengthLimit(ui->hours);
    minsLimit_ = new LengthLimit(ui->mins);
    ui->hours->setValidator(hoursLimit_);
    ui->mins->setValidator(minsLimit_);

    // The button is passed along because OKBtnClick closes the dialog for `Button4` alone.
    connect(ui->Speichern, &QPushButton::clicked, this, [this] { OKBtnClick(ui->Speichern); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { OKBtnClick(ui->Button4); });
    connect(ui->Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button1, &QPushButton::clicked, this, &TOptionsForm::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TOptionsForm::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TOptionsForm::Button3Click);
    connect(ui->SpinButton1Up, &QToolButton::clicked, this, &TOptionsForm::SpinButton1UpClick);
    connect(ui->SpinButton1Down, &QToolButton::clicked, this, &TOptionsForm::SpinButton1DownClick);
    connect(ui->Recpfad, &DirectoryList::Changed, this, &TOptionsForm::RecpfadChange);
    // Once a directory is chosen, the kept path must go, or SaveOptions would go on preferring it
    // to the listed directory.
    connect(ui->Recpfad, &DirectoryList::Chosen, this, [this] { receivepathKept_.reset(); });
    // `activated` comes from the user's choice and not from setCurrentIndex. WriteControls can
    // therefore set the port without COMSelect discarding the kept address.
    connect(ui->Laufwerk, &QComboBox::activated, this, &TOptionsForm::LaufwerkChange);
    connect(ui->COM, &QComboBox::activated, this, &TOptionsForm::COMSelect);
    // `toggled` also fires when Choose checks a button, `clicked` only on a click. The focus
    // therefore jumps to `BytesEdit` for the user but not during a load.
    for (QRadioButton* item : Items(ui->Datensatz)) {
        connect(item, &QRadioButton::toggled, this, &TOptionsForm::EnableBytesEdit);
        connect(item, &QRadioButton::clicked, this, &TOptionsForm::DatensatzClick);
    }
    for (QRadioButton* item : Items(ui->Methode))
        connect(item, &QRadioButton::toggled, this, &TOptionsForm::MethodeClick);
    for (QRadioButton* item : Items(ui->Empfang))
        connect(item, &QRadioButton::toggled, this, &TOptionsForm::EmpfangClick);
}

// Defaulted here because the unique_ptr needs the complete Ui::TOptionsForm, which the header
// merely declares.
TOptionsForm::~TOptionsForm() = default;

// Spontaneous show events come from the window system, for instance when a minimized window is
// restored. Reloading then would throw away unsaved input.
void TOptionsForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

// The new texts replace the title and the caption that `BytesEdit` sits in, so the file name is
// put in again and the edit is placed anew, after retranslateUi.
void TOptionsForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ShowCaption();
        PlaceBytesEdit();
    }
    QDialog::changeEvent(event);
}

void TOptionsForm::FormShow() {
    ShowSteps(dirs_.SettingsPath);
}

// Loads any given file into the form, the current one at a show or another one from Button1Click.
// dirs_.SettingsPath stays as it is until a save has written its keys.
void TOptionsForm::ShowSteps(const std::string& settingsPath) {
    captionFile_ = platform::paths::FileNamePart(settingsPath);
    ShowCaption();
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    activateWindow();
    openDialogDir_ = dirs_.ProgramDir;
    ui->Laufwerk->Refresh();

    // The load starts from what the widgets show, since LoadOptions leaves some fields alone when
    // the file holds an unknown value. With ANSI=7, for example, the present `Umlaute` choice
    // stays.
    OptionsControls controls = ReadControls();
    LoadOptions(controls, Captions(), settingsPath, dirs_);
    WriteControls(controls);
    ShownActiveIni = controls.Edit1;

    // Called directly because a button that keeps its state sends no `toggled`, and a port set by
    // code sends no `activated`.
    EnableBytesEdit();
    EmpfangClick();
    UpdatePortControls();
}

// A language change can arrive before the first show, when there is no file name yet; the title is
// then left alone.
void TOptionsForm::ShowCaption() {
    if (captionFile_)
        setWindowTitle(FormatText(ResStr(65307), platform::AnsiToQString(*captionFile_)));
}

void TOptionsForm::OKBtnClick(QObject* sender) {
    // A typed path that CP1252 cannot hold would be written with "?" in it: nothing is saved.
    for (QLineEdit* edit : {ui->Edit2, ui->Edit1, ui->Receivelog}) {
        if (!platform::ChosenAnsiPath(edit->text())) {
            ui->PageControl1->setCurrentWidget(edit == ui->Receivelog ? ui->TabSheet2
                                                                      : ui->TabSheet1);
            edit->setFocus();
            return;
        }
    }
    // keysWritten can be true together with WriteFailed, when the settings file was completed but
    // the bootstrap file was not. The new path is therefore taken over before the error is looked
    // at.
    const SaveOutcome outcome = SaveOptions(ReadControls(), Captions(), dirs_, ShownActiveIni);
    if (outcome.keysWritten)
        dirs_.SettingsPath = outcome.settingsPath;
    switch (outcome.error) {
    case SaveError::None:
        if (sender == ui->Button4)
            accept();
        return;
    case SaveError::NoSettingsFile:
        platform::MessageDlg(tr("Bitte geben Sie die Einstellungsdatei an."),
                             platform::MsgKind::Error);
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
        ui->Edit2->setFocus();
        return;
    case SaveError::NotANumber:
        platform::MessageDlg(platform::AnsiToQString(ConversionErrorText(outcome.detail)),
                             platform::MsgKind::Error);
        return;
    case SaveError::WriteFailed:
        platform::MessageDlg(platform::AnsiToQString(WriteErrorText(outcome.detail)),
                             platform::MsgKind::Error);
        return;
    }
}

// Asks again until an existing file is picked or the dialog is cancelled; cancelling leaves the
// controls untouched.
void TOptionsForm::Button1Click() {
    for (;;) {
        const std::optional<QString> chosen =
            platform::OpenFileDialog(this, kOpenFilter, platform::AnsiToQString(openDialogDir_));
        if (!chosen)
            return;
        // A name CP1252 cannot hold is refused like a missing one: the dialog comes again.
        const std::optional<std::string> path = platform::ChosenAnsiPath(*chosen);
        if (path && platform::paths::FileExists(*path)) {
            ShowSteps(*path);
            return;
        }
    }
}

// Changes the edit only. The path reaches `activeINI` with the next save.
void TOptionsForm::Button2Click() {
    ui->Edit1->setText(ui->Edit2->text());
}

// A relative name is resolved against ProgramDir, as SaveOptions does, so the file dialog starts
// where the file would be written. Cancelling, or a name ChosenAnsiPath turns down, leaves `Edit2`
// alone and saves nothing.
void TOptionsForm::Button3Click() {
    std::string current = Text(ui->Edit2);
    if (!platform::paths::IsAbsolute(current))
        current = platform::paths::Join(dirs_.ProgramDir, current);
    const std::string dir = platform::paths::DirectoryPart(current);
    const std::optional<QString> chosen =
        platform::SaveFileDialog(this, kSaveFilter, platform::AnsiToQString(dir), "ini");
    if (!chosen || !platform::ChosenAnsiPath(*chosen))
        return;
    ui->Edit2->setText(*chosen);
    OKBtnClick(ui->Button3);
}

void TOptionsForm::SpinButton1UpClick() {
    StepEndTime(true);
}

void TOptionsForm::SpinButton1DownClick() {
    StepEndTime(false);
}

// One pair of arrows serves both fields: the field with the focus is stepped, and with the focus
// elsewhere nothing happens. The arrows must therefore not take the focus when clicked.
void TOptionsForm::StepEndTime(bool up) {
    QWidget* focused = focusWidget();
    QLineEdit* edit = focused == ui->hours ? ui->hours : focused == ui->mins ? ui->mins : nullptr;
    if (edit == nullptr)
        return;
    const std::optional<std::string> next = SpinStep(Text(edit), up, edit == ui->hours);
    if (!next) {
        platform::MessageDlg(platform::AnsiToQString(ConversionErrorText(Text(edit))),
                             platform::MsgKind::Error);
        return;
    }
    SetEndTimeText(edit, *next);
}

// The limit is raised before the text is set, so the validator already accepts it.
// Automatictime=123456 gives the hours "1234" and a limit of 4; "07" keeps the limit at 2.
void TOptionsForm::SetEndTimeText(QLineEdit* edit, const std::string& text) {
    (edit == ui->hours ? hoursLimit_ : minsLimit_)->limit =
        std::max(2, static_cast<int>(text.size()));
    SetText(edit, text);
}

void TOptionsForm::RecpfadChange() {
    const std::string& dir = ui->Recpfad->Directory();
    ui->Receivepfad->setText(ShortenedDirectory(platform::AnsiToQString(dir)));
    ui->Laufwerk->SelectDriveOf(dir);
}

void TOptionsForm::LaufwerkChange() {
    const std::string drive = ui->Laufwerk->Drive();
    const std::string& dir = ui->Recpfad->Directory();
    // Picking the drive already shown must not change the directory or drop the kept path.
    if (drive.empty() || drive == ui->Laufwerk->DriveOf(dir))
        return;
    std::error_code error;
    if (!ui->Recpfad->SetDirectory(drive, &error)) {
        platform::ShowException(platform::InOutError(error.value(), drive));
        // The box already shows the drive that failed, so it is set back to that of the listed
        // directory.
        ui->Laufwerk->SelectDriveOf(dir);
        return;
    }
    receivepathKept_.reset();
}

void TOptionsForm::EnableBytesEdit() {
    ui->BytesEdit->setEnabled(ui->Datensatz_1->isChecked());
}

// The edit belongs in the run of blanks of its item's caption; where that run lies depends on
// the font and the language, so it is measured rather than fixed in the form.
void TOptionsForm::PlaceBytesEdit() {
    const QRadioButton* item = ui->Datensatz_1;
    const QString caption = item->text();
    // Finds the run of blanks between the first and the last pair. In "ab    cd", with four
    // blanks, `from` is 2 and `to` is 4 + 2 = 6. A caption without a double blank leaves the edit
    // where it is.
    const qsizetype from = caption.indexOf("  ");
    if (from < 0)
        return;
    const qsizetype to = caption.lastIndexOf("  ") + 2;
    QStyleOptionButton option;
    option.initFrom(item);
    option.text = caption;
    const int textX =
        item->x() +
        item->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, item).x();
    const QFontMetrics metrics = item->fontMetrics();
    const int left = textX + metrics.horizontalAdvance(caption.left(from));
    const int right = textX + metrics.horizontalAdvance(caption.left(to));
    // Centres the edit over the run: from 50 to 110 with a width of 40, it goes to (160 - 40) / 2
    // = 60.
    ui->BytesEdit->move((left + right - ui->BytesEdit->width()) / 2, ui->BytesEdit->y());
}

void TOptionsForm::DatensatzClick() {
    // Enabling comes first, because a disabled widget cannot take the focus.
    EnableBytesEdit();
    if (ui->Datensatz_1->isChecked())
        ui->BytesEdit->setFocus();
}

// Depends on the port as well as on the method, which is why UpdatePortControls calls it too.
void TOptionsForm::MethodeClick() {
    const bool modem =
        ui->COM->currentIndex() != kActiveSyncItem && ChosenIndex(ui->Methode) == kModemItem;
    ui->Init->setEnabled(modem);
    ui->Hook->setEnabled(modem);
}

void TOptionsForm::EmpfangClick() {
    const bool atTime = ui->Empfang_2->isChecked();
    ui->hours->setEnabled(atTime);
    ui->mins->setEnabled(atTime);
}

void TOptionsForm::COMSelect() {
    comaddressKept_.reset();
    ui->COM->setPlaceholderText({});
    UpdatePortControls();
}

void TOptionsForm::UpdatePortControls() {
    const bool line = ui->COM->currentIndex() != kActiveSyncItem;
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->Baudrate, ui->Methode, ui->Bytesize, ui->StopBits,
                                         ui->Handshake, ui->Parity, ui->Label4, ui->Label5})
        control->setEnabled(line);
    MethodeClick();
}

// Collected afresh for each load and save, so the texts match the language shown at that moment.
// `Umlaute` and `Datensatz` are absent because they are stored as numbers.
OptionsCaptions TOptionsForm::Captions() const {
    OptionsCaptions captions;
    captions.COM = CaptionsOf(ui->COM);
    captions.Baudrate = CaptionsOf(ui->Baudrate);
    captions.Bytesize = CaptionsOf(ui->Bytesize);
    captions.StopBits = CaptionsOf(ui->StopBits);
    captions.Parity = CaptionsOf(ui->Parity);
    captions.Empfang = CaptionsOf(ui->Empfang);
    captions.Methode = CaptionsOf(ui->Methode);
    captions.Handshake = CaptionsOf(ui->Handshake);
    captions.Dateiname = CaptionsOf(ui->Dateiname);
    return captions;
}

// Counterpart of WriteControls: a new control needs a line in both. The two kept values have no
// widget of their own and are carried along here.
OptionsControls TOptionsForm::ReadControls() const {
    OptionsControls c;
    c.Umlaute = ChosenIndex(ui->Umlaute);
    c.BytesEdit = Text(ui->BytesEdit);
    c.Datensatz = ChosenIndex(ui->Datensatz);
    c.Receivelog = Text(ui->Receivelog);
    c.Recpfad = ui->Recpfad->Directory();
    c.ReceivepathKept = receivepathKept_;
    c.COM = ui->COM->currentIndex();
    c.ComaddressKept = comaddressKept_;
    c.Baudrate = ui->Baudrate->currentIndex();
    c.Bytesize = ChosenIndex(ui->Bytesize);
    c.StopBits = ChosenIndex(ui->StopBits);
    c.Parity = ChosenIndex(ui->Parity);
    c.Empfang = ChosenIndex(ui->Empfang);
    c.Methode = ChosenIndex(ui->Methode);
    c.Handshake = ChosenIndex(ui->Handshake);
    c.hours = Text(ui->hours);
    c.mins = Text(ui->mins);
    c.Dateiname = ChosenIndex(ui->Dateiname);
    c.Init = Text(ui->Init);
    c.Hook = Text(ui->Hook);
    c.CheckBox1 = ui->CheckBox1->isChecked();
    c.Edit1 = Text(ui->Edit1);
    c.Edit2 = Text(ui->Edit2);
    return c;
}

void TOptionsForm::WriteControls(const OptionsControls& c) {
    Choose(ui->Umlaute, c.Umlaute);
    SetText(ui->BytesEdit, c.BytesEdit);
    Choose(ui->Datensatz, c.Datensatz);
    SetText(ui->Receivelog, c.Receivelog);
    ui->Recpfad->SetDirectory(c.Recpfad);
    // Set after SetDirectory, since a `Chosen` signal would clear it. RecpfadChange then brings
    // the label and the drive into line even if no change was signalled.
    receivepathKept_ = c.ReceivepathKept;
    RecpfadChange();
    ui->COM->setCurrentIndex(c.COM);
    comaddressKept_ = c.ComaddressKept;
    // An address that is none of the items is shown greyed and written back as it is.
    ui->COM->setPlaceholderText(
        c.COM < 0 && comaddressKept_ ? platform::AnsiToQString(*comaddressKept_) : QString());
    ui->Baudrate->setCurrentIndex(c.Baudrate);
    Choose(ui->Bytesize, c.Bytesize);
    Choose(ui->StopBits, c.StopBits);
    Choose(ui->Parity, c.Parity);
    Choose(ui->Empfang, c.Empfang);
    Choose(ui->Methode, c.Methode);
    Choose(ui->Handshake, c.Handshake);
    SetEndTimeText(ui->hours, c.hours);
    SetEndTimeText(ui->mins, c.mins);
    Choose(ui->Dateiname, c.Dateiname);
    SetText(ui->Init, c.Init);
    SetText(ui->Hook, c.Hook);
    ui->CheckBox1->setChecked(c.CheckBox1);
    SetText(ui->Edit1, c.Edit1);
    SetText(ui->Edit2, c.Edit2);
}
