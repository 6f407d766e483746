#include "receiver/forms/KonvertForm.h"
#include "receiver/forms/FormPlacement.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "ui_KonvertForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

namespace {

// Paints a program entry as two columns, the program's name at the left and the description's
// file name at the right edge of the list, so that the file name is never pushed out of sight by
// the blanks that fill the name to 50 characters. An entry too long for the list's width keeps
// its name whole, its file name follows it, and the list scrolls sideways to show it.
class ProgramEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const auto [name, file] = Columns(item.text);
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget)
                         .adjusted(kMargin, 0, -kMargin, 0);
        // The list makes every entry as wide as the widest: the file name stands at the list's
        // right edge unless the name leaves no room there.
        const QFontMetrics metrics(item.font);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(item.widget))
            text.setRight(std::max(text.right() - (item.rect.width() - view->viewport()->width()),
                                   text.left() + metrics.horizontalAdvance(name) + kGap +
                                       metrics.horizontalAdvance(file)));
        const QPalette::ColorGroup group =
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected
                                                      ? QPalette::HighlightedText
                                                      : QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, file);
        painter->restore();
    }

    // The width the two columns need with the gap between them, at least the list's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const auto [name, file] = Columns(item.text);
        item.text = name;
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), item.widget);
        const QFontMetrics metrics(item.font);
        size.rwidth() += 2 * kMargin + kGap + metrics.horizontalAdvance(file);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            size.setWidth(std::max(size.width(), view->viewport()->width()));
        return size;
    }

private:
    // The program's name (columns 1 to 50 without the filling blanks) and the file name.
    static std::pair<QString, QString> Columns(const QString& entry) {
        QString name = entry.left(50);
        while (name.endsWith(' '))
            name.chop(1);
        return {name, entry.mid(50)};
    }

    static constexpr int kMargin = 2;
    static constexpr int kGap = 12;
};

// Replaces the list's items only when they differ, so a mirror keeps its scroll position.
void ShowItems(QListWidget* list, const std::vector<std::string>& texts, bool checkable) {
    // Only the texts are compared; the check states are set by Mirror in any case.
    bool same = list->count() == static_cast<int>(texts.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == platform::AnsiToQString(texts[static_cast<size_t>(i)]);
    if (same)
        return;
    list->clear();
    for (const std::string& text : texts) {
        auto* item = new QListWidgetItem(platform::AnsiToQString(text), list);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An item shows a check box only once it has a check state; the flag alone just
            // permits toggling.
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// A row outside the list means no selection, and the current row is taken away with it.
void ShowSelection(QListWidget* list, int row) {
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        return;
    }
    list->clearSelection();
    list->setCurrentRow(-1);
}

} // namespace

TKonvertForm::TKonvertForm(const ReceiverDirs& dirs, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TKonvertForm>()), dirs_(dirs), model_(*this) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(458, 265);
    ui_->BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui_->ListBox1->setItemDelegate(new ProgramEntryDelegate(ui_->ListBox1));

    connect(ui_->ListBox1, &QListWidget::itemSelectionChanged, this,
            [this] { Handle([this] { model_.ListBox1Click(SelectedRow(ui_->ListBox1)); }); });
    connect(ui_->CheckListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        Handle([this] { model_.CheckListBox1Click(SelectedRow(ui_->CheckListBox1)); });
    });
    connect(ui_->CheckListBox1, &QListWidget::itemChanged, this,
            [this] { Handle([this] { model_.CheckListBox1ClickCheck(); }); });
    connect(ui_->BtnLoschen, &QPushButton::clicked, this,
            [this] { Handle([this] { model_.BtnLoschenClick(); }); });
    connect(ui_->BtnCancel, &QPushButton::clicked, this,
            [this] { Handle([this] { model_.BtnCancelClick(); }); });
    ui_->ListBox1->installEventFilter(this);
    ui_->CheckListBox1->installEventFilter(this);
    ui_->CheckListBox1->viewport()->installEventFilter(this);
}

TKonvertForm::~TKonvertForm() = default;

// Gives -1 when nothing is selected, even if the list still has a current row.
int TKonvertForm::SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Without the check on mirroring_, each check state set by Mirror would come back as a click of
// the user, by way of itemChanged.
template <class Handler> void TKonvertForm::Handle(Handler handler) {
    if (mirroring_)
        return;
    handler();
    Mirror();
}

void TKonvertForm::Mirror() {
    mirroring_ = true;
    ShowItems(ui_->ListBox1, model_.Programs(), false);
    ShowSelection(ui_->ListBox1, model_.ProgramIndex());
    // The items must be there before their states: new ones start unchecked, and IsChecked and
    // ConfigIndex refer to rows of this list.
    ShowItems(ui_->CheckListBox1, model_.Configs(), true);
    for (int i = 0; i < ui_->CheckListBox1->count(); ++i)
        ui_->CheckListBox1->item(i)->setCheckState(model_.IsChecked(i) ? Qt::Checked
                                                                       : Qt::Unchecked);
    ShowSelection(ui_->CheckListBox1, model_.ConfigIndex());
    ui_->BtnLoschen->setEnabled(model_.DeleteEnabled());
    mirroring_ = false;
}

void TKonvertForm::showEvent(QShowEvent* event) {
    // Only a show by the program starts the model afresh; a minimised window coming back keeps its
    // state.
    if (!event->spontaneous()) {
        CenterOnScreen(*this);
        Handle([this] { model_.FormShow(dirs_.ConvertDir, dirs_.PresetDir); });
    }
    QDialog::showEvent(event);
}

void TKonvertForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui_->retranslateUi(this);
    QDialog::changeEvent(event);
}

// A plain Escape becomes a button click, so the model handles it. QDialog must not see the key, as
// it would reject the dialog past the model.
void TKonvertForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        (ui_->BtnLoschen->isEnabled() ? ui_->BtnLoschen : ui_->BtnCancel)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TKonvertForm::eventFilter(QObject* watched, QEvent* event) {
    // A press on an item's check box selects the item as a press on its text does, so that the
    // check moves there; the list alone would only toggle the box.
    if (watched == ui_->CheckListBox1->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the list handles the press, so the model learns of the new
        // selection before the box is toggled.
        const auto* press = static_cast<QMouseEvent*>(event);
        QListWidgetItem* item = ui_->CheckListBox1->itemAt(press->position().toPoint());
        if (press->button() == Qt::LeftButton && item != nullptr && !item->isSelected())
            ui_->CheckListBox1->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    // Focus coming back with the window (after a message box) is no entry into the list.
    const auto reason = event->type() == QEvent::FocusIn
                            ? static_cast<QFocusEvent*>(event)->reason()
                            : Qt::OtherFocusReason;
    // For other events `reason` holds only a filler value, so the type has to be tested here
    // again.
    if (event->type() == QEvent::FocusIn && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
        if (watched == ui_->ListBox1)
            Handle([this] { model_.ListBox1Enter(); });
        else if (watched == ui_->CheckListBox1)
            Handle([this] { model_.CheckListBox1Enter(); });
    }
    // The press is passed on, since the list still has to toggle the box.
    return QDialog::eventFilter(watched, event);
}

bool TKonvertForm::ConfirmDelete(const std::string& name) {
    // Escape in the dialog asks this question: Enter, or Escape again, must not delete.
    return platform::MessageDlg(FormatText(ResStr(65298), platform::AnsiToQString(name)),
                                platform::MsgKind::Confirmation, platform::mbYes | platform::mbNo,
                                platform::mbNo) == platform::mrYes;
}

void TKonvertForm::ShowError(const std::exception& error) {
    platform::ShowException(error);
}

// Only hides the dialog at this point, so the calling handler can finish and the mirror in Handle
// still runs on existing widgets.
void TKonvertForm::CloseDialog() {
    accept();
}
