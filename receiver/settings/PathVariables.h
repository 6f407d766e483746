#pragma once

#include <functional>
#include <optional>
#include <string>

// The value of a path placeholder by its name without the percent signs ("TMP", "USER"), or
// nothing when it is undefined (the placeholder then stays as written).
using PathVariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// This system's values: WINDIR and SYSDIR stand for the system's configuration and library
// directories, USERPROFILE comes from the environment, USER is the login name. TMP and TEMP come
// from the environment too; where that variable is unset or empty, from TMPDIR, else "/tmp".
std::optional<std::string> SystemPathVariable(const std::string& name);

// Replaces the first occurrence of each of %WINDIR%, %SYSDIR%, %TMP%, %TEMP%, %USER% and
// %USERPROFILE% (upper case, matched exactly, in this order) by its value. Each replacement works
// on the result of the one before, so a path may hold several different placeholders.
std::string ExpandPathVariables(const std::string& path,
                                const PathVariableLookup& lookup = SystemPathVariable);
