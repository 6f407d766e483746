#pragma once

#include "platform/EventPump.h"

#include <cstdint>

namespace testpumps {

// How often a wait of `ms` on `pump`, written as the receiving program writes its waits, comes
// back before the time is up; a pump that does not sleep comes back thousands of times.
inline int PassesOfWait(platform::EventPump& pump, int ms) {
    const int64_t start = pump.TickCount();
    int passes = 0;
    for (int64_t elapsed = 0; elapsed < ms; elapsed = pump.TickCount() - start) {
        pump.WaitForEvents(static_cast<int>(ms - elapsed));
        ++passes;
    }
    return passes;
}

} // namespace testpumps
