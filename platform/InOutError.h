#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace platform {

// The platform's code for a file another program holds open without admitting writers.
constexpr int kSharingViolation = 32;

// Why a file opened by name is refused where the system itself would have opened it.
enum class Refusal {
    None,            // the system's own failure: the reason follows from the code
    NotRegularFile,  // a FIFO, a device, a socket: opening or reading it may never end
    OtherUsersFile,  // a file the program keeps by a fixed name belongs to someone else
    WritableByAnyone // ... or every user may write it
};

// The platform's input/output error: a file that cannot be opened, created, read, written,
// erased or renamed. `code` is the errno-style cause; what() is the text shown to the user
// (CP1252): "E/A-Fehler <code>: <path> (<reason>)", the reason in the interface language.
class InOutError : public std::runtime_error {
public:
    InOutError(int code, const std::string& path, Refusal refusal = Refusal::None);
    InOutError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The reason of a failure in the interface language: the common causes from a table of our own,
// the system's text for the rest.
QString InOutReason(int code, Refusal refusal = Refusal::None);

} // namespace platform
