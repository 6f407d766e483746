/*
 * Drives the serial link against a simulated port and a virtual clock, so that waits of many
 * seconds run at once and can be checked to the millisecond. A rig joins pump, port, view and
 * context and builds the link on them; tests deliver bytes or set flags at chosen times, call one
 * method of the link and then look at the clock, the bytes written and the shown states. The
 * groups follow the link's work: delays, receiving, the queue, sending under XON/XOFF, a lost
 * port, and the modem. Most waits can also be ended by the flags in the shared state.
 */
#include "FakePortDevice.h"
#include "platform/CodePage.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/AutoEnd.h"
#include "receiver/link/SerialLink.h"
#include "support/FakeMainView.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kXON = 17;
constexpr char kXOFF = 19;

// The order of the members matters: the port is built on the pump, and the link, declared last, is
// destroyed before the context it works on.
struct LinkRig {
    platform::VirtualPump pump;
    platform::FakeSerialPort port{pump};
    FakeMainView view;
    ReceiverContext ctx;
    std::unique_ptr<SerialLink> link;

    LinkRig() {
        // The context has to be complete, and the port open, before the link is built on it.
        ctx.pump = &pump;
        ctx.port = &port;
        ctx.view = &view;
        port.Open();
        link = std::make_unique<SerialLink>(ctx);
    }
    // Uses the queue's length and not its terminating zero.
    std::string Queue() const {
        return std::string(reinterpret_cast<const char*>(link->RxQueue().data()),
                           link->RxQueueLength());
    }
};

TEST(SerialLinkDelay, ZeroDispatchesOnceAndClosingEndsALongWait) {
    LinkRig rig;
    const uint64_t before = rig.pump.DispatchCount();
    // Even a wait of no length lets pending messages run once.
    rig.link->Delay(0);
    EXPECT_EQ(rig.pump.DispatchCount(), before + 1);

    // A full wait ends on the exact millisecond, which the times in the later tests build on.
    rig.link->Delay(500);
    EXPECT_EQ(rig.pump.Now(), 500);

    rig.pump.At(700, [&] { rig.ctx.state.Closing = true; });
    // Begun at 500, the wait would last until 5500; the flag ends it at 700.
    rig.link->Delay(5000);
    EXPECT_EQ(rig.pump.Now(), 700);
}

// A byte due at 1000 ms is still taken, one due at 1001 is not. A call that ends without a byte
// thus takes 1001 ms, a figure that returns in the bounds of the modem tests.
TEST(SerialLinkReceiveChar, WaitsUpToAndIncluding1000Ms) {
    struct Case {
        int arrivesAfterMs;
        bool taken;
    };
    for (const Case c :
         {Case{0, true}, Case{900, true}, Case{1000, true}, Case{1001, false}, Case{1500, false}}) {
        LinkRig rig;
        rig.port.DeliverAfter(c.arrivesAfterMs, "x");
        unsigned char byte = 'u';
        // Starts as the opposite of the expected result, so a call that leaves the flag untouched
        // fails.
        bool received = !c.taken;
        rig.link->ReceiveChar(byte, received);
        EXPECT_EQ(received, c.taken) << c.arrivesAfterMs;
        // Without a byte the caller's variable has to keep its old value.
        EXPECT_EQ(byte, c.taken ? 'x' : 'u') << c.arrivesAfterMs;
        if (!c.taken) {
            EXPECT_LE(rig.pump.Now(), 1001);
        }
    }
}

// Bytes that are there are taken without a dispatch for each; the window's messages are still
// dispatched at least every 10 ms while they keep coming, and whenever the link has to wait.
TEST(SerialLinkReceiveChar, TakesWhatThePortHoldsAndDispatchesAtLeastEvery10Ms) {
    LinkRig rig;
    // Enough for both rounds of 1500 bytes below, so the link never has to wait for one.
    rig.port.Deliver(std::string(3000, 'x'));
    const uint64_t before = rig.pump.DispatchCount();
    unsigned char byte = 0;
    bool received = false;
    for (int i = 0; i < 1500; ++i) {
        rig.link->ReceiveChar(byte, received);
        ASSERT_TRUE(received);
    }
    EXPECT_EQ(rig.pump.DispatchCount(), before) << "no time passed: nothing to dispatch for";

    // Each posted message notes the virtual time at which it is dispatched, which shows how long
    // the window had to wait for it.
    std::vector<int64_t> handled;
    const auto post = [&] { rig.pump.Post([&] { handled.push_back(rig.pump.Now()); }); };
    post();
    for (int i = 0; i < 1500; ++i) {
        rig.pump.Advance(1); // a millisecond of work per byte
        rig.link->ReceiveChar(byte, received);
        ASSERT_TRUE(received);
        if (handled.size() == static_cast<size_t>(rig.pump.Now() / 100))
            post();
    }
    ASSERT_FALSE(handled.empty());
    // The first message is posted at time 0, so the time it notes is its delay.
    EXPECT_LE(handled.front(), 10);
    for (size_t i = 1; i < handled.size(); ++i)
        EXPECT_LE(handled[i] - static_cast<int64_t>(i) * 100, 10) << i;
}

TEST(SerialLinkReceiveChar, ClosingEndsTheWaitAtOnce) {
    LinkRig rig;
    rig.pump.At(300, [&] { rig.ctx.state.Closing = true; });
    unsigned char byte = 0;
    // Set beforehand, so that the call has to clear it.
    bool received = true;
    rig.link->ReceiveChar(byte, received);
    EXPECT_FALSE(received);
    EXPECT_EQ(rig.pump.Now(), 300);
}

TEST(SerialLinkQueue, HoldsAtMost1024BytesAndLeavesTheRestAtThePort) {
    LinkRig rig;
    rig.port.Deliver(std::string(1000, 'a'));
    rig.pump.Dispatch();
    rig.port.Deliver(std::string(1500, 'b'));
    rig.pump.Dispatch();
    // The first dispatch brings 1000 bytes; of the next 1500 there is room for 24. That leaves
    // 1500 - 24 = 1476 at the port.
    EXPECT_EQ(rig.Queue(), std::string(1000, 'a') + std::string(24, 'b'));
    // A zero stands behind the last byte even when the queue is full, so its storage has room for
    // one byte more than it can hold.
    EXPECT_EQ(rig.link->RxQueue()[1024], 0);
    // What does not fit waits at the port for the next read, without a new notification.
    EXPECT_EQ(rig.port.ReadBufUsed(), 1476);

    std::string taken;
    unsigned char byte = 0;
    bool received = true;
    // Queued bytes come first, then those still at the port, so the order of arrival is kept. The
    // loop ends with the first call that times out, and that call accounts for the whole 1001 ms.
    for (rig.link->ReceiveChar(byte, received); received; rig.link->ReceiveChar(byte, received))
        taken += static_cast<char>(byte);
    EXPECT_EQ(taken, std::string(1000, 'a') + std::string(1500, 'b'));
    EXPECT_EQ(rig.pump.Now(), 1001) << "every byte was there at once";

    // Zero bytes are dropped on the way into the queue. The length is given because the string
    // would otherwise end at the first of them.
    rig.port.Deliver(std::string("ab\0cd\0", 6));
    rig.pump.Dispatch();
    EXPECT_EQ(rig.Queue(), "abcd");
}

struct XonXoffRig : LinkRig {
    // Set after the link has been built, so the link has to look at the handshake when it sends
    // and not when it is created.
    XonXoffRig() { ctx.settings.Handshake = hmXonXoff; }
    // Gives -1 when nothing has been written, which can't be mistaken for a byte sent at time 0.
    int64_t SentAt() const { return port.written().empty() ? -1 : port.written().back().time; }
};

TEST(SerialLinkSendChar, XoffAtThePortHoldsTheByteUntilTheNextByte) {
    {
        XonXoffRig rig;
        // Nothing is dispatched before the send, so the XOFF is still at the port when the link
        // looks there.
        rig.port.Deliver(std::string(1, kXOFF));
        rig.port.DeliverAfter(2000, std::string(1, kXON));
        rig.link->SendChar('Q');
        EXPECT_EQ(rig.port.WrittenBytes(), "Q");
        EXPECT_EQ(rig.SentAt(), 2000);
        EXPECT_EQ(rig.Queue(), "");
    }
    {
        XonXoffRig rig;
        rig.port.Deliver(std::string(1, kXOFF));
        // Any byte ends the hold, not just an XON.
        rig.port.DeliverAfter(400, "D");
        rig.link->SendChar('Q');
        EXPECT_EQ(rig.SentAt(), 400);
        EXPECT_EQ(rig.Queue(), "") << "the data byte is consumed";
    }
}

TEST(SerialLinkSendChar, SendsAtOnceWithoutInputWaitingOrWithoutXonXoff) {
    {
        // An XOFF the notification has already brought counts as no input.
        XonXoffRig rig;
        rig.port.Deliver(std::string(1, kXOFF));
        // This dispatch moves the XOFF from the port into the queue. There it counts as received
        // data: it stays in the queue and doesn't hold the send.
        rig.pump.Dispatch();
        rig.link->SendChar('Q');
        EXPECT_EQ(rig.SentAt(), 0);
        EXPECT_EQ(rig.Queue(), std::string(1, kXOFF));
    }
    {
        // The plain rig leaves the handshake at its default, under which a waiting XOFF has no
        // effect.
        LinkRig rig;
        rig.port.Deliver(std::string(1, kXOFF));
        rig.link->SendChar('Q');
        EXPECT_EQ(rig.port.WrittenBytes(), "Q");
        EXPECT_EQ(rig.pump.Now(), 0);
    }
}

TEST(SerialLinkSendChar, StopRequestOrClosingEndsTheXoffWaitWithoutSending) {
    for (bool closing : {false, true}) {
        XonXoffRig rig;
        rig.port.Deliver(std::string(1, kXOFF));
        rig.pump.At(2500, [&] {
            if (closing)
                rig.ctx.state.Closing = true;
            else
                rig.ctx.state.StopRequest = true;
        });
        rig.link->SendChar('Q');
        EXPECT_EQ(rig.port.WrittenBytes(), "") << closing;
        // The flag is set at 2500, so it has to be noticed within 600 ms.
        EXPECT_LE(rig.pump.Now(), 3100) << closing;
    }
}

// A device that said XOFF and then died would hold the receiver for good.
TEST(SerialLinkSendChar, XoffWithoutAnotherByteEndsAfter30SecondsUnsentAndTestsTheEndTime) {
    {
        XonXoffRig rig;
        rig.port.Deliver(std::string(1, kXOFF));
        EXPECT_FALSE(rig.link->SendChar('Q'));
        EXPECT_EQ(rig.port.WrittenBytes(), "");
        EXPECT_GE(rig.pump.Now(), 30000);
        // The limit of 30 seconds may be overrun by one character wait of 1001 ms.
        EXPECT_LE(rig.pump.Now(), 31001);
        // The next byte goes out at once.
        EXPECT_TRUE(rig.link->SendChar('R'));
        EXPECT_EQ(rig.port.WrittenBytes(), "R");
    }
    {
        XonXoffRig rig;
        rig.ctx.settings.ReceiveMode = rmAtTime;
        // Hours and minutes as one number: 22:00.
        rig.ctx.settings.EndTime = 2200;
        QDateTime now(QDate(2024, 5, 1), QTime(21, 59, 50));
        AutoEnd autoEnd(rig.ctx, [&] { return now; });
        rig.view.onClose = [&] { rig.ctx.state.Closing = true; };
        // The rig's own link was built without an AutoEnd, so it is replaced by one that tests the
        // end time.
        rig.link = std::make_unique<SerialLink>(rig.ctx, &autoEnd);
        // The clock of the end time is separate from the pump and moves just here: 12 seconds on
        // from 21:59:50 is 22:00:02, past the end time.
        rig.pump.At(12000, [&] { now = now.addSecs(12); });
        rig.port.Deliver(std::string(1, kXOFF));
        EXPECT_FALSE(rig.link->SendChar('Q'));
        EXPECT_EQ(rig.view.closeRequests, 1);
        // Closing follows within about one character wait of the jump, long before the 30 seconds
        // are over.
        EXPECT_LE(rig.pump.Now(), 13002);
        EXPECT_EQ(rig.port.WrittenBytes(), "");
    }
}

// The view records the text first and then calls back, so the callback finds the new state in
// place and may change the context's flags in the middle of the link's work.
struct WatchedView : FakeMainView {
    std::function<void(const QString&)> onState;
    void SetState(const QString& text) override {
        FakeMainView::SetState(text);
        if (onState)
            onState(text);
    }
};

// The modem's answer and the hang-up's drain wait for a silence: a line that never falls silent
// must not hold them.
TEST(SerialLinkModem, EndlessChatterEndsTheAnswerCollectionAndTheDrainAfter10Seconds) {
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up drain" : "answer collection");
        LinkRig rig;
        WatchedView view;
        rig.ctx.view = &view;
        rig.ctx.settings.Method = lmModem;
        rig.ctx.state.ModemReady = true;
        // With this set no initialisation string goes out, so the collection of an answer begins
        // at time 0.
        rig.ctx.state.ModemInitialised = true;
        rig.ctx.settings.ReceiveMode = rmAtTime;
        rig.ctx.settings.EndTime = 2200;
        int tests = 0;
        AutoEnd autoEnd(rig.ctx, [&] {
            ++tests;
            return QDateTime(QDate(2024, 5, 1), QTime(10, 0));
        });
        rig.link = std::make_unique<SerialLink>(rig.ctx, &autoEnd);
        // The hang-up first sends 4 characters 50 ms apart and then waits 7000 ms: 200 + 7000 =
        // 7200, when the drain begins. The chatter starts there for this case.
        const int64_t from = hangUp ? 7200 : 0;
        // A byte every 100 ms for a minute: the silence being waited for doesn't come within the
        // limit of 10 seconds.
        for (int64_t t = from; t < from + 60000; t += 100)
            rig.pump.At(t, [&] { rig.port.Deliver("x"); });
        int64_t endedAt = -1;
        if (hangUp) {
            rig.link->HangUpModem();
            endedAt = rig.pump.Now();
        } else {
            // The collection is followed by the wait for a call, which Closing ends.
            view.onState = [&](const QString& text) {
                // The first showing of this text marks the end of the collection. Later ones are
                // passed over, because endedAt is then no longer negative.
                if (text == ResStr(65281) && endedAt < 0) {
                    endedAt = rig.pump.Now();
                    rig.ctx.state.Closing = true;
                }
            };
            rig.link->WaitForCall();
        }
        EXPECT_GE(endedAt, from + 10000);
        EXPECT_LE(endedAt, from + 10100);
        // About 100 bytes arrive in 10 seconds, so more than 50 tests can't come from the
        // beginning and end alone.
        EXPECT_GT(tests, 50) << "the end time is tested while the bytes come";
    }
}

// A port that goes away under the receiver: its failure text and one log line; then it is
// opened again every few seconds until that works.
TEST(SerialLinkPort, LostPortIsReportedOnceAndReopenedEveryFewSeconds) {
    LinkRig rig;
    QTemporaryDir dir;
    rig.ctx.settings.LogPath = dir.filePath("quorrin.log").toStdString();
    ASSERT_TRUE(rig.ctx.log.Open(rig.ctx.settings.LogPath));
    rig.port.SetDTR(true);
    rig.pump.At(500, [&] { rig.port.HangUp(); });
    // The loss at 500 falls into this wait, where the link notices it without being asked to send
    // or receive.
    rig.link->Delay(1000);
    EXPECT_TRUE(rig.ctx.state.PortFailed);
    EXPECT_EQ(rig.view.state, ResStr(65296));
    EXPECT_FALSE(rig.port.IsOpen());

    const int opensBefore = rig.port.opens();
    // Stays in force for every attempt until it is switched off below.
    rig.port.FailNextOpen();
    std::vector<int64_t> tries;
    for (int i = 0; i < 100 && rig.pump.Now() < 10000; ++i) {
        const int before = rig.port.opens();
        rig.link->ReopenLostPort();
        // The count also goes up for an open that fails, so a change marks an attempt.
        if (rig.port.opens() != before)
            tries.push_back(rig.pump.Now());
        rig.link->Delay(100);
    }
    // The first attempt comes 3000 ms after the loss and the others 3000 ms apart, however often
    // the method is called in between.
    EXPECT_EQ(tries, (std::vector<int64_t>{3500, 6500, 9500}));
    EXPECT_TRUE(rig.ctx.state.PortFailed);
    EXPECT_EQ(rig.view.state, ResStr(65296));

    rig.port.FailNextOpen(false);
    // The last attempt was at 9500 and the clock stands at 10000; 3000 ms more is past the next
    // one, due at 12500.
    rig.link->Delay(3000);
    rig.link->ReopenLostPort();
    // Three failed attempts and the one that works.
    EXPECT_EQ(rig.port.opens(), opensBefore + 4);
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_TRUE(rig.port.dtr());
    // The test raised just DTR; reopening raises both lines.
    EXPECT_TRUE(rig.port.rts());
    EXPECT_FALSE(rig.ctx.state.PortFailed);
    EXPECT_EQ(rig.view.state, ResStr(65311));
    rig.link->ReopenLostPort();
    EXPECT_EQ(rig.port.opens(), opensBefore + 4) << "an open port is left alone";

    rig.ctx.log.Close();
    QFile log(dir.filePath("quorrin.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1].toStdString(),
              "  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65296)) + "\r");
    // The three parts are the start line, the line about the loss and the empty rest behind the
    // last LF.
    EXPECT_EQ(lines.size(), 3) << "one line for the loss, none for the failed opens";
}

// Adds a simulated modem that answers on the port as its script says. It is declared in the
// derived rig and so goes away before the port it is attached to.
struct ModemRig : LinkRig {
    std::unique_ptr<mde::FakePortDevice> modem;
    int64_t returnedAt = -1;

    explicit ModemRig(mde::ModemScript script) {
        ctx.settings.Method = lmModem;
        script.enabled = true;
        mde::DeviceConfig config;
        config.modem = script;
        modem = std::make_unique<mde::FakePortDevice>(port, pump, config);
        // Switched on first, so that a test can see the wait for a call switching them off.
        view.SetMenuEnabled(MenuItem::Optionen, true);
        view.SetMenuEnabled(MenuItem::Info, true);
    }
    void WaitForCall() {
        link->WaitForCall();
        // Taken before the test does anything else, so it is the exact time at which the link gave
        // control back.
        returnedAt = pump.Now();
    }
    bool Saw(const QString& state) const { return view.stateHistory.contains(state); }
};

TEST(SerialLinkModem, InitialisesThenRingsAndConnects) {
    mde::ModemScript script;
    script.rings = 2;
    script.callAnswer = "CONNECT 9600";
    ModemRig rig(script);
    rig.WaitForCall();

    EXPECT_TRUE(rig.ctx.state.ModemInitialised);
    EXPECT_TRUE(rig.ctx.state.ModemReady);
    EXPECT_EQ(rig.port.WrittenBytes(), "ATX3S0=2\r");
    const auto& written = rig.port.written();
    // Each character follows a pause of 50 ms, the first one too. The 9 characters of the string
    // thus end at 450, the base of the times in these tests.
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].time, 50 * static_cast<int64_t>(i + 1)) << i;

    // The answer's speed isn't shown: "CONNECT 9600" appears as "CONNECT". Each ring is shown
    // again.
    const QStringList expected = {ResStr(65280), ResStr(65281), "RING", "RING", "CONNECT"};
    EXPECT_EQ(rig.view.stateHistory, expected);
    EXPECT_FALSE(rig.view.MenuEnabled(MenuItem::Optionen));
    EXPECT_FALSE(rig.view.MenuEnabled(MenuItem::Info));
    // Init sent at 450, answered at once; rings at +3000 and +6000, CONNECT at +9000.
    const int64_t connectAt = 450 + 9000;
    EXPECT_EQ(rig.returnedAt, connectAt + 500);
    EXPECT_GE(rig.port.purgeReads(), 2);
}

TEST(SerialLinkModem, ErrorAndNoCarrierEndTheWaitAfterShowingFor500Ms) {
    for (const char* answer : {"ERROR", "NO CARRIER"}) {
        mde::ModemScript script;
        script.rings = 1;
        script.callAnswer = answer;
        ModemRig rig(script);
        rig.WaitForCall();
        EXPECT_EQ(rig.view.state, answer);
        // The string ends at 450, the ring comes 3000 later and the answer another 3000 after
        // that. The first 500 ms added below show the text, the second end the wait as after a
        // connection.
        const int64_t answeredAt = 450 + 3000 + 3000;
        EXPECT_EQ(rig.returnedAt, answeredAt + 500 + 500) << answer;
    }
}

TEST(SerialLinkModem, RingWithoutConnectGivesUpAfter30Seconds) {
    mde::ModemScript script;
    script.rings = 1;
    script.callAnswer = "";
    ModemRig rig(script);
    rig.WaitForCall();
    EXPECT_EQ(rig.view.state, "RING");
    const int64_t ringAt = 450 + 3000;
    // The limit runs from the ring. It may be overrun by the last character wait, and the closing
    // pause of 500 ms comes on top.
    EXPECT_GT(rig.returnedAt, ringAt + 30000 + 500);
    EXPECT_LE(rig.returnedAt, ringAt + 30000 + 1000 + 500 + 1);
}

TEST(SerialLinkModem, NoAnswerToTheInitialisationMeansNoModem) {
    mde::ModemScript script;
    script.initAnswer = "";
    ModemRig rig(script);
    rig.WaitForCall();
    EXPECT_FALSE(rig.ctx.state.ModemReady);
    EXPECT_EQ(rig.view.state, "Modem fehlt !");
    // CR at 450 and 500 ms after it; the collection's character wait; one pass of the loop with
    // its character wait; then the purge and 500 ms.
    EXPECT_EQ(rig.returnedAt, 450 + 500 + 1001 + 1001 + 500);

    // Without a ready modem the hang-up does nothing.
    rig.port.ClearWritten();
    // The flag was cleared when the modem gave no answer, and the hang-up goes by that.
    rig.link->HangUpModem();
    EXPECT_EQ(rig.port.WrittenBytes(), "");
}

TEST(SerialLinkModem, LongChatterIsDroppedAndLaterAnswersStillFound) {
    mde::ModemScript script;
    // Without rings or an answer of its own the simulated modem stays silent after the
    // initialisation, so the bytes below are the sole input.
    script.rings = 0;
    script.callAnswer = "";
    ModemRig rig(script);
    // 150 printable characters without a known answer, then a ring.
    rig.port.DeliverAfter(3000, std::string(150, 'x'));
    rig.port.DeliverAfter(3100, "\r\nRING\r\n");
    // Finding this after the long run of characters shows that dropping them doesn't end the
    // search.
    rig.port.DeliverAfter(3200, "\r\nCONNECT 2400\r\n");
    rig.WaitForCall();
    EXPECT_TRUE(rig.Saw("RING"));
    EXPECT_EQ(rig.view.state, "CONNECT");
}

TEST(SerialLinkModem, StopRequestEndsTheWaitForACall) {
    mde::ModemScript script;
    script.rings = 0;
    script.callAnswer = "";
    ModemRig rig(script);
    rig.pump.At(5000, [&] { rig.ctx.state.StopRequest = true; });
    rig.WaitForCall();
    // The request is noticed at the latest when the current character wait runs out.
    EXPECT_LE(rig.returnedAt, 5000 + 1001);
    EXPECT_FALSE(rig.Saw("CONNECT"));
}

TEST(SerialLinkModem, TheWaitForACallEndsAtTheEndTime) {
    mde::ModemScript script;
    script.rings = 0;
    script.callAnswer = "";
    ModemRig rig(script);
    rig.ctx.settings.ReceiveMode = rmAtTime;
    rig.ctx.settings.EndTime = 2200;
    QDateTime now(QDate(2024, 5, 1), QTime(21, 59));
    AutoEnd autoEnd(rig.ctx, [&] { return now; });
    rig.view.onClose = [&] { rig.ctx.state.Closing = true; };
    // The old link is destroyed before the new one is built, so two links never listen at the same
    // port.
    rig.link.reset();
    rig.link = std::make_unique<SerialLink>(rig.ctx, &autoEnd);
    // One minute on from 21:59 reaches the end time exactly, and that is enough to close.
    rig.pump.At(20000, [&] { now = now.addSecs(60); });
    rig.WaitForCall();
    EXPECT_EQ(rig.view.closeRequests, 1);
    EXPECT_LE(rig.returnedAt, 20000 + 1001);
}

TEST(SerialLinkModem, HangUpSendsTheHookStringPacedThenDropsTheLinesAndDrains) {
    mde::ModemScript script;
    script.initAnswer = "";
    ModemRig rig(script);
    // Set by hand, since this test skips the wait for a call and the hang-up needs a ready modem.
    rig.ctx.state.ModemReady = true;
    // Both lines are raised first, so that finding them low afterwards proves that the hang-up
    // dropped them.
    rig.port.SetDTR(true);
    rig.port.SetRTS(true);
    // Falls into the pause of 7000 ms after the string, before the draining starts.
    rig.pump.At(3000, [&] { rig.port.Deliver("noise"); });
    rig.link->HangUpModem();

    EXPECT_EQ(rig.view.state, "Modem wird aufgelegt...");
    EXPECT_EQ(rig.port.WrittenBytes(), "ATH\r");
    const auto& written = rig.port.written();
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].time, 50 * static_cast<int64_t>(i + 1)) << i;
    EXPECT_FALSE(rig.port.dtr());
    EXPECT_FALSE(rig.port.rts());
    // 7000 ms after the CR, then at least one second of draining; the modem's OK and the noise
    // are dropped.
    EXPECT_GE(rig.pump.Now(), 200 + 7000 + 1000);
    EXPECT_EQ(rig.link->RxQueueLength(), 0u);
}

} // namespace
