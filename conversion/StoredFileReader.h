#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Reads a stored data file line by line, fast and in a fixed amount of memory: LF ends a line,
// CRs are dropped, a last line without line end is read. Unlike the text files of the program's
// own, received data are read to their real end: a byte 26 is data like any other, so no record
// after it is lost to the conversion. Failures throw platform::InOutError.
class StoredFileReader {
public:
    explicit StoredFileReader(const std::string& path);
    ~StoredFileReader();
    StoredFileReader(const StoredFileReader&) = delete;
    StoredFileReader& operator=(const StoredFileReader&) = delete;

    // The next line, valid until the next call; false at the end of the file.
    bool ReadLine(std::string_view& line);

private:
    bool Fill();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    size_t begin_ = 0; // first byte not yet handed out
    size_t end_ = 0;   // end of the bytes read
    bool atEnd_ = false;
    std::string withoutCr_;
};
