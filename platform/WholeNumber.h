#pragma once

#include <optional>
#include <string>

namespace platform {

// The platform's whole number: an optional sign, then decimal digits, or hexadecimal after "0x",
// "0X" or "$". Nothing else may stand in the text (no blanks); a value outside 32 bits is none.
std::optional<int> ParseWholeNumber(const std::string& text);

} // namespace platform
