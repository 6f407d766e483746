#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The platform's input/output error: a file that cannot be opened, created, read, written,
// erased or renamed. `code` is the errno-style cause; what() is the text shown to the user.
class InOutError : public std::runtime_error {
public:
    InOutError(int code, const std::string& path);
    InOutError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace platform
