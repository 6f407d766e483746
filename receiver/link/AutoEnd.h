#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>
#include <optional>

struct ReceiverContext;

// The program end of receive mode "automatisch um:". One instance serves the whole program run:
// it remembers, across settings loads, the day on which an end time of midnight began to count.
class AutoEnd {
public:
    using Clock = std::function<QDateTime()>;
    explicit AutoEnd(ReceiverContext& ctx, Clock clock = &QDateTime::currentDateTime);

    // Closes the main window once the end time is reached. ctx.settings.EndTime is HHMM, plus
    // 10000 while it lies on the next day; this lowers it when the clock has passed midnight.
    // The settings dialog offers the hours 00 to 24, but 0000 (always raised to 10000 at the
    // load) and 2400 are never reached by that arithmetic: both mean "at the next midnight", so
    // the window closes at the first test on a later day than the start of the cycle, or than
    // the first test that saw them after a later load changed the end time to midnight.
    void CheckAutoEnd();

private:
    ReceiverContext& ctx_;
    Clock clock_;
    std::optional<QDate> midnightCountsFrom_;
};
