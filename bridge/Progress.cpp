/*
 * Turns byte counts into a whole percentage, rounded down.
 */
#include "bridge/Progress.h"

namespace bridge {

int Percentage(uint64_t done, uint64_t total) {
    if (total == 0 || done >= total)
        return 100;
    // In 64 bits the product could wrap; 2 of 3 gives 200 / 3 = 66.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(done) * 100u;
    return static_cast<int>(scaled / total);
}

} // namespace bridge
