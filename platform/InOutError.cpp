/*
 * Formats code and path into the what() text, keeping the code.
 */
#include "platform/InOutError.h"

namespace platform {

InOutError::InOutError(int code, const std::string& path)
    : std::runtime_error("E/A-Fehler " + std::to_string(code) + ": " + path), code_(code) {}

} // namespace platform
