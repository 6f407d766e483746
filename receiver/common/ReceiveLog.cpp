#include "receiver/common/ReceiveLog.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "receiver/common/ResStr.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>

namespace {

// A side log must never stop a reception: after the one message it is off until the next open.
void TurnOff(std::unique_ptr<platform::TextWriter>& file, std::string& path) {
    // `file` refers to the log's own file_, so moving the writer out first makes the log count as
    // closed before Close can throw and before the message shows.
    std::unique_ptr<platform::TextWriter> closing = std::move(file);
    if (closing != nullptr) {
        try {
            closing->Close();
        } catch (const platform::InOutError&) {
        }
    }
    path.clear();
    platform::MessageDlg(ResStr(65326), platform::MsgKind::Error);
}

} // namespace

ReceiveLog::ReceiveLog() = default;

ReceiveLog::~ReceiveLog() {
    file_.reset();
}

bool ReceiveLog::Open(const std::string& path) {
    Close();
    path_ = path;
    if (path_.empty())
        return true;
    try {
        // The log may lie where others can write (a shared temp directory): never through a link,
        // never into someone else's file.
        file_ = std::make_unique<platform::TextWriter>(path_, platform::TextWriter::Mode::Append,
                                                       platform::FileAccess::Own);
    } catch (const platform::InOutError&) {
        TurnOff(file_, path_);
        return false;
    }
    WriteStartLine();
    return IsOpen();
}

bool ReceiveLog::IsOpen() const {
    return file_ != nullptr && file_->IsOpen();
}

void ReceiveLog::WriteStartLine() {
    Write("R " + LogDateTime());
}

void ReceiveLog::WriteErrorLine(const QString& messageText) {
    Write("  " + platform::QStringToAnsi(ResStr(65310) + messageText));
}

void ReceiveLog::WriteHeaderLine(int headerLength, const std::string& blockText) {
    // The number is right-aligned in six columns: 42 gives four blanks and "42". Longer numbers
    // widen the column, and 16 bytes hold any 32-bit int.
    char number[16];
    std::snprintf(number, sizeof number, "%6d", headerLength);
    Write(number + (" " + blockText) + " TRUE");
}

void ReceiveLog::WriteEndLine() {
    if (!IsOpen())
        return;
    // The program ends anyway: a failure here is not worth a message.
    try {
        file_->WriteLine("F " + LogDateTime());
        file_->Flush();
    } catch (const platform::InOutError&) {
    }
}

void ReceiveLog::Close() {
    if (file_ == nullptr)
        return;
    std::unique_ptr<platform::TextWriter> file = std::move(file_);
    try {
        file->Close();
    } catch (const platform::InOutError&) {
    }
}

void ReceiveLog::Write(const std::string& line) {
    if (!IsOpen())
        return;
    try {
        file_->WriteLine(line);
        file_->Flush();
    } catch (const platform::InOutError&) {
        TurnOff(file_, path_);
    }
}

std::string LogDateTime() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // The long time of the desktop: hours, minutes, seconds, without the zone Qt appends.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes the zone letters with the blanks before them: "HH:mm:ss tttt" becomes "HH:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return platform::QStringToAnsi(locale.toString(now.date(), QLocale::ShortFormat) + " " +
                                   locale.toString(now.time(), timeFormat.trimmed()));
}
