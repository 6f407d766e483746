/*
 * Connects the widgets of the configuration dialog to a KonfigEditor and shows the state of its
 * model. A user action goes through Handle, which runs the editor's handler or sets an option, and
 * then Mirror writes the model back into the widgets. Two flags keep this apart from user input:
 * mirroring_ drops the signals that the writing raises, handling_ marks focus moves made while a
 * handler runs. The editor in turn reaches the user through the port methods at the end: file
 * dialogs, errors, wait cursor, focus and closing.
 */
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/FormPlacement.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "ui_KonfigForm.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace {

using Options = ConversionOptions;

// The editor works with CP1252 strings, while the string table gives Unicode.
std::string Ansi(int id) {
    return platform::QStringToAnsi(ResStr(id));
}

// Replaces the list's items only when they differ, so a mirror keeps its scroll position.
void ShowItems(QListWidget* list, const std::vector<std::string>& texts) {
    // With different counts the loop never starts, so the index into `texts` stays in range.
    bool same = list->count() == static_cast<int>(texts.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == platform::AnsiToQString(texts[static_cast<size_t>(i)]);
    if (same)
        return;
    list->clear();
    for (const std::string& text : texts)
        list->addItem(platform::AnsiToQString(text));
}

// A row outside the list, such as -1 for none, clears the selection and the current row too;
// clearSelection alone would leave a current row from which the arrow keys go on.
void ShowSelection(QListWidget* list, int row) {
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        return;
    }
    list->clearSelection();
    list->setCurrentRow(-1);
}

// Asks for the selection and not for the current row, since a list can have a current row while
// nothing is selected. Gives -1 for no selection.
int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Typing in Edit1 or Edit3 mirrors after each change; setting the same text again would throw the
// cursor to the end in the middle of the user's input.
void ShowText(QLineEdit* edit, const std::string& text) {
    const QString shown = platform::AnsiToQString(text);
    if (edit->text() != shown)
        edit->setText(shown);
}

} // namespace

// `dirs` is kept as a reference and read at each show, so it must outlive the dialog.
TKonfigForm::TKonfigForm(KonfigModel& model, const ReceiverDirs& dirs, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TKonfigForm>()), dirs_(dirs),
      editor_(model, *this) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The client area lies below the menu bar, as a window's menu lies outside its client area.
    const int menuHeight = ui_->MainMenu1->sizeHint().height();
    ui_->MainMenu1->setGeometry(0, 0, 776, menuHeight);
    ui_->ClientArea->move(0, menuHeight);
    // The menu's height is added, so the client area keeps its 510 pixels: a menu of 22 makes the
    // dialog 532 high, with the client area starting at 22.
    setFixedSize(776, 510 + menuHeight);
    ui_->BtnSpeichern->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui_->BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // The extension becomes part of a file name.
    ui_->Edit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^/\\\\:\\x00-\\x1f]{0,3}")), ui_->Edit1));
    ConnectControls();
}

TKonfigForm::~TKonfigForm() = default;

// `number` counts from 1 to 4 as in the widgets' names and must lie in that range, as it is used
// as an index without a check.
QListWidget* TKonfigForm::ListWidget(int number) const {
    QListWidget* const lists[] = {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3, ui_->ListBox4};
    return lists[number - 1];
}

void TKonfigForm::ConnectControls() {
    // Ties a signal to an editor handler without arguments. The connected lambda takes none
    // either, so Qt drops the bool that clicked and triggered carry.
    const auto on = [this](auto* sender, auto signal, void (KonfigEditor::*handler)()) {
        connect(sender, signal, this, [this, handler] { Handle([&] { (editor_.*handler)(); }); });
    };
    on(ui_->Neu1, &QAction::triggered, &KonfigEditor::Neu1Click);
    on(ui_->ffen1, &QAction::triggered, &KonfigEditor::ffen1Click);
    on(ui_->Speichern1, &QAction::triggered, &KonfigEditor::Speichern1Click);
    on(ui_->Speichernunter1, &QAction::triggered, &KonfigEditor::Speichernunter1Click);
    on(ui_->Beenden1, &QAction::triggered, &KonfigEditor::Beenden1Click);
    on(ui_->BtnSpeichern, &QPushButton::clicked, &KonfigEditor::BtnSpeichernClick);
    on(ui_->BtnCancel, &QPushButton::clicked, &KonfigEditor::BtnCancelClick);
    on(ui_->BtnVol, &QPushButton::clicked, &KonfigEditor::BtnVolClick);
    on(ui_->BtnRuck, &QPushButton::clicked, &KonfigEditor::BtnRuckClick);
    on(ui_->Btn1, &QPushButton::clicked, &KonfigEditor::Btn1Click);
    on(ui_->Btn2, &QPushButton::clicked, &KonfigEditor::Btn2Click);
    on(ui_->Btn3, &QPushButton::clicked, &KonfigEditor::Btn3Click);
    on(ui_->Btn4, &QPushButton::clicked, &KonfigEditor::Btn4Click);
    on(ui_->Btn5, &QPushButton::clicked, &KonfigEditor::Btn5Click);
    on(ui_->Btn6, &QPushButton::clicked, &KonfigEditor::Btn6Click);
    on(ui_->Btn7, &QPushButton::clicked, &KonfigEditor::Btn7Click);
    on(ui_->Btn8, &QPushButton::clicked, &KonfigEditor::Btn8Click);

    for (int number = 1; number <= 4; ++number) {
        QListWidget* list = ListWidget(number);
        // Covers mouse and keyboard alike; the row is -1 when the change left nothing selected.
        connect(list, &QListWidget::itemSelectionChanged, this,
                [this, number, list] { ListClicked(number, SelectedRow(list)); });
        // A click on the item that is selected already changes no selection; it is a click all
        // the same.
        connect(list, &QListWidget::itemClicked, this, [this, number, list](QListWidgetItem* item) {
            const int row = list->row(item);
            // A press on row 2 while it is selected records 2, and the click is reported here. A
            // press on an unselected row records -1; its selection change has been reported
            // already, so the click must not count a second time.
            if (row == pressedSelectedRow_[number - 1] && item->isSelected())
                ListClicked(number, row);
        });
        // Focus events arrive at the list but mouse presses at its viewport, so both need the
        // filter.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

    // The option controls edit the model's options directly; the two radio groups stay
    // exclusive through the model and may both be off, as an options line can leave them.
    const struct {
        QRadioButton* button;
        bool Options::*option;
    } radios[] = {{ui_->RBtn1U, &Options::WindowsUmlauts}, {ui_->RBtn2U, &Options::DosUmlauts},
                  {ui_->RBtn1T, &Options::SepSemicolon},   {ui_->RBtn2T, &Options::SepTab},
                  {ui_->RBtn3T, &Options::SepComma},       {ui_->RBtn4T, &Options::SepOther}};
    for (const auto& radio : radios) {
        // The member pointer is captured by value, because the table is gone when the signal
        // comes. The clicked signal is not raised by setChecked, so a mirror does not trigger it.
        connect(radio.button, &QRadioButton::clicked, this, [this, option = radio.option] {
            Handle([&] {
                editor_.Model().SetRadio(option, true);
                // Runs after SetRadio, so the editor's handler finds the new choice in the model.
                if (option == &Options::SepOther)
                    editor_.RBtn4TClick();
            });
        });
    }
    // CheckBox5 is not in this table: it goes through a handler of the editor, while these only
    // set their flag.
    const struct {
        QCheckBox* box;
        bool Options::*option;
    } checks[] = {
        {ui_->CheckBox1, &Options::UseHeadings}, {ui_->CheckBox2, &Options::QuoteData},
        {ui_->CheckBox3, &Options::TrimBlanks},  {ui_->CheckBox4, &Options::ExtraConversion},
        {ui_->CheckBox6, &Options::OneFile},     {ui_->CheckBox7, &Options::DeleteOriginal}};
    for (const auto& check : checks) {
        connect(check.box, &QCheckBox::clicked, this, [this, option = check.option](bool checked) {
            Handle([&] { editor_.Model().Options.*option = checked; });
        });
    }
    connect(ui_->CheckBox5, &QCheckBox::clicked, this,
            [this](bool checked) { Handle([&] { editor_.CheckBox5Click(checked); }); });
    // textEdited comes from the user's editing and not from the setText of a mirror.
    connect(ui_->Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        Handle([&] { editor_.Model().Options.Extension = platform::QStringToAnsi(text); });
    });
    connect(ui_->Edit3, &QLineEdit::textEdited, this, [this](const QString& text) {
        Handle([&] { editor_.Model().Options.OtherSeparator = platform::QStringToAnsi(text); });
    });
}

// Calls can nest: a message box or file dialog opened by a handler runs its own event loop, and
// the window's activation afterwards comes in here again. Restoring the former value, not false,
// keeps handling_ set until the outermost handler is done; otherwise a later focus move of that
// handler would count as an entry into a list.
template <class Handler> void TKonfigForm::Handle(Handler handler) {
    if (mirroring_)
        return;
    const bool nested = handling_;
    handling_ = true;
    handler();
    handling_ = nested;
    Mirror();
}

void TKonfigForm::ListEntered(int number) {
    switch (number) {
    case 1:
        Handle([this] { editor_.ListBox1Enter(); });
        break;
    case 2:
        Handle([this] { editor_.ListBox2Enter(); });
        break;
    case 3:
        Handle([this] { editor_.ListBox3Enter(); });
        break;
    default:
        Handle([this] { editor_.ListBox4Enter(); });
        break;
    }
}

// `row` may be -1 and is handed to the editor as it is.
void TKonfigForm::ListClicked(int number, int row) {
    switch (number) {
    case 1:
        Handle([this, row] { editor_.ListBox1Click(row); });
        break;
    case 2:
        Handle([this, row] { editor_.ListBox2Click(row); });
        break;
    case 3:
        Handle([this, row] { editor_.ListBox3Click(row); });
        break;
    default:
        Handle([this, row] { editor_.ListBox4Click(row); });
        break;
    }
}

// Writes the whole state each time, whichever handler ran, so a handler need not tell what it
// changed. It also runs in the middle of a handler, when that one calls Focus.
void TKonfigForm::Mirror() {
    // Set before the first widget changes: new items and selections raise itemSelectionChanged,
    // which would otherwise reach the editor as a click and lead to another mirror.
    mirroring_ = true;
    const KonfigModel& model = editor_.Model();
    setWindowTitle(platform::AnsiToQString(editor_.Caption()));
    ShowText(ui_->Edit2, model.Edit2);
    const KonfigModel::ListBox* const lists[] = {&model.ListBox1, &model.ListBox2, &model.ListBox3,
                                                 &model.ListBox4};
    for (int number = 1; number <= 4; ++number) {
        // The items come before the selection, since refilling the list drops the selection and
        // ShowSelection checks the row against the new count.
        ShowItems(ListWidget(number), lists[number - 1]->Items);
        ShowSelection(ListWidget(number), lists[number - 1]->ItemIndex);
    }

    const Options& options = model.Options;
    ui_->RBtn1U->setChecked(options.WindowsUmlauts);
    ui_->RBtn2U->setChecked(options.DosUmlauts);
    ui_->RBtn1T->setChecked(options.SepSemicolon);
    ui_->RBtn2T->setChecked(options.SepTab);
    ui_->RBtn3T->setChecked(options.SepComma);
    ui_->RBtn4T->setChecked(options.SepOther);
    ui_->CheckBox1->setChecked(options.UseHeadings);
    ui_->CheckBox2->setChecked(options.QuoteData);
    ui_->CheckBox3->setChecked(options.TrimBlanks);
    ui_->CheckBox4->setChecked(options.ExtraConversion);
    ui_->CheckBox5->setChecked(options.UseExtension);
    ui_->CheckBox6->setChecked(options.OneFile);
    ui_->CheckBox7->setChecked(options.DeleteOriginal);
    ShowText(ui_->Edit1, options.Extension);
    ui_->Edit1->setEnabled(model.Edit1Enabled);
    ShowText(ui_->Edit3, options.OtherSeparator);

    QPushButton* const moves[] = {ui_->Btn1, ui_->Btn2, ui_->Btn3, ui_->Btn4,
                                  ui_->Btn5, ui_->Btn6, ui_->Btn7, ui_->Btn8};
    // MoveButtons[0] belongs to Btn1 and so on; the model must not have more entries than `moves`
    // has buttons.
    for (size_t i = 0; i < model.MoveButtons.size(); ++i)
        moves[i]->setEnabled(model.MoveButtons[i]);
    ui_->BtnVol->setEnabled(model.BtnVolEnabled);
    ui_->BtnRuck->setEnabled(model.BtnRuckEnabled);
    ui_->BtnSpeichern->setEnabled(model.BtnSpeichernEnabled);
    // Both menu entries follow one answer of the editor, separate from the model's flag for the
    // save button.
    ui_->Speichern1->setEnabled(editor_.SaveMenuEnabled());
    ui_->Speichernunter1->setEnabled(editor_.SaveMenuEnabled());
    mirroring_ = false;
}

void TKonfigForm::showEvent(QShowEvent* event) {
    // The window system sends spontaneous show events too, for instance when a minimised window
    // comes back; FormShow must not run again for those. The others arrive just before the window
    // appears, so it is filled when first seen.
    if (!event->spontaneous()) {
        CenterOnScreen(*this);
        const KonfigEditorDirs dirs{dirs_.StartDir, dirs_.ConvertDir, dirs_.PresetDir};
        // The texts are matched to the struct's members by position, which is why the ids are not
        // in numeric order. Fetching them here gives them in the language of this show.
        const KonfigEditorTexts texts{Ansi(65301), Ansi(65302), Ansi(65299), Ansi(65300),
                                      Ansi(65303)};
        Handle([&] { editor_.FormShow(dirs, texts); });
    }
    QDialog::showEvent(event);
}

void TKonfigForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        Mirror(); // the caption is the editor's
    }
    QDialog::changeEvent(event);
}

bool TKonfigForm::event(QEvent* event) {
    // Activation comes with the first show and again whenever the window regains it, as after a
    // closed message box, so FormActivate runs several times per show.
    if (event->type() == QEvent::WindowActivate)
        Handle([this] { editor_.FormActivate(); });
    return QDialog::event(event);
}

bool TKonfigForm::eventFilter(QObject* watched, QEvent* event) {
    for (int number = 1; number <= 4; ++number) {
        QListWidget* list = ListWidget(number);
        if (watched == list->viewport() && event->type() == QEvent::MouseButtonPress) {
            const QListWidgetItem* item =
                list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The filter sees the press before the list does, so isSelected still tells the state
            // from before the click. A press on empty space records -1.
            pressedSelectedRow_[number - 1] =
                item != nullptr && item->isSelected() ? list->row(item) : -1;
        }
        // Entering a list runs its rule; the focus coming back with the window (after a box or
        // a file dialog) and a focus move of a handler are no entries.
        if (watched == list && event->type() == QEvent::FocusIn && !handling_) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                ListEntered(number);
        }
    }
    // The filter only observes; the event goes on to the list, which still selects and takes the
    // focus.
    return QDialog::eventFilter(watched, event);
}

// An empty result tells the editor that no file was chosen. The dialog blocks inside the running
// handler, so handling_ stays set meanwhile.
std::optional<std::string> TKonfigForm::OpenDialog(const std::string& initialDir,
                                                   const std::string& filter) {
    const std::optional<QString> chosen = platform::OpenFileDialog(
        this, platform::AnsiToQString(filter), platform::AnsiToQString(initialDir));
    if (!chosen)
        return std::nullopt;
    return platform::ChosenAnsiPath(*chosen);
}

std::optional<std::string> TKonfigForm::SaveDialog(const std::string& proposedPath) {
    const std::optional<QString> chosen = platform::SaveFileDialog(
        this, ResStr(65300), platform::AnsiToQString(proposedPath), QStringLiteral("kfg"));
    if (!chosen)
        return std::nullopt;
    return platform::ChosenAnsiPath(*chosen);
}

void TKonfigForm::ShowError(const std::exception& error) {
    platform::ShowException(error);
}

// Qt stacks override cursors for the whole application: each call with true needs one with false,
// or the wait cursor stays.
void TKonfigForm::SetHourglass(bool on) {
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// The editor calls this from within a handler, so the resulting FocusIn does not run the list's
// entry rule. Mirroring first also matters for Edit1: if the handler has just enabled it in the
// model, the widget must be enabled before it can take the focus.
void TKonfigForm::Focus(Control control) {
    // The widgets are brought up to date first, so the focus lands on what the editor shows.
    Mirror();
    switch (control) {
    case Control::ListBox1:
        ui_->ListBox1->setFocus(Qt::OtherFocusReason);
        break;
    case Control::ListBox2:
        ui_->ListBox2->setFocus(Qt::OtherFocusReason);
        break;
    case Control::ListBox3:
        ui_->ListBox3->setFocus(Qt::OtherFocusReason);
        break;
    case Control::ListBox4:
        ui_->ListBox4->setFocus(Qt::OtherFocusReason);
        break;
    case Control::Edit1:
        ui_->Edit1->setFocus(Qt::OtherFocusReason);
        break;
    case Control::Edit3:
        ui_->Edit3->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void TKonfigForm::CloseDialog() {
    // Hides the dialog without destroying it on the spot, so the handler that asked for it can
    // return to Handle and the mirror still finds its widgets.
    reject();
}
