#pragma once

#include <string>
#include <vector>

namespace bridge {

class COmbrelApp {
public:
    // Runs the dialog modally; returns false, so that the program ends when the dialog has.
    bool InitInstance(const std::vector<std::string>& arguments);
};

} // namespace bridge
