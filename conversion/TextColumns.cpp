/*
 * Supports the fixed-column helpers with the parts that need numeric limits; neither function
 * allocates, and a view from From lives only as long as its text.
 */
#include "conversion/TextColumns.h"

#include <limits>

namespace columns {

std::string_view From(std::string_view text, long from) {
    return Copy(text, from, std::numeric_limits<long>::max());
}

long LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    long value = 0;
    constexpr long kLimit = std::numeric_limits<long>::max() / 10 - 9;
    // Below kLimit another digit surely fits; the saturated maximum lies above it, so further
    // digits leave it unchanged.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value < kLimit ? value * 10 + (text[i] - '0') : std::numeric_limits<long>::max();
    return value;
}

} // namespace columns
