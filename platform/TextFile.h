#pragma once

#include "platform/FileOpen.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Line reader with the rules of the platform's text files: LF ends a line, a CR right before the
// LF belongs to the line end, a lone CR elsewhere is dropped, byte 26 at the start of a line (its
// CRs dropped) ends the file, a last line without line end is read, lines have no length limit.
// Only a regular file is read (see OpenFileByName). Failures throw InOutError. Paths are CP1252
// (see Paths.h).
class TextReader {
public:
    // Byte 26 at a line start ends the files that are text by convention (settings,
    // descriptions, configurations); received data are read to their real end.
    enum class EndMark { Honoured, Ignored };

    // Opens for reading; `denyWrite` keeps writers out while open (a second open of the same file
    // for writing through TextWriter then fails with InOutError).
    explicit TextReader(const std::string& path, bool denyWrite = false,
                        EndMark endMark = EndMark::Honoured);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // No line is left to read (it reads ahead one line to know).
    bool Eof();
    // Reads the next line; returns false at end of file.
    bool ReadLine(std::string& line);
    void Close();

private:
    bool Fetch(std::string& line);

    std::FILE* file_ = nullptr;
    std::string path_;
    bool ended_ = false;
    bool honourEndMark_ = true;
    std::optional<std::string> ahead_;
    int lockFd_ = -1;
};

// Writer of text files: every WriteLine appends the text and CR LF. Only a regular file is written,
// and with FileAccess::Own only one of this user's that others cannot write, never through a
// link (see OpenFileByName). Failures throw InOutError.
class TextWriter {
public:
    // Create empties an existing file; CreateNew fails when anything (a link included) is
    // already there.
    enum class Mode { Create, CreateNew, Append };
    TextWriter(const std::string& path, Mode mode, FileAccess access = FileAccess::Shared);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void WriteLine(const std::string& text);
    void Write(const std::string& text); // no line end
    // Pushes what was written to the disk (the log wants each line there when written).
    void Flush();
    // Flush, and on to the disk itself (for data a peer is told are kept).
    void Sync();
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// A file that appears under its name only when complete: written under a scratch name beside
// `path` (a hidden name no file of the program has), then synced and renamed onto `path` by
// Commit(). The rename replaces whatever is at `path`, a symbolic link included, and never
// writes through a link. Destroyed without a successful Commit, it removes the scratch file.
class ReplacingTextWriter {
public:
    explicit ReplacingTextWriter(const std::string& path);
    ~ReplacingTextWriter();
    ReplacingTextWriter(const ReplacingTextWriter&) = delete;
    ReplacingTextWriter& operator=(const ReplacingTextWriter&) = delete;

    void WriteLine(const std::string& text) { scratch_->WriteLine(text); }
    void Write(const std::string& text) { scratch_->Write(text); }
    // What was written so far, readable under ScratchPath().
    void Flush();
    void Commit();
    const std::string& ScratchPath() const { return scratchPath_; }

private:
    std::string path_;
    std::string scratchPath_;
    std::unique_ptr<TextWriter> scratch_;
    bool committed_ = false;
};

} // namespace platform
