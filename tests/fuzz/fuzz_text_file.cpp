// Text files and code pages on any bytes: the reader keeps the line rules (LF ends a line, a CR
// before it belongs to the end, a lone CR is dropped, byte 26 at a line start ends the file),
// writing the lines back reads the same, and every code-page round trip gives its input back.
#include "FuzzInput.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QString>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

std::vector<std::string> ExpectedLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != 26) {
        size_t end = bytes.find('\n', pos);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        std::string line;
        for (size_t i = pos; i < end; ++i) {
            if (bytes[i] != '\r')
                line.push_back(bytes[i]);
        }
        lines.push_back(line);
        pos = next;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = (fuzzinput::ScratchDir() / "fuzz.txt").string();
    fuzzinput::PutFile(path, bytes);

    std::vector<std::string> lines;
    {
        platform::TextReader reader(path);
        std::string line;
        while (!reader.Eof()) {
            Check(reader.ReadLine(line));
            lines.push_back(line);
        }
        Check(!reader.ReadLine(line));
    }
    Check(lines == ExpectedLines(bytes));

    // A line that begins with byte 26 once its CR is dropped ends the file it is written to, as
    // the rule says; the lines before it must come back.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == 26)
            lines.resize(i);
    }
    {
        platform::TextWriter writer(path, platform::TextWriter::Mode::Create);
        for (const std::string& line : lines)
            writer.WriteLine(line);
    }
    std::vector<std::string> again;
    {
        platform::TextReader reader(path);
        std::string line;
        while (reader.ReadLine(line))
            again.push_back(line);
    }
    Check(again == lines);

    Check(platform::AnsiToOem(platform::OemToAnsi(bytes)) == bytes);
    Check(platform::OemToAnsi(platform::AnsiToOem(bytes)) == bytes);
    const QString shown = platform::AnsiToQString(bytes);
    Check(static_cast<size_t>(shown.size()) == bytes.size());
    Check(platform::QStringToAnsi(shown) == bytes);
    return 0;
}
