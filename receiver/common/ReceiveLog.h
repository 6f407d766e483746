#pragma once

#include <QString>
#include <memory>
#include <string>

namespace platform {
class TextWriter;
}

// The receive log: a text file that only grows. A side log must never stop a reception: a failed
// open or write shows "Pfad für Log-Datei ungültig" once, turns the log off (path emptied) and
// the caller goes on. Each line reaches the disk when written.
class ReceiveLog {
public:
    ReceiveLog();
    ~ReceiveLog();

    // Opens `path` for appending (created when missing, mode 0600) and writes the start line. An
    // empty path means no log. Returns false (after the box) when it cannot be opened, also when
    // it is no regular file, a link, another user's file or writable by everyone; Path() is then
    // empty.
    bool Open(const std::string& path);
    bool IsOpen() const;
    const std::string& Path() const { return path_; }

    void WriteStartLine();                           // "R " + date + " " + time
    void WriteErrorLine(const QString& messageText); // "  " + "Fehler:  " + text
    void WriteHeaderLine(int headerLength, const std::string& blockText);
    void WriteEndLine(); // "F " + date + " " + time; failures ignored
    void Close();

private:
    void Write(const std::string& line);
    std::string path_;
    std::unique_ptr<platform::TextWriter> file_;
};

// Date and time texts of the log lines (short date, long time of the user's locale).
std::string LogDateTime();
