/*
 * Checks when the automatic end asks the main view to close, using a clock the test sets by hand.
 * AutoEnd reads mode and end time from the context and the time from the callback, so each test
 * moves `now`, calls CheckAutoEnd and looks at the view's count of close requests or at the stored
 * end time. An end time of 10000 or more means the day after loading: 12200 is 22:00 on the next
 * day.
 */
#include "receiver/common/ReceiverContext.h"
#include "receiver/link/AutoEnd.h"
#include "support/FakeMainView.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct ClockTest {
    int day; // 0: the day of loading
    // Hours times 100 plus minutes, so 5 is 00:05 and 2159 is 21:59.
    int hhmm;
    bool closes;
};

struct Case {
    const char* name;
    TReceiveMode mode;
    int endTime; // as the settings load left it
    std::vector<ClockTest> tests;
};

TEST(CheckAutoEnd, ClosesAtTheEndTimeOnTheRightDay) {
    const std::vector<Case> cases = {
        {"2200 loaded at 10:00",
         rmAtTime,
         2200,
         {{0, 1000, false}, {0, 2159, false}, {0, 2200, true}}},
        {"2200 loaded at 23:00",
         rmAtTime,
         12200,
         {{0, 2300, false}, {0, 2359, false}, {1, 0, false}, {1, 2159, false}, {1, 2200, true}}},
        {"first test after 22:00", rmAtTime, 2200, {{0, 1000, false}, {0, 2230, true}}},
        {"0000", rmAtTime, 10000, {{0, 1000, false}, {0, 2359, false}, {1, 0, true}}},
        {"0000 loaded at midnight",
         rmAtTime,
         10000,
         {{0, 0, false}, {0, 2359, false}, {1, 5, true}}},
        {"2400", rmAtTime, 2400, {{0, 1000, false}, {0, 2359, false}, {1, 0, true}}},
        {"manual mode", rmManual, 2200, {{0, 2300, false}, {1, 2300, false}}},
        {"after reception", rmAfterReception, 2200, {{0, 2300, false}}},
    };
    for (const Case& c : cases) {
        FakeMainView view;
        ReceiverContext ctx;
        ctx.view = &view;
        ctx.settings.ReceiveMode = c.mode;
        ctx.settings.EndTime = c.endTime;
        const QDate loadDay(2024, 3, 30);
        // This is a null time until the loop sets it, so the first ClockTest supplies the first
        // real time AutoEnd can see.
        QDateTime now;
        AutoEnd autoEnd(ctx, [&] { return now; });
        for (const ClockTest& t : c.tests) {
            now = QDateTime(loadDay.addDays(t.day), QTime(t.hhmm / 100, t.hhmm % 100));
            // The view keeps counting across the steps of a case, so each step compares with the
            // count just before it.
            const int before = view.closeRequests;
            autoEnd.CheckAutoEnd();
            EXPECT_EQ(view.closeRequests > before, t.closes)
                << c.name << " at day " << t.day << " " << t.hhmm;
        }
    }
}

TEST(CheckAutoEnd, LowersANextDayEndTimeOnlyAfterMidnight) {
    FakeMainView view;
    ReceiverContext ctx;
    ctx.view = &view;
    ctx.settings.ReceiveMode = rmAtTime;
    ctx.settings.EndTime = 12200;
    QDateTime now(QDate(2024, 1, 1), QTime(23, 30));
    AutoEnd autoEnd(ctx, [&] { return now; });
    autoEnd.CheckAutoEnd();
    EXPECT_EQ(ctx.settings.EndTime, 12200);
    // One minute past midnight the next day has come, and 12200 - 10000 = 2200 now means today.
    now = QDateTime(QDate(2024, 1, 2), QTime(0, 1));
    autoEnd.CheckAutoEnd();
    EXPECT_EQ(ctx.settings.EndTime, 2200);
}

TEST(CheckAutoEnd, MidnightCountsFromTheStartEvenWhenTheFirstTestComesNextDay) {
    // In bridge mode the first test may be the closing steps of a reception on a later day.
    for (int endTime : {10000, 2400}) {
        FakeMainView view;
        ReceiverContext ctx;
        ctx.view = &view;
        ctx.settings.ReceiveMode = rmAtTime;
        ctx.settings.EndTime = endTime;
        // The clock must be set before AutoEnd is built, because the day of the start decides
        // here. The first check, at 09:00 the next day, then finds midnight already passed.
        QDateTime now(QDate(2024, 3, 30), QTime(10, 0));
        AutoEnd autoEnd(ctx, [&] { return now; });
        now = QDateTime(QDate(2024, 3, 31), QTime(9, 0));
        autoEnd.CheckAutoEnd();
        EXPECT_EQ(view.closeRequests, 1) << endTime;
    }
}

} // namespace
