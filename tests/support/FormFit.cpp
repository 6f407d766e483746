/*
 * Finds the texts of a shown form that are cut off or run into a neighbour, by working out where
 * the style draws them instead of comparing pixels. For the visible controls outside the menus,
 * the rectangles of the words and the room for them are computed once, in the form's coordinates.
 * One pass then compares each text with its room, and a second compares its words with the
 * neighbouring controls. Tab bars are checked on their own and take part in the second pass only
 * as neighbours.
 */
#include "support/FormFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Pixels kept free between a word and a neighbouring control or its words.
constexpr int kClearance = 2;

// A caption as it is shown: "&&" is one "&", a single "&" marks the mnemonic and is not drawn.
QString WithoutMnemonic(const QString& text) {
    // "Save && &Quit" becomes "Save & Quit": the second "&" of a pair is appended and stepped
    // over, so it cannot start a marker of its own.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                shown += text[++i];
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// A text as its control draws it, in the form's coordinates.
struct DrawnText {
    const QWidget* control = nullptr;
    QString name;       // the control, or the control and its item
    QString text;       // as shown
    QRect room;         // where the text can be drawn and seen
    QList<QRect> words; // the blank-separated runs of the text
    QRect extent;       // all its words together
};

// The words of `text` drawn on one line from `x` (the control's coordinates).
QList<QRect> Words(const QString& text, const QFontMetrics& metrics, int x, int top, int height) {
    QList<QRect> words;
    qsizetype start = -1;
    // The loop runs one position past the end, which counts as a blank, so a word at the very end
    // is closed too. In "Menge 12" the words are characters 0 to 4 and 6 to 7, and the second
    // starts at x plus the width of "Menge " with its blank.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (!blank && start < 0)
            start = i;
        if (blank && start >= 0) {
            const int left = x + metrics.horizontalAdvance(text.left(start));
            const int width = metrics.horizontalAdvance(text.mid(start, i - start));
            words << QRect(left, top, width, height);
            start = -1;
        }
    }
    return words;
}

// One line of text in `rect` with the horizontal part of `alignment`, vertically centred.
QList<QRect> LineWords(const QString& text, const QFontMetrics& metrics, const QRect& rect,
                       Qt::Alignment alignment) {
    const int width = metrics.horizontalAdvance(text);
    int x = rect.left();
    // QRect::right() is the last pixel inside, hence the + 1. In a rectangle from 10 to 109, a
    // text 30 pixels wide starts at 80 when right-aligned and at 45 when centred. A centred text
    // of 120 pixels starts at 0 and sticks out by 10 on both sides.
    if (alignment & Qt::AlignRight)
        x = rect.right() + 1 - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    const int top = rect.top() + (rect.height() - metrics.height()) / 2;
    return Words(text, metrics, x, top, metrics.height());
}

// What the parents leave of a widget's place: each parent clips to its inside, a framed panel
// and a group box to the inside of their frame.
QRect VisiblePart(const QWidget& form, const QWidget* widget) {
    QRect visible(widget->mapTo(&form, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        QRect inside = parent->rect();
        if (const auto* frame = qobject_cast<const QFrame*>(parent))
            inside = frame->contentsRect();
        else if (qobject_cast<const QGroupBox*>(parent))
            inside = parent->rect().adjusted(1, 0, -1, -1);
        // A child at 180 with a width of 50, in a plain parent 200 wide, keeps its first 20
        // pixels. Where a parent leaves nothing, the result is an empty rectangle, in which no
        // text fits.
        visible &= QRect(parent->mapTo(&form, inside.topLeft()), inside.size());
        // The form clips as well, so the walk ends only after its own rectangle has been applied.
        if (parent == &form)
            break;
    }
    return visible;
}

// Moves a text measured inside its control to the form's coordinates, so that texts of different
// controls can be compared. The room is cut down to what the parents leave visible but the words
// are not; Unfitting looks for words that lie outside the room.
DrawnText Place(const QWidget& form, const QWidget* control, const QString& name,
                const QString& text, const QRect& room, const QList<QRect>& words) {
    DrawnText drawn{control, name, text, {}, {}, {}};
    const QPoint origin = control->mapTo(&form, QPoint(0, 0));
    drawn.room = room.translated(origin) & VisiblePart(form, control);
    for (const QRect& word : words) {
        drawn.words << word.translated(origin);
        // Uniting with a null rectangle gives the other one, so the first word sets the extent and
        // the form's corner does not get into it.
        drawn.extent |= drawn.words.back();
    }
    return drawn;
}

// The option repeats the button's state because the style may give default, auto-default and flat
// buttons a different contents rectangle. A button without a caption, such as one with only an
// icon, yields no text.
std::optional<DrawnText> PushButtonText(const QWidget& form, const QPushButton* button) {
    const QString text = WithoutMnemonic(button->text());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics& metrics = button->fontMetrics();
    QList<QRect> words;
    if (button->icon().isNull()) {
        words = LineWords(text, metrics, contents, Qt::AlignHCenter);
    } else {
        // The icon and the text are centred together, 4 pixels apart.
        const int iconWidth = button->iconSize().width();
        // With contents 100 wide, an icon of 16 and a text of 40, the pair takes 60 pixels and
        // starts at 20, which puts the text at 20 + 16 + 4 = 40.
        const int width = iconWidth + 4 + metrics.horizontalAdvance(text);
        const int textLeft = contents.left() + (contents.width() - width) / 2 + iconWidth + 4;
        words = LineWords(text, metrics, QRect(textLeft, contents.top(), width, contents.height()),
                          Qt::AlignLeft);
    }
    return Place(form, button, button->objectName(), text, contents, words);
}

// Serves check boxes and radio buttons alike: `contentsElement` picks the area beside the
// indicator, and the text starts at its left edge.
std::optional<DrawnText> BoxButtonText(const QWidget& form, const QAbstractButton* button,
                                       QStyle::SubElement contentsElement) {
    const QString text = WithoutMnemonic(button->text());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(contentsElement, &option, button);
    return Place(form, button, button->objectName(), text, contents,
                 LineWords(text, button->fontMetrics(), contents, Qt::AlignLeft));
}

std::optional<DrawnText> LabelText(const QWidget& form, const QLabel* label) {
    // Taken unchanged, unlike a button's caption, so an "&" is measured like any other character.
    const QString text = label->text();
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                -label->margin());
    const Qt::Alignment alignment = label->alignment();
    // The indent narrows the room on the side the text is aligned to; horizontally centred text
    // gets none.
    if (label->indent() > 0) {
        if (alignment & Qt::AlignLeft)
            room.setLeft(room.left() + label->indent());
        else if (alignment & Qt::AlignRight)
            room.setRight(room.right() - label->indent());
    }
    const QFontMetrics& metrics = label->fontMetrics();
    if (label->wordWrap()) {
        // Wrapped text is one block; it must fit in both directions.
        const QRect block = metrics.boundingRect(room, int(alignment) | Qt::TextWordWrap, text);
        // The block goes in as a single word, so for the neighbour check its inner blanks count as
        // covered too.
        return Place(form, label, label->objectName(), text, room, {block});
    }
    return Place(form, label, label->objectName(), text, room,
                 LineWords(text, metrics, room, alignment));
}

std::optional<DrawnText> GroupBoxTitle(const QWidget& form, const QGroupBox* box) {
    const QString text = WithoutMnemonic(box->title());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    // The title is measured against the box, not against this rectangle: with the label at 9 in a
    // box 200 wide, the room is 200 - 18 = 182 pixels.
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The title keeps as much room to the right frame as it has to the left one.
    const QRect room(label.left(), label.top(), box->width() - 2 * label.left(), label.height());
    return Place(form, box, box->objectName(), text, room,
                 LineWords(text, box->fontMetrics(), label, Qt::AlignLeft));
}

QList<DrawnText> ComboItems(const QWidget& form, const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, -1, 0);
    // Items without data are all measured in the same edit field, since the user can choose any of
    // them and each must then be readable there.
    QList<DrawnText> items;
    for (int i = 0; i < combo->count(); ++i) {
        // Items that carry data name things of the machine (drives); only the shown one counts.
        if (combo->itemData(i).isValid() && i != combo->currentIndex())
            continue;
        const QString text = combo->itemText(i);
        if (text.trimmed().isEmpty())
            continue;
        items << Place(form, combo, combo->objectName() + " item", text, field,
                       LineWords(text, combo->fontMetrics(), field, Qt::AlignLeft));
    }
    return items;
}

// Controls of other kinds give an empty list but still count as neighbours in Unfitting, so a
// label that runs into an edit field is found.
QList<DrawnText> TextsOf(const QWidget& form, const QWidget* widget) {
    std::optional<DrawnText> text;
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        text = PushButtonText(form, button);
    else if (const auto* check = qobject_cast<const QCheckBox*>(widget))
        text = BoxButtonText(form, check, QStyle::SE_CheckBoxContents);
    else if (const auto* radio = qobject_cast<const QRadioButton*>(widget))
        text = BoxButtonText(form, radio, QStyle::SE_RadioButtonContents);
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = LabelText(form, label);
    else if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        text = GroupBoxTitle(form, box);
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return ComboItems(form, combo);
    return text ? QList<DrawnText>{*text} : QList<DrawnText>{};
}

// Labels, check boxes and radio buttons are only their text; every other control covers its
// whole place.
bool IsOnlyText(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
           qobject_cast<const QRadioButton*>(widget);
}

// The walk starts at the widget itself, so menu bars and menus are left out together with all they
// contain.
bool InMenu(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w))
            return true;
    }
    return false;
}

QString Quoted(const QString& text) {
    return '"' + text + '"';
}

void CheckTabs(const QWidget& form, const QTabBar* bar, QStringList& problems) {
    // Tab i belongs to page i of the QTabWidget around the bar, so a problem can name the page. A
    // bar without such a parent gives its own name.
    const auto* pages = qobject_cast<const QTabWidget*>(bar->parentWidget());
    const QRect visible = VisiblePart(form, bar);
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab(bar->mapTo(&form, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
        // A tab's width is its text's and the style's space beside it.
        const int needed = bar->fontMetrics().horizontalAdvance(WithoutMnemonic(bar->tabText(i))) +
                           bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        // A text of 40 pixels with a style space of 24 needs 64, so a tab 60 wide is reported. So
        // is a tab that is wide enough but lies partly outside the visible bar.
        if (tab.width() < needed || !visible.contains(tab)) {
            const QString name =
                pages && pages->widget(i) ? pages->widget(i)->objectName() : bar->objectName();
            problems << QString("%1 tab %2 is cut (it needs %3 px)")
                            .arg(name, Quoted(WithoutMnemonic(bar->tabText(i))))
                            .arg(needed);
        }
    }
}

} // namespace

std::string Unfitting(const QWidget& form) {
    // The children of a hidden form are not visible either; without this line nothing would be
    // checked and the empty result would read as "every text fits".
    if (!form.isVisible())
        return form.objectName().toStdString() + " is not shown\n";
    QStringList problems;
    std::vector<const QWidget*> controls;
    // The search goes through all levels. Controls on a tab page that is not the current one are
    // hidden and skipped, so a caller has to show each page and check again.
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        if (widget->isVisible() && !InMenu(widget))
            controls.push_back(widget);
    }

    // Kept for the second pass, which needs a control's words both as the text under test and as a
    // neighbour's.
    QHash<const QWidget*, QList<DrawnText>> texts;
    for (const QWidget* control : controls) {
        if (const auto* bar = qobject_cast<const QTabBar*>(control)) {
            CheckTabs(form, bar, problems);
            continue;
        }
        texts[control] = TextsOf(form, control);
        for (const DrawnText& drawn : texts[control]) {
            if (drawn.room.contains(drawn.extent))
                continue;
            // Adds up what sticks out at the right, the left and the bottom: a text from 0 to 119
            // in a room from 10 to 109 is cut by 10 + 10 = 20 pixels.
            const int cut = std::max(0, drawn.extent.right() - drawn.room.right()) +
                            std::max(0, drawn.room.left() - drawn.extent.left()) +
                            std::max(0, drawn.extent.bottom() - drawn.room.bottom());
            problems << QString("%1 %2 is cut by %3 px (text %4 px, room %5 px)")
                            .arg(drawn.name, Quoted(drawn.text))
                            .arg(cut)
                            .arg(drawn.extent.width())
                            .arg(drawn.room.width());
        }
    }

    // A word over a neighbour: the neighbours of a control are the other controls in the same
    // parent, and for a group box's title also the controls inside the box.
    const auto place = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size());
    };
    // Each pair of siblings comes up from both sides, so two labels that run into each other give
    // two lines, one for each text.
    for (const QWidget* control : controls) {
        for (const DrawnText& drawn : texts.value(control)) {
            for (const QWidget* other : controls) {
                const bool sibling =
                    other != control && other->parentWidget() == control->parentWidget();
                // The controls inside a box are its children, not its siblings, so the title would
                // otherwise never be compared with them.
                const bool inBox =
                    qobject_cast<const QGroupBox*>(control) && other->parentWidget() == control;
                if (!sibling && !inBox)
                    continue;
                QList<QRect> covered;
                // A label may be much wider than its words, and its empty part may lie under
                // another text without harm. An empty label covers nothing.
                if (IsOnlyText(other)) {
                    for (const DrawnText& theirs : texts.value(other))
                        covered << theirs.words;
                } else {
                    covered << place(other);
                }
                for (const QRect& word : drawn.words) {
                    // A word that touches its neighbour is not read as a word of its own.
                    const QRect kept = word.adjusted(-kClearance, 0, kClearance, 0);
                    // A word that ends at pixel 50 reaches to 52 with the clearance, so it hits a
                    // neighbour that starts at 52 but not one at 53. Only the sides are widened;
                    // lines of text may follow each other closely.
                    bool hit = false;
                    for (const QRect& area : covered)
                        hit = hit || kept.intersects(area);
                    if (hit) {
                        problems << QString("%1 %2 runs into %3")
                                        .arg(drawn.name, Quoted(drawn.text), other->objectName());
                        // One hit is enough: a text gives at most one line per neighbour, however
                        // many of its words are touched.
                        break;
                    }
                }
            }
        }
    }
    // Cut texts and tabs come first and collisions after them, as the two passes found them;
    // without problems the string stays empty.
    std::string lines;
    for (const QString& problem : problems)
        lines += problem.toStdString() + "\n";
    return lines;
}
