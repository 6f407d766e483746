#pragma once

#include <string>

// Text helpers of the fixed-column file formats. Texts are bytes in a single-byte code page.
std::string PadLeft(const std::string& text, int n, char fill);
std::string PadRight(const std::string& text, int n);
std::string FirstWord(const std::string& text);
// Copies a text file line by line (line rules of platform::TextReader), each line ending CR LF.
// The source is opened so that writers are kept out: copying a file onto itself fails with
// platform::InOutError and leaves it unchanged.
void CopyTextFile(const std::string& source, const std::string& destination);
// One line between OEM (850) and ANSI (1252), whole: a NUL byte stays as it is.
std::string OemToAnsiLine(const std::string& line);
std::string AnsiToOemLine(const std::string& line);
