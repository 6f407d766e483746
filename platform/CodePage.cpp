/*
 * Translates single bytes and whole strings through fixed tables, and moves ANSI text to and from
 * Qt strings. Outside 0x80-0x9F an ANSI byte equals its code point, so only that range goes
 * through the 32-entry table. The two conversions from QString share UnicodeToAnsi and differ in
 * how they treat its -1.
 */
#include "platform/CodePage.h"

#include "platform/CodePageTables.h"

#include <QList>

namespace platform {

unsigned char OemToAnsi(unsigned char c) {
    return detail::kOemToAnsi[c];
}

unsigned char AnsiToOem(unsigned char c) {
    return detail::kAnsiToOem[c];
}

std::string OemToAnsi(const std::string& text) {
    std::string out(text);
    // A char may be signed: without the cast to unsigned, bytes from 0x80 on would give a negative
    // index.
    for (char& c : out)
        c = static_cast<char>(detail::kOemToAnsi[static_cast<unsigned char>(c)]);
    return out;
}

std::string AnsiToOem(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(detail::kAnsiToOem[static_cast<unsigned char>(c)]);
    return out;
}

QString AnsiToQString(const std::string& text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c < 0xA0)
            out.append(QChar(detail::kAnsiHighControls[c - 0x80]));
        else
            out.append(QChar(static_cast<char16_t>(c)));
    }
    return out;
}

namespace {

// Inverse of the mapping in AnsiToQString: U+00E4 returns as 0xE4 directly, while U+0081 is found
// at index 1 and gives 0x81.
int UnicodeToAnsi(uint u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<int>(u);
    for (int i = 0; i < 32; ++i) {
        if (detail::kAnsiHighControls[i] == u)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

std::string QStringToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // UCS-4 joins surrogate pairs, so a character beyond U+FFFF gives one "?" and not two.
    for (const uint u : text.toUcs4()) {
        const int c = UnicodeToAnsi(u);
        out.push_back(c < 0 ? '?' : static_cast<char>(c));
    }
    return out;
}

std::optional<std::string> QStringToAnsiExactly(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (const uint u : text.toUcs4()) {
        const int c = UnicodeToAnsi(u);
        if (c < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

} // namespace platform
