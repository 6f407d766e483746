#pragma once

#include <string>

// The lines of a conversion configuration, column for column.
namespace configlines {

// `text` filled with blanks to `width` columns; a longer text stays whole.
inline std::string Pad(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// A record type as the editor lists it: the name in 50 columns, the number in 20, the code.
inline std::string Entry(const std::string& name, int number, const std::string& code) {
    return Pad(name, 50) + Pad(std::to_string(number), 20) + code;
}

// A field as the editor lists it: the name in 50 columns, the order in 20, the start in 10, the
// length.
inline std::string Field(const std::string& name, int order, const std::string& start,
                         const std::string& length) {
    return Pad(name, 50) + Pad(std::to_string(order), 20) + Pad(start, 10) + length;
}

// The section line of a record type, and its chosen and its other fields.
inline std::string Section(const std::string& name, int number, const std::string& code) {
    return "ds: " + Entry(name, number, code);
}
inline std::string Chosen(const std::string& name, int order, const std::string& start,
                          const std::string& length) {
    return " fz: " + Field(name, order, start, length);
}
inline std::string NotChosen(const std::string& name, int order, const std::string& start,
                             const std::string& length) {
    return " fq: " + Field(name, order, start, length);
}

// "butt: " and the digits, the other separator in column 35, the extension from column 37.
inline std::string Options(const std::string& digits, const std::string& other = " ",
                           const std::string& extension = "TXT") {
    return Pad("butt: " + digits, 34) + Pad(other, 2) + extension;
}

} // namespace configlines
