#include "receiver/link/AutoEnd.h"

#include "receiver/common/ReceiverContext.h"

namespace {

bool MeansMidnight(int endTime) {
    return endTime == 0 || endTime == 10000 || endTime == 2400 || endTime == 12400;
}

} // namespace

AutoEnd::AutoEnd(ReceiverContext& ctx, Clock clock) : ctx_(ctx), clock_(std::move(clock)) {
    // The cycle starts right after the settings load at start-up: a midnight end time counts
    // from today even when the first test comes later (in bridge mode only after a reception).
    if (ctx_.settings.ReceiveMode == rmAtTime && MeansMidnight(ctx_.settings.EndTime)) {
        const QDate today = clock_().date();
        if (today.isValid())
            midnightCountsFrom_ = today;
    }
}

void AutoEnd::CheckAutoEnd() {
    if (ctx_.settings.ReceiveMode != rmAtTime) {
        midnightCountsFrom_.reset();
        return;
    }
    const QDateTime clock = clock_();
    int32_t& endTime = ctx_.settings.EndTime;
    if (MeansMidnight(endTime)) {
        if (!midnightCountsFrom_)
            midnightCountsFrom_ = clock.date();
        if (clock.date() > *midnightCountsFrom_)
            ctx_.view->CloseMainWindow();
        return;
    }
    midnightCountsFrom_.reset();
    const int now = clock.time().hour() * 100 + clock.time().minute();
    if (now < endTime - 10000)
        endTime -= 10000;
    if (now >= endTime)
        ctx_.view->CloseMainWindow();
}
