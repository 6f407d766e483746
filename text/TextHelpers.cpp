#include "text/TextHelpers.h"

#include "platform/CodePage.h"
#include "platform/TextFile.h"

std::string PadLeft(const std::string& text, int n, char fill) {
    if (n <= 0)
        return {};
    const auto width = static_cast<size_t>(n);
    // A text longer than the width loses its end, although the fill goes to the left.
    if (text.size() >= width)
        return text.substr(0, width);
    return std::string(width - text.size(), fill) + text;
}

std::string PadRight(const std::string& text, int n) {
    if (n <= 0)
        return {};
    std::string out = text;
    out.resize(static_cast<size_t>(n), ' ');
    return out;
}

std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

void CopyTextFile(const std::string& source, const std::string& destination) {
    // The source admits no writer while open, so a copy onto itself fails before emptying it.
    platform::TextReader in(source, true);
    platform::TextWriter out(destination, platform::TextWriter::Mode::Create);
    std::string line;
    while (in.ReadLine(line))
        out.WriteLine(line);
    out.Close();
    in.Close();
}

std::string OemToAnsiLine(const std::string& line) {
    return platform::OemToAnsi(line);
}

std::string AnsiToOemLine(const std::string& line) {
    return platform::AnsiToOem(line);
}
