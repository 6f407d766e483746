#include "receiver/storing/UsedNumbers.h"

#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// The number of a file name matching "ZEMREC.???" (case ignored; "?" may also match nothing at
// the end), when its characters after the dot read as a whole number.
std::optional<int> ZemrecNumber(const std::string& fileName) {
    const std::string upper = platform::paths::AsciiUpper(fileName);
    if (upper.compare(0, 7, "ZEMREC.") != 0 || upper.size() < 8 || upper.size() > 10)
        return std::nullopt;
    const std::string digits = upper.substr(7);
    size_t at = digits[0] == '+' || digits[0] == '-' ? 1 : 0;
    if (at == digits.size())
        return std::nullopt;
    int value = 0;
    for (; at < digits.size(); ++at) {
        if (digits[at] < '0' || digits[at] > '9')
            return std::nullopt;
        value = value * 10 + (digits[at] - '0');
    }
    return digits[0] == '-' ? -value : value;
}

} // namespace

void CollectUsedNumbers(ReceiverContext& ctx) {
    std::set<int>& used = ctx.storing.UsedNumbers;
    used.clear();
    std::error_code ec;
    // The numbered names are ASCII, the same in CP1252 and on disk.
    for (const auto& entry : std::filesystem::directory_iterator(
             platform::paths::FromAnsi(ctx.settings.ReceivePath), ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        const std::optional<int> number = ZemrecNumber(entry.path().filename().string());
        if (number && *number >= 1 && *number <= 255)
            used.insert(*number);
    }
}
