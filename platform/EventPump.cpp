#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace platform {

QtEventPump::QtEventPump() = default;
QtEventPump::~QtEventPump() = default;

void QtEventPump::Dispatch() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::WaitForEvents(int maxMs) {
    if (maxMs <= 0) {
        Dispatch();
        return;
    }
    // The timer only bounds the sleep; any other event (a serial notifier, a posted call, input)
    // ends it earlier. A precise timer, because callers compare against the tick count and a
    // coarse one may wake a few percent early and make them loop once more for nothing.
    // One timer for every wait: made once, restarted by each (a wait nested in a handler only
    // restarts it, and a stray time-out merely ends a wait early, which its caller tests anyway).
    if (!bound_) {
        bound_ = std::make_unique<QTimer>();
        bound_->setSingleShot(true);
        bound_->setTimerType(Qt::PreciseTimer);
    }
    bound_->start(maxMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int64_t QtEventPump::TickCount() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void VirtualPump::At(int64_t at, Event event) {
    events_.emplace(std::make_pair(at, sequence_++), std::move(event));
}

void VirtualPump::Dispatch() {
    ++dispatches_;
    // Only what was posted before this dispatch began runs in it, so a handler that posts itself
    // again waits for the next dispatch instead of holding this one forever. Handlers may
    // dispatch again themselves (nested waits), so the queue is searched afresh for every event.
    const uint64_t postedBefore = sequence_;
    for (;;) {
        auto due = events_.end();
        for (auto it = events_.begin(); it != events_.end() && it->first.first <= now_; ++it) {
            if (it->first.second < postedBefore) {
                due = it;
                break;
            }
        }
        if (due == events_.end())
            break;
        Event event = std::move(due->second);
        events_.erase(due);
        if (event)
            event();
    }
    // A copy, so the hook may replace itself while it runs.
    if (Event hook = onDispatch_)
        hook();
}

void VirtualPump::WaitForEvents(int maxMs) {
    if (maxMs > 0 && (events_.empty() || events_.begin()->first.first > now_)) {
        int64_t until = now_ + maxMs;
        if (!events_.empty() && events_.begin()->first.first < until)
            until = events_.begin()->first.first;
        now_ = until;
    }
    Dispatch();
}

} // namespace platform
