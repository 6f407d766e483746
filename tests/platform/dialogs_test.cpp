/*
 * Drives the real Qt message boxes and file dialogs from inside their event loops, then the hook
 * and the log that stand in for them. Calls such as MessageDlg block, so a test first creates an
 * OnModal watcher, whose timer finds the open window, checks it and answers it before the call can
 * return. The hooked tests open no window: answers come from a queue or the default button, and
 * boxes are read back from the records. The log tests start a helper process with the log named in
 * its environment and compare its exit code and log lines. The hook is state of the whole process,
 * so each fixture that calls the dialogs directly sets it in SetUp.
 */
#include "platform/Dialogs.h"

#include "support/Processes.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace platform;

namespace {

// Acts on the first modal window of type W that opens, from inside its event loop. Anything
// still modal after 20 s is closed, so a wrong window fails the test instead of hanging it.
template <class W> class OnModal {
public:
    // Must be created before the blocking call and outlive it, since the timer's handler uses this
    // object. The 20 s count from here, not from the moment a window opens.
    explicit OnModal(std::function<void(W*)> act) : act_(std::move(act)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Before the 20 s are up, a modal window of another type is left alone, as the awaited
            // one may still follow. Once the action has been queued, a window of type W also falls
            // through to the time limit.
            if (!seen_ && qobject_cast<W*>(modal)) {
                // Set before the action runs: the timer keeps firing in any event loop the action
                // opens, and would otherwise queue the action again every 5 ms.
                seen_ = true;
                // Queued, so the watch goes on should the action open a window of its own.
                QPointer<W> window = qobject_cast<W*>(modal);
                // With timer_ as the context object, the queued call is dropped if the watcher is
                // destroyed first, so `this` stays valid inside it.
                QMetaObject::invokeMethod(
                    &timer_,
                    [this, window] {
                        // The pointer turns null if the window is deleted between the queueing and
                        // the call.
                        if (window)
                            act_(window);
                    },
                    Qt::QueuedConnection);
            } else if (clock_.elapsed() > 20000) {
                // Runs again on later ticks, so nested windows are closed one after the other from
                // the active one down. reject() gives a dialog its cancelled result, which lets
                // the blocked call return.
                strays_ = true;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        timer_.start(5);
    }
    // True once the window was found and its action queued; it does not tell whether the action
    // has finished.
    bool Seen() const { return seen_; }
    // True when the time limit had to close a window, that is, when an answer did not end the call
    // or an unexpected window stayed open.
    bool Strays() const { return strays_; }

private:
    std::function<void(W*)> act_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool seen_ = false;
    bool strays_ = false;
};

// Types a name into the dialog's name field, as the user does.
void TypeFileName(QFileDialog* dialog, const QString& name) {
    // This is the object name inside Qt's own file dialog; a native dialog has no such child. A
    // failed ASSERT leaves only this helper, so the calling action still goes on to accept the
    // dialog.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

class RealDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes a hook left by an earlier test; with it installed no window would open and the
        // watchers would see nothing.
        DialogHook::Uninstall();
        ASSERT_TRUE(qgetenv("QUORRIN_DIALOG_LOG").isEmpty()) << "the environment hook is set";
        ASSERT_TRUE(dir_.isValid());
        // The file dialog keeps its history in the user's configuration: not ours to change.
        static QTemporaryDir config;
        // The directory is static because the variable stays set after the test: one directory per
        // test would be deleted while later dialogs still pointed to it.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // The application object is shared by the tests, so TearDown puts the old name back.
        // Message boxes are expected to carry this name as their title.
        oldName_ = QApplication::applicationDisplayName();
        QApplication::setApplicationDisplayName(QStringLiteral("Quorrin32"));
    }
    void TearDown() override { QApplication::setApplicationDisplayName(oldName_); }
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
    QString oldName_;
};

TEST_F(RealDialogs, MessageBoxShowsKindTextButtonsAndAnswersWithTheClickedOne) {
    // Where the clicked button differs from the default, the row shows that the click decides: No
    // and Cancel has Cancel as default, yet clicking No must give mrNo.
    const struct Case {
        MsgKind kind;
        unsigned buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton byDefault, byEscape, clicked;
        int result;
    } cases[] = {
        {MsgKind::Error, mbOK, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         QMessageBox::Ok, QMessageBox::Ok, mrOk},
        {MsgKind::Warning, mbOK | mbCancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel,
         QMessageBox::Cancel, mrCancel},
        {MsgKind::Information, mbOK, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
         QMessageBox::Ok, QMessageBox::Ok, mrOk},
        {MsgKind::Confirmation, mbYes | mbNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No, QMessageBox::No,
         mrNo},
        {MsgKind::Confirmation, mbYes | mbNo | mbCancel, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         QMessageBox::Cancel, QMessageBox::Yes, mrYes},
        {MsgKind::Confirmation, mbNo | mbCancel, QMessageBox::Question,
         QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel,
         QMessageBox::No, mrNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        // A watcher acts only once, so each case needs its own. Capturing by reference works
        // because MessageDlg returns before the case goes out of scope.
        OnModal<QMessageBox> answer([&](QMessageBox* box) {
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Quorrin32"));
            EXPECT_EQ(box->standardButtons(), c.shown);
            EXPECT_EQ(box->standardButton(box->defaultButton()), c.byDefault);
            EXPECT_EQ(box->standardButton(box->escapeButton()), c.byEscape);
            box->button(c.clicked)->click();
        });
        EXPECT_EQ(MessageDlg(QStringLiteral("Frage"), c.kind, c.buttons), c.result);
        EXPECT_TRUE(answer.Seen());
        // Shows that the click closed the box, and not the time limit.
        EXPECT_FALSE(answer.Strays());
    }
}

// A termination signal ends the program from any state: the open boxes close as with Escape, and
// no box or file dialog holds it after that.
TEST_F(RealDialogs, EndingClosesEveryOpenDialogAndAnswersEveryLaterOneAtOnce) {
    // The answers Escape would give: Cancel where there is one, No for Yes and No, and OK when it
    // is the only button.
    const struct {
        unsigned buttons;
        int result;
    } cases[] = {{mbOK, mrOk}, {mbOK | mbCancel, mrCancel}, {mbYes | mbNo, mrNo}};
    std::vector<int> answers;
    int innerAnswer = -1;
    // Starts with a text so that std::nullopt at the end can only come from the file dialog call
    // having returned.
    std::optional<QString> fileAnswer = QString("not asked");
    // A box that opens another box and a file dialog, as nested handlers do.
    OnModal<QMessageBox> outer([&](QMessageBox*) {
        // The steps must stand in this order. The watcher and the single shot are set up first
        // because MessageDlg blocks; its event loop then fires the shot, which opens the file
        // dialog on top of the inner box. The watcher ends all three there, and they return from
        // the inside out: std::nullopt, then mrNo, then mrCancel for the outer box.
        OnModal<QFileDialog> ender([&](QFileDialog*) { EndModalDialogs(); });
        QTimer::singleShot(0, [&] {
            fileAnswer = OpenFileDialog(nullptr, "DAT-Datei (*.dat)|*.dat", dir_.path());
        });
        innerAnswer = MessageDlg(QStringLiteral("innen"), MsgKind::Confirmation, mbYes | mbNo);
    });
    answers.push_back(MessageDlg(QStringLiteral("außen"), MsgKind::Error, mbOK | mbCancel));
    EXPECT_TRUE(outer.Seen());
    EXPECT_FALSE(outer.Strays());
    EXPECT_EQ(answers.front(), mrCancel);
    EXPECT_EQ(innerAnswer, mrNo);
    EXPECT_EQ(fileAnswer, std::nullopt);
    // The ended state outlasts the dialogs that were open; the calls below depend on it.
    EXPECT_TRUE(ModalDialogsEnded());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QElapsedTimer clock;
    // The outer watcher is still running, so a dialog that did open would be closed only at its 20
    // s limit, far beyond the 5 s allowed here.
    clock.start();
    for (const auto& c : cases)
        EXPECT_EQ(MessageDlg(QStringLiteral("später"), MsgKind::Information, c.buttons), c.result);
    EXPECT_EQ(OpenFileDialog(nullptr, "", dir_.path()), std::nullopt);
    EXPECT_EQ(SaveFileDialog(nullptr, "", dir_.path()), std::nullopt);
    EXPECT_LT(clock.elapsed(), 5000) << "nothing waited for an answer";
    // Also resets the ended state. Without it every later test of real dialogs would get its
    // answers at once and see no window.
    DialogHook::Uninstall();
    EXPECT_FALSE(ModalDialogsEnded());
}

TEST_F(RealDialogs, MessageTextIsPlainAndItsLineBreaksShowAsLines) {
    OnModal<QMessageBox> answer([](QMessageBox* box) {
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // U+2060, the invisible word joiner, is taken out before comparing, because the box text
        // may carry it to hold paths together. The tags must come through as typed.
        EXPECT_EQ(box->text().remove(QChar(0x2060)),
                  QStringLiteral("Die Datei:\n<b>a&b</b>\nfehlt\nEnde"));
        box->button(QMessageBox::Ok)->click();
    });
    // The text holds three kinds of line break, LF CR, CR LF and a lone CR, and each must give
    // exactly one LF. Taking LF CR as two breaks would show an empty line.
    EXPECT_EQ(MessageDlg(QStringLiteral("Die Datei:\n\r<b>a&b</b>\r\nfehlt\rEnde"), MsgKind::Error),
              mrOk);
    EXPECT_TRUE(answer.Seen());
}

// The lines a label shows its text in, as its text layout breaks them (the invisible word
// joiners left out).
QStringList ShownLines(const QLabel* label) {
    // The label does not tell where it breaks its text, so the text is laid out again with the
    // label's own font, wrap mode and width.
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // Each line needs its width before the next is created, because the next one starts where this
    // one ended.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(label->contentsRect().width());
    layout.endLayout();
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The positions count the word joiners too, so the piece is cut out first and cleaned
        // afterwards. Trimming drops the blank at which the line was wrapped.
        lines << label->text()
                     .mid(line.textStart(), line.textLength())
                     .remove(QChar(0x2060))
                     .trimmed();
    }
    return lines;
}

// A text too wide for one line is wrapped at its blanks; a path in it stays whole on its line.
TEST_F(RealDialogs, PathInABoxIsNeverBrokenInsideItsName) {
    // Slashes and hyphens are places where a line may normally be broken, so these paths would be
    // split if nothing held them together.
    const QString kept = QStringLiteral("/srv/quorrin/empfang/quorrin.$$$.20261231-132606");
    const QString stored = QStringLiteral("/srv/Au\u00dfendienst/Daten-Eingang/ZEMREC.001");
    const struct {
        QString text;
        QString path;
    } cases[] = {
        {"Nicht gespeicherte Empfangsdaten aufbewahrt in " + kept, kept},
        {"E/A-Fehler 13: " + stored + " (Zugriff verweigert)", stored},
        {"Nicht gespeicherte Empfangsdaten in " + kept + " k\u00f6nnen nicht aufbewahrt werden",
         kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Filled while the box is open and its label has its final width, and checked after it has
        // closed. If the label is not found the list stays empty and the size check fails.
        QStringList lines;
        OnModal<QMessageBox> answer([&](QMessageBox* box) {
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label != nullptr)
                lines = ShownLines(label);
            box->button(QMessageBox::Ok)->click();
        });
        MessageDlg(c.text, MsgKind::Error);
        ASSERT_TRUE(answer.Seen());
        // On a single line the path could not be broken at all, and the checks below would prove
        // nothing.
        EXPECT_GT(lines.size(), 1) << "wide enough to be wrapped";
        // Holds only if every break fell on a blank: a break after a slash would come back as
        // "/srv/ quorrin", with a blank the text does not have.
        EXPECT_EQ(lines.join(' '), c.text);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(c.path);
        })) << lines.join(" | ").toStdString();
    }
}

TEST_F(RealDialogs, BoxOfAWorkerThreadIsShownByTheUiThread) {
    OnModal<QMessageBox> answer([](QMessageBox* box) {
        EXPECT_EQ(box->thread(), qApp->thread());
        box->button(QMessageBox::Yes)->click();
    });
    // -1 stands for no answer yet. It is atomic because the worker writes it while the UI thread
    // reads it.
    std::atomic<int> result = -1;
    std::thread worker([&] {
        result = MessageDlg(QStringLiteral("Weiter?"), MsgKind::Confirmation, mbYes | mbNo);
    });
    // Waiting this way keeps the UI thread's events running, which the box needs in order to open.
    // Joining first would block the very thread the worker is waiting for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != -1; }, 20000));
    worker.join();
    EXPECT_EQ(result, mrYes);
    EXPECT_TRUE(answer.Seen());
}

TEST_F(RealDialogs, FileDialogFiltersInQtForm) {
    // The input is a row of description and pattern pairs separated by "|". Semicolons between
    // patterns become blanks, a description without a pattern list gets one ("B" with "*.b;*.c"
    // gives "B (*.b *.c)"), and "*.*" becomes "*", which also matches names without a dot.
    const struct {
        const char* platform;
        QStringList qt;
    } cases[] = {
        {"A (*.a)|*.a|B|*.b;*.c", {"A (*.a)", "B (*.b *.c)"}},
        {"Text (*.a)|*.a|Other (*.b;*.c)|*.b;*.c", {"Text (*.a)", "Other (*.b *.c)"}},
        // The description's own list differs from the patterns: the patterns decide.
        {"TK_90 -, Corvath - Dateien (*.due,*.dts)|*.due;*dts",
         {"TK_90 -, Corvath - Dateien (*.due,*.dts) (*.due *dts)"}},
        {"Konfigurationsdateien (*.ini)|*.ini|Alle Dateien (*.*)|*.*",
         {"Konfigurationsdateien (*.ini)", "Alle Dateien (*)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        OnModal<QFileDialog> answer([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->nameFilters(), c.qt);
            dialog->reject();
        });
        EXPECT_EQ(OpenFileDialog(nullptr, QString::fromUtf8(c.platform), dir_.path()),
                  std::nullopt);
        EXPECT_TRUE(answer.Seen());
    }
}

TEST_F(RealDialogs, OpenDialogStartsInTheDirectoryAndAcceptsANameThatDoesNotExist) {
    OnModal<QFileDialog> answer([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Datei wählen"));
        // Both sides are resolved, so a symbolic link in the temporary path makes no difference.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir_.path()).canonicalPath());
        // No such file exists, so a dialog that insisted on an existing one would not return it.
        TypeFileName(dialog, QStringLiteral("neu.dat"));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's own version through the base class.
        static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
    });
    const auto chosen = OpenFileDialog(nullptr, QStringLiteral("DAT-Datei (*.dat)|*.dat"),
                                       dir_.path(), QStringLiteral("Datei wählen"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(QFileInfo(*chosen).isAbsolute()) << chosen->toStdString();
    // The chosen file does not exist and so has no canonical path itself; its directory and its
    // name are compared separately.
    EXPECT_EQ(QDir(QFileInfo(*chosen).path()).canonicalPath(), QDir(dir_.path()).canonicalPath());
    EXPECT_EQ(QFileInfo(*chosen).fileName(), QStringLiteral("neu.dat"));
}

TEST_F(RealDialogs, SaveDialogAddsTheDefaultExtensionAndReplacesWithoutAsking) {
    // Must exist before the dialogs open, so that the "alt.kfg" case really chooses a file that
    // would be replaced.
    QFile existing(Path("alt.kfg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // Only a name without an extension is completed: "konfig" becomes "konfig.kfg", while
    // "neu.txt" keeps its own although it does not match the filter.
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {{"konfig", "konfig.kfg"}, {"alt.kfg", "alt.kfg"}, {"neu.txt", "neu.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        OnModal<QFileDialog> answer([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            TypeFileName(dialog, QString::fromUtf8(c.typed));
            static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
        });
        const auto chosen =
            SaveFileDialog(nullptr, QStringLiteral("Konvertierungsdateien (*.kfg)|*.kfg"),
                           dir_.path(), QStringLiteral(".kfg"));
        // A question about replacing the file would be a further modal window that nobody answers,
        // closed only by the time limit and so reported here.
        EXPECT_FALSE(answer.Strays());
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(QFileInfo(*chosen).fileName(), QString::fromUtf8(c.saved));
    }
}

TEST_F(RealDialogs, SaveDialogProposesTheNameGivenWithTheDirectory) {
    OnModal<QFileDialog> answer([&](QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir_.path()).canonicalPath());
        static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
    });
    // The third argument carries directory and file name in one path. Nothing is typed, so the
    // name returned is the one the dialog proposed.
    const auto chosen =
        SaveFileDialog(nullptr, QStringLiteral("Konvertierungsdateien (*.kfg)|*.kfg"),
                       Path("unknown.kfg"), QStringLiteral("kfg"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QFileInfo(*chosen).fileName(), QStringLiteral("unknown.kfg"));
}

class HookedDialogs : public ::testing::Test {
protected:
    // Installed for each test anew, so the boxes return at once and no watcher is needed.
    void SetUp() override { DialogHook::Install(); }
    void TearDown() override { DialogHook::Uninstall(); }
};

TEST_F(HookedDialogs, BoxesAreRecordedAndTakeQueuedAnswersThenTheirDefault) {
    // One queued answer serves one box: the first call uses it up, and the same question asked
    // again gets its default, mrYes.
    DialogHook::QueueAnswer(mrNo);
    EXPECT_EQ(MessageDlg(QStringLiteral("Löschen?"), MsgKind::Confirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(MessageDlg(QStringLiteral("Löschen?"), MsgKind::Confirmation, mbYes | mbNo), mrYes);

    // OK or Yes is the default where present, and Cancel comes before No: No with Cancel gives
    // mrCancel, No alone gives mrNo. A box asked for without buttons answers mrOk.
    const struct {
        unsigned buttons;
        int result;
    } defaults[] = {{mbOK, mrOk},
                    {mbOK | mbCancel, mrOk},
                    {mbYes | mbNo, mrYes},
                    {mbYes | mbNo | mbCancel, mrYes},
                    {mbNo | mbCancel, mrCancel},
                    {mbNo, mrNo},
                    {0, mrOk}};
    for (const auto& d : defaults)
        EXPECT_EQ(MessageDlg(QStringLiteral("x"), MsgKind::Warning, d.buttons), d.result)
            << d.buttons;

    const auto& records = DialogHook::Records();
    // Boxes are recorded whether their answer was queued or the default: the two questions above
    // and the seven rows make nine.
    ASSERT_EQ(records.size(), 2u + std::size(defaults));
    EXPECT_EQ(records[0].kind, MsgKind::Confirmation);
    EXPECT_EQ(records[0].text, QStringLiteral("Löschen?"));
    EXPECT_EQ(records[0].buttons, unsigned(mbYes | mbNo));
    // The last row asked for no buttons, and the record shows the OK button it was given instead.
    EXPECT_EQ(records.back().buttons, unsigned(mbOK));

    DialogHook::Clear();
    EXPECT_TRUE(DialogHook::Records().empty());
    // Clearing empties the records but leaves the hook in place.
    EXPECT_TRUE(DialogHook::Installed());
}

TEST_F(HookedDialogs, FileDialogsTakeQueuedPathsAndAreCancelledWithoutOne) {
    DialogHook::QueueFile(QStringLiteral("/daten/a.dat"));
    // A queued std::nullopt is a cancellation that takes its turn in the queue, unlike an empty
    // queue, which cancels every call.
    DialogHook::QueueFile(std::nullopt);
    DialogHook::QueueFile(QStringLiteral("/konvert/b.kfg"));
    EXPECT_EQ(OpenFileDialog(nullptr, {}, {}), QStringLiteral("/daten/a.dat"));
    EXPECT_EQ(OpenFileDialog(nullptr, {}, {}), std::nullopt);
    // Open and save dialogs draw on the same queue, so the third path goes to the save dialog.
    EXPECT_EQ(SaveFileDialog(nullptr, {}, {}), QStringLiteral("/konvert/b.kfg"));
    EXPECT_EQ(SaveFileDialog(nullptr, {}, {}), std::nullopt);
    EXPECT_TRUE(DialogHook::Records().empty());
}

TEST_F(HookedDialogs, ExceptionIsShownAsAnErrorWithItsAnsiText) {
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // "\xDFe" would be read as one character. 0xDF is the sharp s in the ANSI code page.
    ShowException(std::runtime_error("E/A-Fehler 2: Stra\xDF"
                                     "e"));
    ASSERT_EQ(DialogHook::Records().size(), 1u);
    EXPECT_EQ(DialogHook::Records()[0].kind, MsgKind::Error);
    EXPECT_EQ(DialogHook::Records()[0].text, QStringLiteral("E/A-Fehler 2: Straße"));
    EXPECT_EQ(DialogHook::Records()[0].buttons, unsigned(mbOK));
}

TEST(DialogLogText, ControlCharactersAndBackslashAreEscaped) {
    // With line breaks and tabs escaped, a message fills one log line and the only real tab is the
    // one after its kind.
    EXPECT_EQ(EscapeDialogText(QStringLiteral("a\n\rb\tc\\d ä")),
              QStringLiteral("a\\n\\rb\\tc\\\\d ä"));
    // The backslash is escaped as well, so a typed backslash and n can be told from a real line
    // break.
    EXPECT_EQ(EscapeDialogText(QStringLiteral("\\n")), QStringLiteral("\\\\n"));
}

// The environment hook is read once per process, so it is tried in a process of its own.
class DialogLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QFileInfo::exists(helper_)) << "build the target quorrin-testhelper";
        log_ = QDir(dir_.path()).filePath("dialogs.log");
    }
    // Returns without waiting, so several helpers can run at once. The caller must hand the
    // process to Finish, which deletes it. The variables are set for the helper alone, and the
    // offscreen platform lets it run without a display.
    QProcess* Start(const QStringList& args) {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORRIN_DIALOG_LOG", log_);
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->start(helper_, args);
        return process;
    }
    // Exit code of the helper, or -1 when it did not end normally.
    int Finish(QProcess* process) {
        const bool ended = testprocesses::Finished(*process, 20000);
        if (!ended)
            process->kill();
        // The exit code counts only after a normal end; a crash or a killed helper gives -1, which
        // no test expects.
        const int code =
            ended && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        delete process;
        return code;
    }
    QStringList LogLines() const {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith('\n'));
        // Drops the final line end, which would otherwise add an empty last entry to the list.
        text.chop(1);
        return text.split('\n');
    }

    QTemporaryDir dir_;
    QString helper_ = QStringLiteral(QUORRIN_BIN_DIR "/quorrin-testhelper");
    QString log_;
};

TEST_F(DialogLog, EachBoxIsOneLineAnsweredWithItsDefaultButton) {
    const struct {
        const char* kind;
        unsigned buttons;
        const char* text;
        int result;
        const char* line;
    } cases[] = {
        {"e", mbOK, "Pfad für Log-Datei ungültig", mrOk, "error\tPfad für Log-Datei ungültig"},
        {"w", mbOK | mbCancel, "a\tb", mrOk, "warning\ta\\tb"},
        {"i", mbOK, "Zeile 1\n\rZeile 2", mrOk, "information\tZeile 1\\n\\rZeile 2"},
        {"c", mbYes | mbNo, "C:\\temp", mrYes, "confirmation\tC:\\\\temp"},
        {"c", mbNo | mbCancel, "", mrCancel, "confirmation\t"},
    };
    // Collected over all cases, because every helper run writes to the same log.
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The helper returns its box's answer as its exit code, so the button chosen can be
        // checked from here.
        EXPECT_EQ(Finish(Start({"boxes", "1", c.kind, QString::number(c.buttons),
                                QString::fromUtf8(c.text)})),
                  c.result);
        expected << QString::fromUtf8(c.line);
    }
    // Appended, so the lines of earlier runs stay.
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(DialogLog, ProcessesSharingTheLogNeverMixTheirLines) {
    // Both are started before either is waited for, so that their writing overlaps.
    QProcess* first = Start({"boxes", "300", "e", "1", "erster Prozess"});
    QProcess* second = Start({"boxes", "300", "i", "1", "zweiter Prozess"});
    EXPECT_EQ(Finish(first), mrOk);
    EXPECT_EQ(Finish(second), mrOk);
    const QStringList lines = LogLines();
    // 600 lines in all and 300 exact copies of each text leave no room for a torn, merged or lost
    // line.
    EXPECT_EQ(lines.size(), 600);
    EXPECT_EQ(lines.count("error\terster Prozess"), 300);
    EXPECT_EQ(lines.count("information\tzweiter Prozess"), 300);
}

TEST_F(DialogLog, HandlerExceptionsAreShownAndTheProgramGoesOn) {
    EXPECT_EQ(Finish(Start({"throw"})), 0);
    // Two messages and exit code 0 show that the helper went on after the first exception; the
    // second gives only a general text.
    EXPECT_EQ(LogLines(),
              (QStringList{"error\tE/A-Fehler 2: Straße", "error\tUnbekannter Fehler"}));
}

TEST_F(DialogLog, FileDialogsAreCancelled) {
    EXPECT_EQ(Finish(Start({"files"})), 0);
    // File dialogs write nothing to the log, so the file is not even created.
    EXPECT_FALSE(QFileInfo::exists(log_));
}

} // namespace
