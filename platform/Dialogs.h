#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

enum class MsgKind { Error, Warning, Information, Confirmation };

// Buttons of a message box (combinable) and the modal results.
enum MsgButton : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A modal message box with the platform's caption; the default button is `defaultButton` when
// it is among `buttons`, else the first of OK, Yes, Cancel, No that is. Returns the modal result.
int MessageDlg(const QString& text, MsgKind kind, unsigned buttons = mbOK,
               unsigned defaultButton = 0);

// The program is ending (a termination signal): every open dialog is closed as with Escape, and
// every box or file dialog asked for later returns at once with that answer, so no modal box
// can hold the program's end. Undone only by DialogHook::Uninstall (for tests).
void EndModalDialogs();
bool ModalDialogsEnded();

// Shows an exception as the platform shows an unhandled error (an error box with its text).
void ShowException(const std::exception& error);

// File dialogs. `filter` is in the platform's form "Text (*.a)|*.a|Other (*.b;*.c)|*.b;*.c".
// Returns the chosen path, or nothing when cancelled. `initialDir` may also name a file: its
// directory is shown and its name proposed.
std::optional<QString> OpenFileDialog(QWidget* parent, const QString& filter,
                                      const QString& initialDir, const QString& title = {});
std::optional<QString> SaveFileDialog(QWidget* parent, const QString& filter,
                                      const QString& initialDir, const QString& defaultExt = {},
                                      const QString& title = {});

// A path the user chose in a file dialog or typed, as the program's CP1252 text (see Paths.h).
// When CP1252 cannot hold it, an error box names it and says why, and nothing is given: written
// into a settings file or used to name a file, "?" in place of a character would name another.
std::optional<std::string> ChosenAnsiPath(const QString& path);
QString UnheldPathText(const QString& path);

// An application whose event handlers may throw: the exception is caught at the event loop and
// shown with ShowException instead of ending the program.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// In-process hook for tests. While installed, no box is shown: each one is recorded and answered
// with the next queued answer, or its default button when none is queued. File dialogs return
// the next queued path (or are cancelled).
struct DialogRecord {
    MsgKind kind;
    QString text;
    unsigned buttons;
    unsigned defaultButton = 0; // the box's default button
};
class DialogHook {
public:
    static void Install();
    static void Uninstall();
    static bool Installed();
    static void QueueAnswer(int modalResult);
    static void QueueFile(std::optional<QString> path);
    static const std::vector<DialogRecord>& Records();
    static void Clear();
};

// Environment hook QUORRIN_DIALOG_LOG=<file>: every box is appended to the file as one line
// "kind<TAB>text" (kind error/warning/information/confirmation; LF written \n, CR \r, TAB \t,
// backslash \\) and answered with its default button without being shown; file dialogs are
// cancelled. Read once, at the first box.
QString EscapeDialogText(const QString& text);

} // namespace platform
