#include "platform/Dialogs.h"

#include "platform/CodePage.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>
#include <QTreeView>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Has no lock. MessageDlg moves a worker's call to the UI thread before touching it; the other
// functions use it on the calling thread, so they belong on the UI thread.
struct HookState {
    bool installed = false;
    bool ended = false; // EndModalDialogs was called
    std::deque<int> answers;
    // An entry without a path stands for a cancelled dialog.
    std::deque<std::optional<QString>> files;
    std::vector<DialogRecord> records;
};

// Built on first use, so it does not depend on the initialization order of other static objects.
HookState& Hook() {
    static HookState state;
    return state;
}

const char* KindName(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return "error";
    case MsgKind::Warning:
        return "warning";
    case MsgKind::Information:
        return "information";
    case MsgKind::Confirmation:
        return "confirmation";
    }
    return "error";
}

// The answer of a box closed without a choice, as Escape closes it: Cancel, else No, else OK.
int EscapeResult(unsigned buttons) {
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    return mrOk;
}

unsigned DefaultButton(unsigned buttons, unsigned asked) {
    if (asked != 0 && (buttons & asked) == asked)
        return asked;
    for (const unsigned b : {unsigned(mbOK), unsigned(mbYes), unsigned(mbCancel), unsigned(mbNo)})
        if (buttons & b)
            return b;
    return mbOK;
}

int ResultOf(unsigned button) {
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbCancel:
        return mrCancel;
    default:
        return mrOk;
    }
}

// The environment hook's file, looked up once: the variable belongs to the whole run.
const std::optional<QByteArray>& DialogLogPath() {
    // An empty variable counts as unset. A change to the environment after the first call has no
    // effect.
    static const std::optional<QByteArray> path = []() -> std::optional<QByteArray> {
        const QByteArray value = qgetenv("QUORRIN_DIALOG_LOG");
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }();
    return path;
}

// One write per line on a file opened for appending, so the lines of several processes that
// share the log never interleave.
void AppendToDialogLog(const QByteArray& path, MsgKind kind, const QString& text) {
    // Escaping keeps each record on one line with a single tab, so a reader can split kind and
    // text at that tab.
    const QByteArray line =
        QByteArray(KindName(kind)) + '\t' + EscapeDialogText(text).toUtf8() + '\n';
    // A log that cannot be opened is skipped silently; the caller still gets its default answer.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n =
            ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

// The texts write a line break as LF CR; a label would show the CR as a stray character.
QString DisplayText(QString text) {
    // The pairs must go before the lone CR: replacing single CRs first would turn each LF CR into
    // two line breaks.
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A box breaks its lines at blanks only: the text layout would otherwise break a path after any
// "/", "." or "-", and "quorrin.$$$.20261231-132606" would no longer read as one name. An
// invisible word joiner beside each sign inside a word keeps the word on one line (letters and
// digits are never parted anyway).
QString BreakOnlyAtBlanks(const QString& text) {
    constexpr QChar kWordJoiner(0x2060);
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        if (i + 1 == text.size() || c.isSpace() || c.isHighSurrogate())
            continue;
        const QChar next = text[i + 1];
        if (!next.isSpace() && !next.isMark() &&
            (!c.isLetterOrNumber() || !next.isLetterOrNumber()))
            out += kWordJoiner;
    }
    return out;
}

int ShowMessageBox(const QString& text, MsgKind kind, unsigned buttons, unsigned defaultButton) {
    QMessageBox box;
    switch (kind) {
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    box.setWindowTitle(QApplication::applicationDisplayName());
    // Texts carry file names and received data: never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(BreakOnlyAtBlanks(DisplayText(text)));

    const struct {
        MsgButton button;
        QMessageBox::StandardButton standard;
        int result;
    } mapping[] = {
        {mbOK, QMessageBox::Ok, mrOk},
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbCancel, QMessageBox::Cancel, mrCancel},
    };
    QMessageBox::StandardButtons standard;
    for (const auto& m : mapping)
        if (buttons & m.button)
            standard |= m.standard;
    box.setStandardButtons(standard);

    const auto standardFor = [&](unsigned button) {
        for (const auto& m : mapping)
            if (m.button == button)
                return m.standard;
        return QMessageBox::NoButton;
    };
    box.setDefaultButton(standardFor(defaultButton));
    // Escape answers as the platform's box does: Cancel, else No, else OK.
    for (const unsigned b : {unsigned(mbCancel), unsigned(mbNo), unsigned(mbOK)}) {
        if (buttons & b) {
            box.setEscapeButton(standardFor(b));
            break;
        }
    }

    box.exec();
    if (Hook().ended)
        return EscapeResult(buttons);
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const auto& m : mapping)
        if (m.standard == clicked)
            return m.result;
    return mrCancel;
}

// Converts "Text (*.a)|*.a|Other|*.b;*.c" into Qt's name filters. A description that already
// ends with its own pattern list gets it in Qt's form, any other gets the patterns appended, so
// Qt always filters by the patterns of the pair and never by the description's text.
QStringList QtNameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, so a last description without patterns is dropped. The example
    // above gives "Text (*.a)" and "Other (*.b *.c)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (pattern.isEmpty())
                continue;
            // On Windows "*.*" matches every name, also one without a dot.
            patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        if (patterns.isEmpty())
            continue;
        const QString joined = patterns.join(QLatin1Char(' '));
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // For "Text (*.a)" the parenthesis is at 5 and the size is 10, so three characters from 6
        // on are taken: "*.a".
        if (open >= 0 && description.endsWith(QLatin1Char(')'))) {
            QStringList own;
            for (const QString& p :
                 description.mid(open + 1, description.size() - open - 2)
                     .split(QRegularExpression(QStringLiteral("[;, ]")), Qt::SkipEmptyParts))
                own << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
            // The lists must agree in order as well. "Both (*.b;*.c)" with "*.b;*.c" becomes "Both
            // (*.b *.c)", since the list is rewritten with blanks.
            if (own == patterns) {
                result << description.left(open) + QLatin1Char('(') + joined + QLatin1Char(')');
                continue;
            }
        }
        // Qt reads the patterns from the last parentheses, so "Data (old)" with "*.d" becomes
        // "Data (old) (*.d)" and the text in the first pair does not filter.
        result << description + QStringLiteral(" (") + joined + QLatin1Char(')');
    }
    return result;
}

// An empty queue answers like a queued cancel, so an unprepared file dialog never blocks a run
// with the hook installed.
std::optional<QString> TakeQueuedFile() {
    HookState& hook = Hook();
    if (hook.files.empty())
        return std::nullopt;
    const bool chosen = hook.files.front().has_value();
    // Copied before pop_front, which destroys the entry.
    const QString path = chosen ? *hook.files.front() : QString();
    hook.files.pop_front();
    return chosen ? std::optional<QString>(path) : std::nullopt;
}

// The columns of the dialog's detail view are laid out for Qt's English headings; each is
// widened to show its heading whole in the interface language.
void FitColumnHeadings(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    QHeaderView* header = view->header();
    for (int section = 0; section < header->count(); ++section)
        if (header->sectionSize(section) < header->sectionSizeHint(section))
            header->resizeSection(section, header->sectionSizeHint(section));
}

std::optional<QString> RunFileDialog(QFileDialog& dialog, const QString& filter,
                                     const QString& initialDir, const QString& title) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A typed name need not exist; the caller decides what a missing file means.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    const QStringList filters = QtNameFilters(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!initialDir.isEmpty()) {
        const QFileInfo info(initialDir);
        if (info.isDir()) {
            dialog.setDirectory(initialDir);
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    FitColumnHeadings(dialog);
    if (dialog.exec() != QDialog::Accepted || Hook().ended)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.front();
}

} // namespace

// Doubling the backslash keeps the result unambiguous: a line break becomes \n, while a backslash
// followed by n in the text becomes \\n.
QString EscapeDialogText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out;
}

int MessageDlg(const QString& text, MsgKind kind, unsigned buttons, unsigned defaultButton) {
    // Boxes and the hooks belong to the UI thread; a worker's box waits there for its answer.
    if (QCoreApplication::instance() && QThread::currentThread() != qApp->thread()) {
        int result = mrNone;
        QMetaObject::invokeMethod(
            qApp, [&] { result = MessageDlg(text, kind, buttons, defaultButton); },
            Qt::BlockingQueuedConnection);
        return result;
    }
    if (!(buttons & (mbOK | mbCancel | mbYes | mbNo)))
        buttons = mbOK;
    defaultButton = DefaultButton(buttons, defaultButton);

    HookState& hook = Hook();
    if (hook.ended)
        return EscapeResult(buttons);
    if (hook.installed) {
        hook.records.push_back({kind, text, buttons, defaultButton});
        if (hook.answers.empty())
            return ResultOf(defaultButton);
        const int answer = hook.answers.front();
        hook.answers.pop_front();
        return answer;
    }
    if (const auto& log = DialogLogPath()) {
        AppendToDialogLog(*log, kind, text);
        return ResultOf(defaultButton);
    }
    return ShowMessageBox(text, kind, buttons, defaultButton);
}

void EndModalDialogs() {
    // Set before any dialog is rejected: dialogs then report their Escape answer, and code that
    // resumes afterwards cannot open a new one.
    Hook().ended = true;
    // Every dialog runs its own loop; each is left as Escape leaves it, the innermost first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        auto* dialog = qobject_cast<QDialog*>(windows[i]);
        if (dialog != nullptr && dialog->isVisible())
            dialog->reject();
    }
}

bool ModalDialogsEnded() {
    return Hook().ended;
}

// The message is read as CP1252 bytes, so exception texts must be ANSI; UTF-8 umlauts would appear
// as two characters each.
void ShowException(const std::exception& error) {
    MessageDlg(AnsiToQString(error.what()), MsgKind::Error, mbOK);
}

QString UnheldPathText(const QString& path) {
    // The path is inserted after translation, so every translation has to keep the %1.
    return QCoreApplication::translate("Paths",
                                       "Der Pfad '%1' enthält Zeichen, die der Zeichensatz der "
                                       "Einstellungs- und Konfigurationsdateien (Windows-1252) "
                                       "nicht darstellen kann. Bitte wählen Sie einen anderen "
                                       "Namen.")
        .arg(path);
}

// An empty result means the user has already been told, so the caller can simply stop.
std::optional<std::string> ChosenAnsiPath(const QString& path) {
    std::optional<std::string> ansi = QStringToAnsiExactly(path);
    if (!ansi)
        MessageDlg(UnheldPathText(path), MsgKind::Error, mbOK);
    return ansi;
}

std::optional<QString> OpenFileDialog(QWidget* parent, const QString& filter,
                                      const QString& initialDir, const QString& title) {
    if (Hook().ended)
        return std::nullopt;
    if (Hook().installed)
        return TakeQueuedFile();
    // With a dialog log set nobody is there to choose, so the request counts as cancelled; nothing
    // is logged for it.
    if (DialogLogPath())
        return std::nullopt;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return RunFileDialog(dialog, filter, initialDir, title);
}

std::optional<QString> SaveFileDialog(QWidget* parent, const QString& filter,
                                      const QString& initialDir, const QString& defaultExt,
                                      const QString& title) {
    if (Hook().ended)
        return std::nullopt;
    if (Hook().installed)
        return TakeQueuedFile();
    if (DialogLogPath())
        return std::nullopt;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An existing file is replaced without a question, as the callers expect.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Accepts the extension with or without a dot: ".TXT" and "TXT" both give "TXT".
    QString suffix = defaultExt;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    return RunFileDialog(dialog, filter, initialDir, title);
}

// Qt's event loop is not built for exceptions passing through it, so they are stopped here and the
// program keeps running after the box.
bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        MessageDlg(QCoreApplication::translate("Dialogs", "Unbekannter Fehler"), MsgKind::Error,
                   mbOK);
    }
    // After an exception the event is reported as not handled.
    return false;
}

void DialogHook::Install() {
    Hook().installed = true;
}

// Replaces the whole state: besides the installed mark, the queues, the records and the ended mark
// are reset, so dialogs open again.
void DialogHook::Uninstall() {
    Hook() = HookState{};
}

bool DialogHook::Installed() {
    return Hook().installed;
}

// Answers are used up in the order queued, one per message box; file dialogs take theirs from the
// separate queue of QueueFile.
void DialogHook::QueueAnswer(int modalResult) {
    Hook().answers.push_back(modalResult);
}

void DialogHook::QueueFile(std::optional<QString> path) {
    Hook().files.push_back(std::move(path));
}

// Refers to the live list: later boxes add to it, and Clear or Uninstall empties it, so copy what
// must outlast them.
const std::vector<DialogRecord>& DialogHook::Records() {
    return Hook().records;
}

// Unlike Uninstall, this leaves the installed and ended marks as they are.
void DialogHook::Clear() {
    HookState& hook = Hook();
    hook.answers.clear();
    hook.files.clear();
    hook.records.clear();
}

} // namespace platform
