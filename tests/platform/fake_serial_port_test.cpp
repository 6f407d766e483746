/*
 * Pins down the behaviour of the fake serial port that runs on a VirtualPump. Bytes enter through
 * Deliver or DeliverAfter and can be read at once, but the callbacks OnRxChar and OnLinkLost come
 * only from a later dispatch. Each test therefore alternates port calls with dispatches or waits
 * and compares what the callbacks recorded. Closing, purging or reopening in between decides
 * whether a report that is already due still comes.
 */
#include "platform/EventPump.h"
#include "platform/SerialPort.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::FakeSerialPort;
using platform::SerialPortError;
using platform::VirtualPump;

namespace {

struct FakePortTest : ::testing::Test {
    // Declared before the port, which is constructed with it, so the pump also outlives the port.
    VirtualPump pump;
    FakeSerialPort port{pump};
    std::vector<int> notified; // counts passed to OnRxChar
    int linkLost = 0;

    void SetUp() override {
        port.OnRxChar = [this](int count) { notified.push_back(count); };
        port.OnLinkLost = [this] { ++linkLost; };
    }
    std::string ReadAll() {
        char buffer[64] = {};
        const int n = port.ReadBuf(buffer, sizeof buffer);
        // Built from the returned count, so zero bytes in the data survive. One call reads at most
        // 64 bytes.
        return std::string(buffer, n);
    }
};

TEST_F(FakePortTest, ClosedPortLosesEverything) {
    port.WriteChar('x');
    port.Deliver("abc");
    port.SetDTR(true);
    port.SetRTS(true);
    pump.Dispatch();
    EXPECT_TRUE(port.written().empty());
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(port.ReadBufUsed(), 0);
    EXPECT_EQ(ReadAll(), "");
    EXPECT_FALSE(port.dtr());
    EXPECT_FALSE(port.rts());
}

TEST_F(FakePortTest, ArrivalsAreNotifiedOnceInTheNextDispatchWithEverythingWaiting) {
    port.Open();
    port.Deliver("ab");
    // The explicit length keeps the zero byte, at which a plain C string would end. With "ab" that
    // makes five bytes and one notification.
    port.Deliver(std::string("c\0d", 3));
    EXPECT_TRUE(notified.empty()) << "notified outside a dispatch";
    EXPECT_EQ(port.ReadBufUsed(), 5);

    pump.Dispatch();
    EXPECT_EQ(notified, std::vector<int>{5});

    char two[2];
    EXPECT_EQ(port.ReadBuf(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_EQ(port.ReadBufUsed(), 3);
    EXPECT_EQ(ReadAll(), std::string("c\0d", 3));
    EXPECT_EQ(port.ReadBufUsed(), 0);

    // Bytes left unread are counted again with the next arrival, not notified on their own.
    port.Deliver("xy");
    pump.Dispatch();
    port.Deliver("z");
    pump.Dispatch();
    // Nothing new arrived since the last dispatch, so the three unread bytes are not reported
    // again.
    pump.Dispatch();
    EXPECT_EQ(notified, (std::vector<int>{5, 2, 3}));
    EXPECT_EQ(ReadAll(), "xyz");
}

TEST_F(FakePortTest, ScriptedDeviceAnswersInVirtualTime) {
    port.Open();
    port.OnDeviceReceives = [this](unsigned char byte, int64_t) {
        if (byte == 5) // ENQ
            port.DeliverAfter(300, "\x06");
    };
    pump.Advance(1000);
    port.WriteChar('\x05');
    port.WriteChar('\xff');
    // The answer was scheduled while the first byte was written at 1000, so it is due at 1300 and
    // the wait jumps there instead of to 2000.
    pump.WaitForEvents(1000);
    EXPECT_EQ(pump.Now(), 1300);
    // The answer arrived during that dispatch; its notification is due at once in the next.
    EXPECT_TRUE(notified.empty());
    pump.WaitForEvents(1000);
    EXPECT_EQ(pump.Now(), 1300);
    EXPECT_EQ(notified, std::vector<int>{1});
    EXPECT_EQ(ReadAll(), "\x06");

    ASSERT_EQ(port.written().size(), 2u);
    EXPECT_EQ(port.written()[0].time, 1000);
    // The byte is kept unsigned; as a signed char it would compare as -1.
    EXPECT_EQ(port.written()[1].byte, 0xff);
    EXPECT_EQ(port.WrittenBytes(), "\x05\xff");
}

TEST_F(FakePortTest, DelayedDeliveryToAPortClosedMeanwhileIsDropped) {
    port.Open();
    port.DeliverAfter(100, "late");
    port.Close();
    // The delivery comes due at 100 while the port is closed. Opening the port afterwards must not
    // bring the bytes back.
    pump.WaitForEvents(1000);
    port.Open();
    pump.Dispatch();
    EXPECT_EQ(port.ReadBufUsed(), 0);
    EXPECT_TRUE(notified.empty());
}

TEST_F(FakePortTest, PurgeAndCloseDiscardInput) {
    port.Open();
    port.SetDTR(true);
    port.SetRTS(true);
    port.Deliver("abc");
    port.PurgeRead();
    EXPECT_EQ(port.ReadBufUsed(), 0);
    // The notification for "abc" was already due when the purge emptied the buffer, so it has to
    // be dropped.
    pump.Dispatch();
    EXPECT_TRUE(notified.empty()) << "a notification for purged bytes";

    port.Deliver("def");
    port.Close();
    EXPECT_FALSE(port.dtr());
    EXPECT_FALSE(port.rts());
    port.Open();
    EXPECT_EQ(port.ReadBufUsed(), 0);
    // Close discards input as well but does not count as a purge.
    EXPECT_EQ(port.purgeReads(), 1);
}

TEST_F(FakePortTest, HangUpClosesAtOnceAndReportsInTheNextDispatch) {
    port.Open();
    port.Deliver("abc");
    port.HangUp();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ReadBufUsed(), 0);
    EXPECT_EQ(linkLost, 0);
    pump.Dispatch();
    EXPECT_EQ(linkLost, 1);
    // The three bytes were lost with the link, so their pending notification is dropped too.
    EXPECT_TRUE(notified.empty());

    // Reopened before the report: the loss is history.
    port.Open();
    port.HangUp();
    port.Open();
    pump.Dispatch();
    EXPECT_EQ(linkLost, 1);
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(FakePortTest, FailingOpenThrowsAndLeavesThePortClosed) {
    port.Open();
    port.FailNextOpen();
    EXPECT_THROW(port.Open(), SerialPortError);
    // The failure stays switched on until FailNextOpen(false), despite the name. The first failing
    // call also closes the port that was open.
    EXPECT_THROW(port.Open(), SerialPortError);
    EXPECT_FALSE(port.IsOpen());
    port.FailNextOpen(false);
    port.Open();
    EXPECT_TRUE(port.IsOpen());
    // Failed attempts count: one success, two failures, one success.
    EXPECT_EQ(port.opens(), 4);
}

} // namespace
