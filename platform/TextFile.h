#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Line reader with the rules of the platform's text files: LF ends a line, a CR right before the
// LF belongs to the line end, a lone CR elsewhere is dropped, byte 26 at the start of a line ends
// the file, a last line without line end is read, lines have no length limit.
// Failures throw InOutError.
class TextReader {
public:
    // Opens for reading; `denyWrite` keeps writers out while open (a second open of the same file
    // for writing through TextWriter then fails with InOutError).
    explicit TextReader(const std::string& path, bool denyWrite = false);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool Eof();
    // Reads the next line; returns false at end of file.
    bool ReadLine(std::string& line);
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool ended_ = false;
    int lockFd_ = -1;
};

// Writer of text files: every WriteLine appends the text and CR LF. Failures throw InOutError.
class TextWriter {
public:
    enum class Mode { Create, Append };
    TextWriter(const std::string& path, Mode mode);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void WriteLine(const std::string& text);
    void Write(const std::string& text); // no line end
    // Pushes what was written to the disk (the log wants each line there when written).
    void Flush();
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

} // namespace platform
