#pragma once

#include <QString>
#include <optional>
#include <string>

namespace platform {

// OEM code page 850 <-> ANSI code page 1252, byte for byte. 0x00-0x7F stay; bytes that have no
// counterpart are paired one to one, so every round trip gives the input back.
unsigned char OemToAnsi(unsigned char c);
unsigned char AnsiToOem(unsigned char c);
std::string OemToAnsi(const std::string& text);
std::string AnsiToOem(const std::string& text);

// CP1252 bytes <-> Unicode for widgets and file names shown to the user.
QString AnsiToQString(const std::string& text);
std::string QStringToAnsi(const QString& text); // "?" for a character CP1252 has no byte for
// Nothing when a character of `text` has no CP1252 byte: for names, where "?" would name another
// file.
std::optional<std::string> QStringToAnsiExactly(const QString& text);

} // namespace platform
