/*
 * Drives the assignment dialog with simulated clicks and key presses while it runs modally, and
 * checks what it displays, asks and stores. Run opens it through the main window's menu action and
 * hands control to a test's lambda, which has to end the dialog itself. Outcomes are read from the
 * widgets, from the assignment file's text through the fixture, and from the boxes that DialogHook
 * has recorded since its last Clear. One test paints the program list into a recording device to
 * learn where its texts land, and another lets the real message boxes appear.
 */
#include "AssignmentFixture.h"

#include "platform/Dialogs.h"
#include "platform/LanguageModule.h"
#include "receiver/RecForm.h"
#include "receiver/forms/KonvertForm.h"
#include "support/Forms.h"
#include "support/ModalWindow.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

namespace fs = std::filesystem;
using platform::DialogHook;

// The main window over the fixture's start directory, with the assignment dialog behind its
// menu item; the dialog is driven while it runs modally.
class KonvertFormTest : public testing::Test {
protected:
    void SetUp() override {
        programDir_ = fx.startDir + "prog";
        fs::create_directories(programDir_);
        testfiles::Put(programDir_ + "/QUORRIN.INI",
                       "[Quorrin]\r\n[Platform]\r\nCOM1=" + programDir_ + "/no-such-tty\r\n");
        // The hook has to be in place before the main window is built, so that a box raised while
        // it is constructed or shown is recorded instead of holding up the test.
        DialogHook::Install();
        DialogHook::Clear();
        recForm_ = std::make_unique<TRecForm>(StartupInfo{{"/C"}, programDir_, fx.startDir});
        recForm_->FormShow();
        // Drops whatever the start of the main window recorded, so that the tests can count boxes
        // from zero.
        DialogHook::Clear();
        form_ = std::make_unique<TKonvertForm>(recForm_->Context().dirs);
        // The main window gets a plain pointer; form_ keeps the ownership.
        recForm_->SetKonvertForm(form_.get());
    }
    void TearDown() override {
        // The dialog goes first, since it was built from the main window's directories. The hook
        // stays until both are gone.
        form_.reset();
        recForm_.reset();
        DialogHook::Uninstall();
    }

    // Opens the dialog from the menu and runs `drive` while it is shown; fails when the dialog
    // is still open afterwards.
    void Run(const std::function<void()>& drive) {
        // The action is found by its object name and dereferenced at once, so renaming it in the
        // main window breaks every test here.
        testforms::RunModal(*form_, *recForm_->findChild<QAction*>("Zuordnung1"), drive);
    }
    template <class T = QWidget> T* W(const char* name) const {
        return testforms::Child<T>(*form_, name);
    }
    // x is the horizontal position of the click within the row; the default of -1 leaves the
    // choice to ClickRow.
    void ClickItem(const char* list, int row, int x = -1) const {
        testforms::ClickRow(W<QListWidget>(list), row, x);
    }
    // The box of a configuration item sits at its left end.
    void ClickCheckBox(int row) const { ClickItem("CheckListBox1", row, 9); }
    QStringList Items(const char* list) const {
        QStringList texts;
        auto* view = W<QListWidget>(list);
        for (int i = 0; i < view->count(); ++i)
            texts << view->item(i)->text();
        return texts;
    }
    // Returns every checked row and not just the first, so that a comparison with a single row
    // also proves that no second box is checked.
    std::vector<int> Checked() const {
        std::vector<int> rows;
        auto* view = W<QListWidget>("CheckListBox1");
        for (int i = 0; i < view->count(); ++i) {
            if (view->item(i)->checkState() == Qt::Checked)
                rows.push_back(i);
        }
        return rows;
    }
    // Without a target the key goes to the dialog itself. Naming a list tests the path of a key
    // that arrives at a focused child first.
    void Key(Qt::Key key, const char* target = nullptr) const {
        QTest::keyClick(target ? W(target) : static_cast<QWidget*>(form_.get()), key);
    }
    // Returns the texts of all boxes since the last Clear, so the count grows during a test. Each
    // record must be a Yes/No confirmation with No as default; an error box among them fails the
    // test here.
    static QStringList Questions() {
        QStringList texts;
        for (const platform::DialogRecord& record : DialogHook::Records()) {
            EXPECT_EQ(record.kind, platform::MsgKind::Confirmation);
            EXPECT_EQ(record.buttons, platform::mbYes | platform::mbNo);
            EXPECT_EQ(record.defaultButton, platform::mbNo);
            texts << record.text;
        }
        return texts;
    }

    AssignmentFixture fx;
    std::string programDir_;
    std::unique_ptr<TRecForm> recForm_;
    std::unique_ptr<TKonvertForm> form_;
};

TEST_F(KonvertFormTest, ShowsItsControlsAndStoresTheChoiceOnBeenden) {
    Run([&] {
        EXPECT_EQ(form_->windowTitle(), "Zuordnung der Konvertierung");
        EXPECT_EQ(form_->size(), QSize(458, 265));
        // Equal minimum and maximum sizes mean that the dialog cannot be resized.
        EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
        EXPECT_FALSE(form_->windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(form_->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(W<QGroupBox>("GroupBox1")->title(), "Programm:");
        EXPECT_EQ(W<QGroupBox>("GroupBox2")->title(), "Konvertierung:");
        EXPECT_EQ(W("ListBox1")->parent(), W("GroupBox1"));
        EXPECT_EQ(W("CheckListBox1")->parent(), W("GroupBox2"));
        EXPECT_EQ(W("BtnLoschen")->parent(), W("GroupBox2"));
        EXPECT_EQ(W<QPushButton>("BtnLoschen")->text(), "       &Löschen");
        EXPECT_EQ(W<QPushButton>("BtnCancel")->text(), "&Beenden");
        EXPECT_FALSE(W<QPushButton>("BtnCancel")->icon().isNull());
        EXPECT_FALSE(W("BtnLoschen")->isEnabled());

        // The file name starts at column 50: "Inventur" has 8 characters and 42 blanks follow,
        // "Lager" has 5 and 45 follow.
        const QString blanks(42, ' ');
        EXPECT_EQ(Items("ListBox1"), (QStringList{"Inventur" + blanks + "PROG1.DUE",
                                                  "Lager" + QString(45, ' ') + "PROG2.DTS"}));
        EXPECT_TRUE(Items("CheckListBox1").isEmpty());

        ClickItem("ListBox1", 0);
        EXPECT_EQ(Items("CheckListBox1"), (QStringList{"PROG1A.KFG", "PROG1B.KFG"}));
        EXPECT_EQ(Checked(), std::vector<int>{});
        // A click on the row's text, away from its box, is enough to check the item and to enable
        // the delete button.
        ClickItem("CheckListBox1", 1);
        EXPECT_EQ(Checked(), std::vector<int>{1});
        EXPECT_TRUE(W("BtnLoschen")->isEnabled());

        // The box of the checked item keeps its check; the box of another moves it there.
        QSignalSpy toggled(W<QListWidget>("CheckListBox1"), &QListWidget::itemChanged);
        ClickCheckBox(1);
        // The row list alone would look the same after a click that missed. A change signal
        // together with an unchanged result shows that the box was toggled and then set back.
        EXPECT_GT(toggled.count(), 0) << "the click missed the check box";
        EXPECT_EQ(Checked(), std::vector<int>{1});
        ClickCheckBox(0);
        EXPECT_EQ(Checked(), std::vector<int>{0});
        // Space toggles the current item's box in a Qt list, so this is the keyboard's way of
        // trying to leave no item checked.
        Key(Qt::Key_Space, "CheckListBox1");
        EXPECT_EQ(Checked(), std::vector<int>{0});
        ClickItem("CheckListBox1", 1);
        EXPECT_EQ(Checked(), std::vector<int>{1});

        QTest::mouseClick(W("BtnCancel"), Qt::LeftButton);
        EXPECT_FALSE(form_->isVisible());
    });
    // A choice is stored as an indented kfg line below the WZ line of its program; a program
    // without a choice has its WZ line alone.
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\n");
    EXPECT_TRUE(DialogHook::Records().empty());

    // The next show starts without a selection and checks the stored choice once selected.
    Run([&] {
        EXPECT_TRUE(Items("CheckListBox1").isEmpty());
        EXPECT_TRUE(W<QListWidget>("ListBox1")->selectedItems().isEmpty());
        ClickItem("ListBox1", 0);
        EXPECT_EQ(Checked(), std::vector<int>{1});
        // Ends the dialog, because Run fails when it is still open after the lambda.
        form_->reject();
    });
}

// Records where the texts of a painting go, in the painted widget's coordinates.
class TextRecorder : public QPaintDevice, private QPaintEngine {
public:
    struct Text {
        QString text;
        QRectF place;
    };
    // One object serves as paint device and as paint engine. Declaring all features makes QPainter
    // leave transformations to the engine, so text positions arrive untransformed and the
    // transform has to be applied here.
    explicit TextRecorder(QSize size) : QPaintEngine(AllFeatures), size_(size) {}
    const std::vector<Text>& Texts() const { return texts_; }

    // The device is const in this call while QPainter needs a mutable engine, hence the cast on
    // the same object.
    QPaintEngine* paintEngine() const override { return const_cast<TextRecorder*>(this); }

private:
    // QPainter and the widget ask these values before painting. Width and height are those of the
    // viewport; the pixel ratio is 1, given once plainly and once in Qt's scaled integer form, so
    // one unit of the recording equals one widget pixel.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmWidthMM:
        case PdmHeightMM:
            return 100;
        default: // dots per inch, the device pixel ratio
            return metric == PdmDevicePixelRatio ? 1 : 96;
        }
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Qt passes only changed state, marked by flags; the last transform stays valid until the flag
    // comes again.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
    }
    // Pure virtual in QPaintEngine, so it needs a body although pictures do not matter here.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // The point given is on the text's baseline. With y = 20, an ascent of 12 and a descent of 4
    // the box runs from 8 to 24, and the current transform then maps it to the widget.
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QRectF local(at.x(), at.y() - item.ascent(), item.width(),
                           item.ascent() + item.descent());
        texts_.push_back({item.text(), transform_.mapRect(local)});
    }
    Type type() const override { return User; }

    QSize size_;
    QTransform transform_;
    std::vector<Text> texts_;
};

// A program's name of the full 21 characters beside a file name of the full 12: each is drawn
// whole, apart from the other, and the list scrolls sideways far enough to show both.
TEST_F(KonvertFormTest, EveryProgramEntryCanBeReadWhole) {
    fx.Description("LAGERBES.DUE", "LAGERBESTANDSAUFNAHME");
    Run([&] {
        auto* list = W<QListWidget>("ListBox1");
        QWidget* viewport = list->viewport();
        TextRecorder painted(viewport->size());
        viewport->render(&painted);
        // The rightmost x that can be brought into view: the visible width plus the farthest the
        // list scrolls. With a width of 200 and a scroll maximum of 60, text may end at 260.
        const qreal reach = viewport->width() + list->horizontalScrollBar()->maximum();
        for (int row = 0; row < list->count(); ++row) {
            const QString entry = list->item(row)->text();
            SCOPED_TRACE(entry.toStdString());
            const QRect item = list->visualItemRect(list->item(row));
            // Finds a text only if it was drawn in one piece and unshortened, as an elided one
            // differs from the entry. The centre must lie in this row, so that an equal text of
            // another row does not count.
            const auto drawn = [&](const QString& text) -> std::optional<QRectF> {
                for (const TextRecorder::Text& t : painted.Texts())
                    if (t.text == text && item.contains(t.place.center().toPoint()))
                        return t.place;
                return std::nullopt;
            };
            // The entry splits at column 50 as in the list's own layout; the padding is trimmed
            // because the name is expected to be drawn without it.
            const std::optional<QRectF> name = drawn(entry.left(50).trimmed());
            const std::optional<QRectF> file = drawn(entry.mid(50));
            EXPECT_TRUE(name) << "the name is not drawn whole";
            EXPECT_TRUE(file) << "the file name is not drawn whole";
            // An empty optional must not be dereferenced below; the two expectations above have
            // already reported the miss.
            if (!name || !file)
                continue;
            EXPECT_LT(name->right(), file->left());
            EXPECT_GE(name->left(), 0);
            EXPECT_LE(file->right(), reach);
        }
        form_->reject();
    });
}

TEST_F(KonvertFormTest, SelectingAnotherProgramByKeyStoresAndTheCloseBoxDoesNot) {
    Run([&] {
        ClickItem("ListBox1", 0);
        ClickItem("CheckListBox1", 0);
        // Moving to the second program stores the first one's choice at once, while the dialog is
        // still open.
        Key(Qt::Key_Down, "ListBox1");
        EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n");
        EXPECT_TRUE(Items("CheckListBox1").isEmpty());
        // Going back reads the stored choice again, so row 0 is checked without a click.
        Key(Qt::Key_Up, "ListBox1");
        EXPECT_EQ(Checked(), std::vector<int>{0});
        // This new choice is pending when the window is closed, and the file compared below still
        // names PROG1A.KFG.
        ClickItem("CheckListBox1", 1);
        form_->close();
    });
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n");
}

TEST_F(KonvertFormTest, EscapeDeletesWhileLoschenIsEnabledAndEndsOtherwise) {
    fx.SetPkk("WZ: PROG1.DUE\r\n kfg: PROG1B.KFG\r\nWZ: PROG2.DTS\r\n");
    Run([&] {
        ClickItem("ListBox1", 0);
        EXPECT_EQ(Checked(), std::vector<int>{1});
        ClickItem("CheckListBox1", 1);
        // The answer has to be queued before the key, because the question is asked and answered
        // while the key is being handled.
        DialogHook::QueueAnswer(platform::mrNo);
        Key(Qt::Key_Escape, "CheckListBox1"); // from the list that has the focus
        EXPECT_EQ(Questions(), QStringList{"Soll die gewählte Konvertierung \"PROG1B.KFG\" "
                                           "wirklich gelöscht werden ?"});
        EXPECT_TRUE(fs::exists(fx.convertDir + "PROG1B.KFG"));
        EXPECT_EQ(Items("CheckListBox1").size(), 2);

        DialogHook::QueueAnswer(platform::mrYes);
        QTest::mouseClick(W("BtnLoschen"), Qt::LeftButton);
        // Two in all: the question answered with No and this one.
        EXPECT_EQ(Questions().size(), 2);
        EXPECT_FALSE(fs::exists(fx.convertDir + "PROG1B.KFG"));
        EXPECT_EQ(Items("CheckListBox1"), QStringList{"PROG1A.KFG"});
        EXPECT_EQ(Checked(), std::vector<int>{});
        EXPECT_TRUE(W<QListWidget>("CheckListBox1")->selectedItems().isEmpty());
        // The deletion also removes the kfg line from the assignment file, before the dialog ends.
        EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\nWZ: PROG2.DTS\r\n");

        // "Löschen" is still enabled, with nothing selected: Escape asks nothing.
        Key(Qt::Key_Escape);
        EXPECT_EQ(Questions().size(), 2);
        EXPECT_TRUE(form_->isVisible());

        // Moving the focus to the program list disables the button, and this decides what Escape
        // does next.
        W("ListBox1")->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(W("BtnLoschen")->isEnabled());
        ClickItem("CheckListBox1", 0);
        EXPECT_TRUE(W("BtnLoschen")->isEnabled());
        W("CheckListBox1")->setFocus(Qt::TabFocusReason);
        W("ListBox1")->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(W("BtnLoschen")->isEnabled());
        // With the button disabled Escape acts like "Beenden": it stores the item checked by the
        // last click, PROG1A.KFG, and closes.
        Key(Qt::Key_Escape);
        EXPECT_FALSE(form_->isVisible());
    });
    EXPECT_EQ(fx.Pkk(), "WZ: PROG1.DUE\r\n kfg: PROG1A.KFG\r\nWZ: PROG2.DTS\r\n");
}

// Escape, meant to leave, asks the delete question while "Löschen" is enabled; its answer by
// Enter or by Escape again keeps the configuration. The boxes are the real ones.
TEST_F(KonvertFormTest, TheDeleteQuestionKeepsTheConfigurationOnEnterAndOnEscape) {
    if (std::getenv("QUORRIN_DIALOG_LOG"))
        GTEST_SKIP() << "boxes are answered without being shown";
    // Without the hook the question opens as a real QMessageBox. TearDown uninstalls once more.
    DialogHook::Uninstall();
    Run([&] {
        ClickItem("ListBox1", 0);
        // Both answers keep the file, so the second round starts from the same two rows as the
        // first.
        for (const Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            ClickItem("CheckListBox1", 1);
            QString asked;
            QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
            // Must exist before Escape is sent, since that call returns only after the box has
            // been closed from this callback.
            const testforms::WhenModal<QMessageBox> box([&](QMessageBox* shown) {
                asked = shown->text().remove(QChar(0x2060)); // the box's word joiners
                byDefault = shown->standardButton(shown->defaultButton());
                QTest::keyClick(shown, answer);
            });
            Key(Qt::Key_Escape, "CheckListBox1");
            // Tells a box that never opened from one with a wrong text.
            EXPECT_TRUE(box.Seen());
            EXPECT_EQ(asked, "Soll die gewählte Konvertierung \"PROG1B.KFG\" wirklich gelöscht "
                             "werden ?");
            EXPECT_EQ(byDefault, QMessageBox::No);
            EXPECT_TRUE(fs::exists(fx.convertDir + "PROG1B.KFG")) << answer;
            EXPECT_EQ(Items("CheckListBox1").size(), 2);
        }
        form_->reject();
    });
}

TEST_F(KonvertFormTest, AFileErrorIsShownAndTheDialogStaysOpen) {
    Run([&] {
        ClickItem("ListBox1", 0);
        ClickItem("CheckListBox1", 0);
        // With the assignment file gone, the storing that "Beenden" starts fails.
        fs::remove(fx.PkkPath());
        QTest::mouseClick(W("BtnCancel"), Qt::LeftButton);
        // Stops the lambda when no box was recorded, since the lines below index the first record.
        ASSERT_EQ(DialogHook::Records().size(), 1u);
        EXPECT_EQ(DialogHook::Records()[0].kind, platform::MsgKind::Error);
        EXPECT_TRUE(DialogHook::Records()[0].text.contains("Quorrin32.pkk"));
        EXPECT_TRUE(form_->isVisible());
        form_->reject();
    });
}

// Collects title, group titles and button texts in a fixed order, so that two calls can be
// compared as whole lists. List entries are left out, being data and not translated.
QStringList FormTexts(const QWidget& form) {
    QStringList texts{form.windowTitle()};
    for (const QGroupBox* box : form.findChildren<QGroupBox*>())
        texts << box->title();
    for (const QPushButton* button : form.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

TEST_F(KonvertFormTest, FrenchModuleTranslatesTheDialogAndItsQuestion) {
    const std::unique_ptr<QTranslator> french =
        platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    ASSERT_NE(french, nullptr) << "build the target french_module";
    // Taken before the translator is installed, because the German texts are the keys for the
    // lookup and also the state expected at the end.
    const QStringList german = FormTexts(*form_);
    for (const QString& text : german)
        EXPECT_FALSE(french->translate("TKonvertForm", text.toUtf8().constData()).isEmpty())
            << text.toStdString();

    qApp->installTranslator(french.get());
    Run([&] {
        EXPECT_EQ(form_->windowTitle(), "Affectation de la conversion");
        EXPECT_EQ(W<QGroupBox>("GroupBox1")->title(), "Programme :");
        EXPECT_EQ(W<QPushButton>("BtnLoschen")->text(), "       &Supprimer");
        EXPECT_EQ(W<QPushButton>("BtnCancel")->text(), "&Quitter");
        ClickItem("ListBox1", 0);
        ClickItem("CheckListBox1", 0);
        DialogHook::QueueAnswer(platform::mrNo);
        QTest::mouseClick(W("BtnLoschen"), Qt::LeftButton);
        EXPECT_EQ(Questions(),
                  QStringList{"Voulez-vous vraiment supprimer la conversion \"PROG1A.KFG\" ?"});
        form_->reject();
    });
    qApp->removeTranslator(french.get());
    // Qt posts the language change to the windows, so the German texts return only once pending
    // events have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(FormTexts(*form_), german);
}

} // namespace
