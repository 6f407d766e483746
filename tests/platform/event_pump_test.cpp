/*
 * Checks two event pumps, one on a simulated clock and one on real time. The VirtualPump tests
 * schedule closures that append letters or count, move the clock with Advance or a wait, and
 * compare the exact order and time. The QtEventPump tests cannot be exact: they bound the number
 * of passes and the elapsed milliseconds, with wide margins for a busy machine.
 */
#include "platform/EventPump.h"
#include "support/PumpWaits.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using platform::QtEventPump;
using platform::VirtualPump;
using testpumps::PassesOfWait;

namespace {

TEST(VirtualPump, RunsDueEventsByTimeThenPostingOrder) {
    VirtualPump pump;
    std::string order;
    pump.At(20, [&] { order += 'c'; });
    pump.At(10, [&] { order += 'a'; });
    pump.At(10, [&] { order += 'b'; });
    pump.At(30, [&] { order += 'd'; });

    // Nothing is due at time 0, yet this call counts: the final 3 is exactly the explicit Dispatch
    // calls, so Advance does not dispatch by itself.
    pump.Dispatch();
    EXPECT_EQ(order, "");
    pump.Advance(20);
    pump.Dispatch();
    EXPECT_EQ(order, "abc");
    EXPECT_TRUE(pump.HasPending());
    pump.Advance(10);
    pump.Dispatch();
    EXPECT_EQ(order, "abcd");
    EXPECT_FALSE(pump.HasPending());
    EXPECT_EQ(pump.DispatchCount(), 3u);
}

TEST(VirtualPump, EventPostedDuringDispatchWaitsForTheNextOne) {
    VirtualPump pump;
    int runs = 0;
    // The closure posts itself again, so a dispatch that also ran events posted during it would
    // never end. The first dispatch gives 1 + 100 = 101, the second only one more.
    std::function<void()> again = [&] {
        ++runs;
        pump.Post(again);
    };
    pump.Post(again);
    // A late event scheduled in the past still runs, and before the re-posted one.
    pump.Advance(5);
    pump.At(1, [&] { runs += 100; });

    pump.Dispatch();
    EXPECT_EQ(runs, 101);
    pump.Dispatch();
    EXPECT_EQ(runs, 102);
    EXPECT_TRUE(pump.HasPending());
}

TEST(VirtualPump, WaitJumpsToTheNextEventOrItsTimeOut) {
    struct Case {
        const char* name;
        int64_t eventAt; // -1: none
        int maxMs;
        int64_t expectedNow;
        bool expectedRun;
    };
    const Case cases[] = {
        {"no event: the whole time-out", -1, 30000, 30000, false},
        {"event before the time-out", 400, 1000, 400, true},
        {"event exactly at the time-out", 1000, 1000, 1000, true},
        {"event after the time-out", 1001, 1000, 1000, false},
        {"event due now: no jump", 0, 1000, 0, true},
        {"zero wait: no jump", 5, 0, 0, false},
        {"negative wait: no jump", 5, -3, 0, false},
    };
    for (const Case& c : cases) {
        VirtualPump pump;
        bool ran = false;
        if (c.eventAt >= 0)
            pump.At(c.eventAt, [&] { ran = true; });
        // One wait makes one dispatch in every row, even with a zero or negative time-out. With an
        // event at 1001 and a time-out of 1000 the clock stops at 1000 and the event stays
        // pending.
        pump.WaitForEvents(c.maxMs);
        EXPECT_EQ(pump.Now(), c.expectedNow) << c.name;
        EXPECT_EQ(ran, c.expectedRun) << c.name;
        EXPECT_EQ(pump.DispatchCount(), 1u) << c.name;
    }
}

TEST(VirtualPump, DispatchHookRunsAfterTheDueEventsEveryTime) {
    VirtualPump pump;
    std::string trace;
    pump.Post([&] { trace += 'e'; });
    pump.SetOnDispatch([&] {
        trace += 'h';
        if (trace.size() == 2) // a hook may replace itself while it runs
            pump.SetOnDispatch([&] { trace += 'H'; });
    });
    pump.Dispatch();
    // No event is due here, so the added 'H' shows that the hook does not depend on one. The
    // replacement starts with this dispatch; had it also run in the first, the trace would hold
    // two.
    pump.Dispatch();
    EXPECT_EQ(trace, "ehH");
}

TEST(VirtualPump, NestedWaitInsideAnEventRunsEachEventOnce) {
    // A handler that waits (as a modal dialog inside a receive wait does) dispatches from within
    // the outer dispatch.
    VirtualPump pump;
    std::string trace;
    pump.Post([&] {
        trace += 'a';
        // The clock jumps from 0 to 50 and the inner dispatch runs both events due then, so "bc"
        // lands between 'a' and 'A'. The outer dispatch must not run them again afterwards.
        pump.WaitForEvents(100);
        trace += 'A';
    });
    pump.At(50, [&] { trace += 'b'; });
    pump.At(50, [&] { trace += 'c'; });
    pump.At(500, [&] { trace += 'd'; });

    pump.Dispatch();
    EXPECT_EQ(trace, "abcA");
    EXPECT_EQ(pump.Now(), 50);
    pump.WaitForEvents(1000);
    EXPECT_EQ(trace, "abcAd");
    EXPECT_EQ(pump.Now(), 500);
    EXPECT_FALSE(pump.HasPending());
}

TEST(QtEventPump, SilentWaitSleepsInsteadOfSpinning) {
    QtEventPump pump;
    // Delivers what is already queued, so that it does not wake the wait being measured.
    pump.Dispatch();
    const int64_t start = pump.TickCount();
    const int passes = PassesOfWait(pump, 300);
    EXPECT_GE(pump.TickCount() - start, 300);
    // A pump that returned without sleeping would pass here thousands of times.
    EXPECT_LE(passes, 5);
}

TEST(QtEventPump, SilentWaitInsideAHandlerWithADeferredDeleteDoesNotSpin) {
    // The receive cycle runs inside an event handler for the whole program run; a deleteLater()
    // issued there cannot be delivered until it returns, and must not keep the wait awake.
    QtEventPump pump;
    int passes = -1;
    QTimer::singleShot(0, qApp, [&] {
        (new QObject)->deleteLater();
        passes = PassesOfWait(pump, 300);
    });
    // These waits deliver the timer, so the measured wait runs nested inside one of them. The -1
    // marks that the handler has not finished.
    while (passes < 0)
        pump.WaitForEvents(1000);
    EXPECT_LE(passes, 5);
}

TEST(QtEventPump, WaitWakesWhenAnEventArrives) {
    QtEventPump pump;
    pump.Dispatch();
    // Atomic because both threads use it; delivered is set by a queued call that runs in qApp's
    // thread, so a plain bool is enough.
    std::atomic<bool> waiting{false};
    bool delivered = false;
    std::thread other([&] {
        while (!waiting)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(
            qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    const int64_t start = pump.TickCount();
    waiting = true;
    // Another event may end a wait early, hence the loop. The 20 second limit turns a lost event
    // into a failure instead of a hang.
    while (!delivered && pump.TickCount() - start < 20000)
        pump.WaitForEvents(20000);
    const int64_t elapsed = pump.TickCount() - start;
    other.join();
    EXPECT_TRUE(delivered);
    EXPECT_LT(elapsed, 10000) << "the wait ran into its time-out instead of waking";
}

} // namespace
