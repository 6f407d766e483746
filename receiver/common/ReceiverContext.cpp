/*
 * Tests the command line for the /C switch, upper-casing each parameter first, so "/c" counts too.
 */
#include "receiver/common/ReceiverContext.h"

#include "platform/Paths.h"

bool ReceiverContext::OptionC() const {
    for (size_t i = 0; i < params.size() && i < 2; ++i)
        if (platform::paths::AsciiUpper(params[i]) == "/C")
            return true;
    return false;
}
