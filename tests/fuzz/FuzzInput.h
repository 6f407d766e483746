#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Splitting one fuzzer input into the pieces a target needs, and a scratch directory of the
// process for targets that work on files.
// A property of the target that failed: named on the error output, then the fuzzer's crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzinput {

class Reader {
public:
    Reader(const uint8_t* data, size_t size)
        : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? static_cast<uint8_t>(data_[pos_++]) : 0; }
    // Bytes up to the next `separator` (taken, not returned) or the end.
    std::string Until(char separator) {
        std::string piece;
        while (pos_ < size_ && data_[pos_] != separator)
            piece.push_back(data_[pos_++]);
        if (pos_ < size_)
            ++pos_;
        return piece;
    }
    std::string Rest() {
        std::string rest(data_ + pos_, size_ - pos_);
        pos_ = size_;
        return rest;
    }

private:
    const char* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A directory of this process on a memory file system when there is one.
inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path mine = base / ("quorrin-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(mine);
        return mine;
    }();
    return dir;
}

inline void PutFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string GetFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of `bytes` as the INI access sees them: LF ends a line, a CR right before it (or
// before the end of the file) belongs to the line end, a last line without end counts.
inline std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        size_t stop = end;
        if (stop > pos && bytes[stop - 1] == '\r')
            --stop;
        lines.push_back(bytes.substr(pos, stop - pos));
        pos = next;
    }
    return lines;
}

// The lines of `bytes` as the text-file reader gives them: LF ends a line, every CR is dropped,
// a last line without end counts. With `endMark`, a byte 26 at the start of a line (its CRs
// dropped) ends the file; without it, it is data, as in received files.
inline std::vector<std::string> TextLines(const std::string& bytes, bool endMark) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        std::string line;
        for (size_t i = pos; i < end; ++i) {
            if (bytes[i] != '\r')
                line.push_back(bytes[i]);
        }
        if (endMark && !line.empty() && line[0] == 26)
            break;
        lines.push_back(line);
        pos = next;
    }
    return lines;
}

} // namespace fuzzinput
