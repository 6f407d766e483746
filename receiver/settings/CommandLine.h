#pragma once

#include <optional>
#include <string>
#include <vector>

// The receiving program's command line (parameters without the program name): at most two of
// "/C", "/S" and "/K:" + a settings file, compared ignoring case, and "/?", compared exactly.

// `option` ("/C" or "/S") as the first parameter, or else as the second.
bool HasOption(const std::vector<std::string>& params, const std::string& option);

// The file named after "/K:", unchanged; when both parameters carry one, the second's.
std::optional<std::string> SettingsFileOption(const std::vector<std::string>& params);

// False when the syntax message is due: "/?" first, more than two parameters, or a parameter that
// is none of the options ("/?" is accepted, without effect, as the second one).
bool CommandLineValid(const std::vector<std::string>& params);

// The settings file at start: `activeIni` (its placeholder already expanded), replaced by the
// "/K:" file, and taken in `programDir` when it is relative.
std::string SelectSettingsPath(const std::string& programDir, const std::string& activeIni,
                               const std::vector<std::string>& params);
