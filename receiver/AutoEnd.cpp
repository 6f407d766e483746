/*
 * Closes the main window when the set end time is reached in receive mode rmAtTime, judged afresh
 * at each call of CheckAutoEnd.
 */
#include "AutoEnd.h"

#include "ReceiverContext.h"

namespace {

bool MeansMidnight(int endTime) {
    return endTime == 0 || endTime == 10000 || endTime == 2400 || endTime == 12400;
}

} // namespace

AutoEnd::AutoEnd(ReceiverContext& ctx, Clock clock) : ctx_(ctx), clock_(std::move(clock)) {}

void AutoEnd::CheckAutoEnd() {
    if (ctx_.settings.ReceiveMode != rmAtTime) {
        midnightCountsFrom_.reset();
        return;
    }
    const QDateTime clock = clock_();
    int32_t& endTime = ctx_.settings.EndTime;
    if (MeansMidnight(endTime)) {
        // Midnight is seen as a change of date since the first check, not as a time.
        if (!midnightCountsFrom_)
            midnightCountsFrom_ = clock.date();
        if (clock.date() > *midnightCountsFrom_)
            ctx_.view->CloseMainWindow();
        return;
    }
    midnightCountsFrom_.reset();
    const int now = clock.time().hour() * 100 + clock.time().minute();
    // With 10130, 23:00 stays below the end; at 00:05, 5 < 130 turns it into 130, and 01:30
    // closes.
    if (now < endTime - 10000)
        endTime -= 10000;
    if (now >= endTime)
        ctx_.view->CloseMainWindow();
}
