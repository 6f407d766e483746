/*
 * Turns a text into an int in one pass, sign first, then base prefix, then digits, and returns no
 * value as soon as something does not fit.
 */
#include "WholeNumber.h"

#include <climits>
#include <cstdint>

namespace platform {

std::optional<int> ParseWholeNumber(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Catches "", "-", "0x" and "$", which have no digits.
    if (i == text.size())
        return std::nullopt;
    // The negative side reaches one further: "-$80000000" gives INT_MIN, "$80000000" gives
    // nothing. Checking after each digit keeps the 64-bit magnitude from overflowing.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace platform
