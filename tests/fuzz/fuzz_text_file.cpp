// Text files and code pages on any bytes: the reader keeps the line rules (LF ends a line, a CR
// before it belongs to the end, a lone CR is dropped, byte 26 at a line start ends the file unless
// the file holds received data), writing the lines back reads the same, and every code-page round
// trip gives its input back.
#include "FuzzInput.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QString>
#include <cstdlib>

namespace {

std::vector<std::string> ReadLines(const std::string& path, platform::TextReader::EndMark mark) {
    std::vector<std::string> lines;
    platform::TextReader reader(path, false, mark);
    std::string line;
    while (!reader.Eof()) {
        FUZZ_CHECK(reader.ReadLine(line));
        lines.push_back(line);
    }
    FUZZ_CHECK(!reader.ReadLine(line));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = (fuzzinput::ScratchDir() / "fuzz.txt").string();
    fuzzinput::PutFile(path, bytes);

    using platform::TextReader;
    const std::vector<std::string> lines = ReadLines(path, TextReader::EndMark::Honoured);
    FUZZ_CHECK(lines == fuzzinput::TextLines(bytes, true));
    FUZZ_CHECK(ReadLines(path, TextReader::EndMark::Ignored) == fuzzinput::TextLines(bytes, false));

    // What was read, written back, reads the same.
    {
        platform::TextWriter writer(path, platform::TextWriter::Mode::Create);
        for (const std::string& line : lines)
            writer.WriteLine(line);
    }
    FUZZ_CHECK(ReadLines(path, TextReader::EndMark::Honoured) == lines);

    FUZZ_CHECK(platform::AnsiToOem(platform::OemToAnsi(bytes)) == bytes);
    FUZZ_CHECK(platform::OemToAnsi(platform::AnsiToOem(bytes)) == bytes);
    const QString shown = platform::AnsiToQString(bytes);
    FUZZ_CHECK(static_cast<size_t>(shown.size()) == bytes.size());
    FUZZ_CHECK(platform::QStringToAnsi(shown) == bytes);
    return 0;
}
