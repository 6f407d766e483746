/*
 * Tests the serial port over a pseudo-terminal pair, with the test playing the device on the
 * master side and the port opening the slave by its path. Received bytes come through the OnRxChar
 * callback while the event pump runs and are collected in one string; sent bytes are read straight
 * from the master. The cases look at unchanged passage, counting and purging, waits that must
 * sleep, a hang-up and failed opening. COM names are turned into device paths through an INI file
 * that the tests write into a temporary program directory.
 */
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "support/PumpWaits.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

using platform::ComDevicePath;
using platform::MakeQtSerialPort;
using platform::QtEventPump;
using platform::SerialParity;
using platform::SerialPort;
using platform::SerialPortError;

namespace {

// An upper limit that a passing test does not use up; only a failing one waits this long.
constexpr int kDeadlineMs = 20000;

// The set includes NUL, carriage return and the flow control bytes 0x11 and 0x13, which a terminal
// not set to raw would translate or swallow.
std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// A pseudo-terminal pair: the port opens the slave's path, the test plays the device on the
// master.
struct PtyPortTest : ::testing::Test {
    QTemporaryDir programDir;
    QtEventPump pump;
    // A value of -1 means not open. TearDown closes only what is not negative, so a test that
    // closes an end itself must set it back.
    int master = -1;
    int slave = -1;
    std::string slavePath;
    std::unique_ptr<SerialPort> port;
    std::string received; // what the notifications brought
    int linkLost = 0;

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        char name[256] = {};
        termios raw{};
        // Raw mode turns off echo, line editing and translation, so the pair itself does not alter
        // the bytes.
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0) << strerror(errno);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        slavePath = name;
        port = MakeQtSerialPort(programDir.path().toStdString());
        // The buffer is made as large as the announced count and then cut to what ReadBuf
        // delivered, so a smaller delivery adds no stray zeros.
        port->OnRxChar = [this](int count) {
            std::string buffer(count, '\0');
            buffer.resize(port->ReadBuf(buffer.data(), count));
            received += buffer;
        };
        port->OnLinkLost = [this] { ++linkLost; };
    }
    void TearDown() override {
        // The port goes first: closing the master under an open port would be a hang-up to it.
        port.reset();
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }

    void OpenOnSlave(SerialParity parity = SerialParity::None) {
        port->SetDeviceName(slavePath);
        port->SetBaudrate(9600);
        port->SetParity(parity);
        port->SetDatabits(8);
        port->SetStopbits(1);
        port->Open();
    }
    // The condition is checked before the first wait, so one already met costs no time. Waits of
    // at most 100 ms let the deadline be noticed on a silent line too.
    bool PumpUntil(const std::function<bool()>& done) {
        const int64_t start = pump.TickCount();
        while (!done()) {
            if (pump.TickCount() - start > kDeadlineMs)
                return false;
            pump.WaitForEvents(100);
        }
        return true;
    }
    void DeviceSends(const std::string& bytes) {
        // The master does not block, so a full queue would show as a short count here and not as a
        // hang.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the port sent, dispatching between tries only where asked to.
    std::string DeviceReads(size_t count, bool dispatch) {
        std::string got;
        const int64_t start = pump.TickCount();
        // Gives back whatever came before the deadline, which may be less than count. It may also
        // be more, as a read takes up to 512 bytes, so surplus output shows in the caller's
        // comparison.
        while (got.size() < count && pump.TickCount() - start < kDeadlineMs) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) {
                char buffer[512];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, n);
            }
            if (dispatch)
                pump.Dispatch();
        }
        return got;
    }
    // How often a silent wait of `ms` comes back; a pump kept awake by the port would spin.
    int PassesOfSilentWait(int ms) { return testpumps::PassesOfWait(pump, ms); }
    // The slave's input queue is shared with the port's descriptor; poll() reads nothing.
    bool InputArrivedAtPort() {
        pollfd p{slave, POLLIN, 0};
        return poll(&p, 1, kDeadlineMs) == 1;
    }
};

TEST_F(PtyPortTest, EveryByteValuePassesBothWaysUnchanged) {
    for (SerialParity parity : {SerialParity::None, SerialParity::Space}) {
        SCOPED_TRACE(parity == SerialParity::None ? "no parity" : "space parity");
        // Both rounds share one fixture, and bytes of the first would spoil the comparison in the
        // second.
        received.clear();
        OpenOnSlave(parity);
        ASSERT_TRUE(port->IsOpen());
        // A pseudo-terminal has no modem lines; that is no failure of the port.
        port->SetDTR(true);
        port->SetRTS(true);

        const std::string all = AllByteValues();
        DeviceSends(all);
        // Waiting for at least the full number ends the wait on surplus bytes as well, and the
        // comparison then shows them.
        EXPECT_TRUE(PumpUntil([&] { return received.size() >= all.size(); }));
        EXPECT_EQ(received, all);

        // Written bytes leave without the caller ever returning to an event loop.
        for (char byte : all)
            port->WriteChar(byte);
        EXPECT_EQ(DeviceReads(all.size(), false), all);

        EXPECT_TRUE(port->IsOpen());
        EXPECT_EQ(linkLost, 0);
        port->Close();
    }
}

TEST_F(PtyPortTest, BytesWaitingCountBeforeAnyNotificationTookThem) {
    OpenOnSlave();
    // The escape ends before the x, which is no hex digit, so three bytes are sent. The first is
    // XOFF and must be counted and delivered as data.
    DeviceSends("\x13xy");
    ASSERT_TRUE(InputArrivedAtPort());
    // The pump has not run since the bytes came, so the count has to include what still waits in
    // the device's queue.
    EXPECT_EQ(port->ReadBufUsed(), 3);
    EXPECT_TRUE(PumpUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, "\x13xy");
    EXPECT_EQ(port->ReadBufUsed(), 0);

    DeviceSends("abc");
    ASSERT_TRUE(InputArrivedAtPort());
    // These bytes were not announced by any notification either; the purge must reach them where
    // they are.
    port->PurgeRead();
    EXPECT_EQ(port->ReadBufUsed(), 0);
    port->Close();
    EXPECT_EQ(port->ReadBufUsed(), 0);
    char byte;
    EXPECT_EQ(port->ReadBuf(&byte, 1), 0);
}

TEST_F(PtyPortTest, WaitOfThePumpSleepsOnASilentLineAndWakesWhenBytesArrive) {
    OpenOnSlave();
    port->SetDTR(true);
    // Handles events left over from opening, so they do not count as wake-ups in the silent wait.
    pump.Dispatch();
    // A few stray returns within 300 ms are tolerated; a pump kept awake by the port would come
    // back far more often.
    EXPECT_LE(PassesOfSilentWait(300), 5);

    std::thread device([this] {
        // The pause lets the main thread enter its wait first, so that the byte has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        DeviceSends("x");
    });
    const int64_t start = pump.TickCount();
    // Each wait may last the full 20000 ms, so only arriving bytes can end it early. An elapsed
    // time under half of that tells a wake-up from a time-out.
    while (received.empty() && pump.TickCount() - start < kDeadlineMs)
        pump.WaitForEvents(kDeadlineMs);
    const int64_t elapsed = pump.TickCount() - start;
    device.join();
    EXPECT_EQ(received, "x");
    EXPECT_LT(elapsed, kDeadlineMs / 2) << "the wait ran into its time-out instead of waking";
}

// The XON that ends the Xon/Xoff start is followed by the poll's purge: what was drained has
// left the port, and a purge takes back nothing that was sent.
TEST_F(PtyPortTest, DrainedBytesSurviveTheWritePurge) {
    OpenOnSlave();
    // Whether a purge catches a byte still on its way depends on timing, hence the fifty tries.
    for (int i = 0; i < 50; ++i) {
        port->WriteChar('\x11');
        port->Drain();
        port->PurgeWrite();
        port->PurgeRead();
        ASSERT_EQ(DeviceReads(1, false), "\x11") << "try " << i;
    }
}

TEST_F(PtyPortTest, HangUpClosesThePortAndReportsTheLinkLost) {
    OpenOnSlave();
    close(master);
    // Keeps TearDown from closing the same number again, which might belong to another descriptor
    // by then.
    master = -1;
    EXPECT_TRUE(PumpUntil([&] { return linkLost > 0; }));
    EXPECT_EQ(linkLost, 1);
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->ReadBufUsed(), 0);
    port->WriteChar('x'); // lost, harmlessly
    // A terminal that was hung up keeps reporting itself ready, so a port still watching it would
    // make the pump spin. The count checked afterwards shows that the loss is not reported again
    // either.
    EXPECT_LE(PassesOfSilentWait(300), 5);
    EXPECT_EQ(linkLost, 1);
}

TEST_F(PtyPortTest, OpeningAMissingDeviceThrows) {
    const std::string missing = programDir.path().toStdString() + "/no-such-tty";
    port->SetDeviceName(missing);
    // The failed opening must leave the port closed but usable: a write is dropped and nothing is
    // waiting.
    EXPECT_THROW(port->Open(), SerialPortError);
    EXPECT_FALSE(port->IsOpen());
    port->WriteChar('x');
    EXPECT_EQ(port->ReadBufUsed(), 0);
}

TEST_F(PtyPortTest, ComNameOpensTheDeviceNamedInThePlatformSection) {
    // The port was already made in SetUp, so the mapping must be looked up later than that. The
    // unnamed stream is closed at the end of this statement, which puts the text on disk before
    // Open.
    std::ofstream(programDir.filePath("QUORRIN.INI").toStdString())
        << "[Platform]\r\nCOM2=" << slavePath << "\r\n";
    port->SetDeviceName("com2");
    port->Open();
    DeviceSends("ok");
    EXPECT_TRUE(PumpUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received, "ok");
}

TEST(ComDevicePath, MapsComNamesThroughThePlatformSection) {
    QTemporaryDir withSection;
    QTemporaryDir withoutSection;
    // COM1 stands in a foreign section and must not count. Section and key names match in any
    // case, and blanks around the equals sign are dropped.
    std::ofstream(withSection.filePath("QUORRIN.INI").toStdString())
        << "[Quorrin]\r\nCOM1=/dev/wrong\r\n"
        << "[platform]\r\ncom3 = /dev/ttyUSB0\r\nCOM10=/dev/ttyACM1\r\nCOM4=\r\n";
    std::ofstream(withoutSection.filePath("QUORRIN.INI").toStdString())
        << "[Quorrin]\r\nactiveINI=other.ini\r\n";

    struct Case {
        const char* name;
        const char* withSection;
        const char* withoutSection;
    };
    // Without a mapping COMn becomes /dev/ttyS(n-1) for 1 to 10, so COM10 gives ttyS9. Names
    // outside that range, with a leading zero or with a trailing blank come back unchanged.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0", "/dev/ttyS0"},
        {"COM3", "/dev/ttyUSB0", "/dev/ttyS2"},
        {"cOm3", "/dev/ttyUSB0", "/dev/ttyS2"},
        {"COM4", "/dev/ttyS3", "/dev/ttyS3"}, // an empty value is no mapping
        {"COM10", "/dev/ttyACM1", "/dev/ttyS9"},
        {"COM11", "COM11", "COM11"},
        {"COM0", "COM0", "COM0"},
        {"COM03", "COM03", "COM03"},
        {"COM", "COM", "COM"},
        {"COM1 ", "COM1 ", "COM1 "},
        {"/dev/ttyUSB3", "/dev/ttyUSB3", "/dev/ttyUSB3"},
        {"ActiveSync", "ActiveSync", "ActiveSync"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComDevicePath(c.name, withSection.path().toStdString()), c.withSection) << c.name;
        EXPECT_EQ(ComDevicePath(c.name, withoutSection.path().toStdString()), c.withoutSection)
            << c.name;
    }
    QTemporaryDir noFile;
    // A missing file counts like one without the section: COM2 falls back to ttyS1.
    EXPECT_EQ(ComDevicePath("COM2", noFile.path().toStdString()), "/dev/ttyS1");
}

} // namespace
