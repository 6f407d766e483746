#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace platform {

// Faults planned on a RemoteApi, for tests of code that must survive a bad link. Counts start
// when the plan is set; `kNever` leaves that fault out.
struct RemoteFaultPlan {
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

    // After this many successful reads (writes) every further one fails; the link stays up.
    uint64_t readsBeforeFailure = kNever;
    uint64_t writesBeforeFailure = kNever;
    // After this many successful reads (writes) the link is lost, as if the cable were pulled:
    // CeRapiGetError reports it and every operation fails until CeRapiUninit.
    uint64_t readsBeforeLinkLoss = kNever;
    uint64_t writesBeforeLinkLoss = kNever;
    // A listing or an open of a device path for which this answers true fails.
    std::function<bool(const std::string& devicePath)> listingFails;
    std::function<bool(const std::string& devicePath)> openFails;
};

} // namespace platform
