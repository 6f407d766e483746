#pragma once

#include <string>
#include <vector>

namespace bridge {

class COmbrelApp {
public:
    // Runs the dialog modally; returns false, so that the program ends when the dialog has.
    bool InitInstance(const std::vector<std::string>& arguments);
    // The process's exit status: 1 when the bridge could not start.
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_ = 0;
};

} // namespace bridge
