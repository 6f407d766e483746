#include "FakePortDevice.h"
#include "MdeDevice.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/link/BlockProtocol.h"
#include "receiver/link/SerialLink.h"
#include "support/FakeMainView.h"
#include "support/Files.h"

#include "support/Processes.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>

namespace {

// The hexadecimal bytes of one direction of a trace, in order, each after a blank.
std::string TracedBytes(const std::string& trace, const std::string& direction) {
    std::istringstream lines(trace);
    std::string line;
    std::string bytes;
    // The blanks around the tag keep it from matching inside a longer word. Chunks join evenly
    // because each gets one blank in front: "16 16" and "16 05" give " 16 16 16 05".
    const std::string tag = " " + direction + " ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(tag);
        if (at != std::string::npos)
            bytes += " " + line.substr(at + tag.size());
    }
    return bytes;
}

const auto ReadAll = testfiles::Get;

const QString kSim = QStringLiteral(QUORRIN_BIN_DIR "/mde-sim");
const std::string kData = QUORRIN_TEST_DATA "/mde/inventory.txt";

TEST(MdeSimCommand, ServesOneFileOnAPseudoTerminalAndTracesBothDirections) {
    QTemporaryDir dir;
    const std::string link = dir.filePath("ttyMDE").toStdString();
    const std::string trace = dir.filePath("trace.txt").toStdString();
    QProcess sim;
    sim.start(kSim,
              {"--link", QString::fromStdString(link), "--file", QString::fromStdString(kData),
               "--trace", QString::fromStdString(trace), "--ident-z", "AD", "--time-limit", "60"});
    ASSERT_TRUE(sim.waitForStarted(20000));
    // The link's appearance is the sign that the terminal exists; the port cannot be opened by
    // that name before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(link); }, 20000));

    platform::QtEventPump pump;
    FakeMainView view;
    std::unique_ptr<platform::SerialPort> port =
        platform::MakeQtSerialPort(dir.path().toStdString());
    port->SetDeviceName(link);
    port->SetBaudrate(38400);
    port->Open();
    ReceiverContext ctx;
    ctx.pump = &pump;
    ctx.port = port.get();
    ctx.view = &view;
    SerialLink serial(ctx);
    BlockProtocol protocol(ctx, serial);

    // The receive cycle's poll, identification block and file, on real time.
    for (unsigned char b : {ctl::SYN, ctl::SYN, ctl::SYN, ctl::ENQ})
        serial.SendChar(b);
    bool received = false;
    protocol.ReceiveBlock(received);
    ASSERT_TRUE(received);
    ASSERT_TRUE(IsIdentificationBlock(protocol.BlockText, protocol.HeaderLength));
    ctx.state.InTransfer = true;
    // ReceiveBlock has already written an ACK of its own; after the identification block the
    // device waits for a second one before it sends block 1.
    serial.SendChar(ctl::ACK);
    protocol.ReceiveBlock(received);
    ASSERT_TRUE(received);
    const std::string temp = dir.filePath("quorrin.$$$").toStdString();
    {
        platform::TextWriter file(temp, platform::TextWriter::Mode::Create);
        protocol.ReceiveFile(received, file);
        file.Close();
    }
    EXPECT_TRUE(received);
    EXPECT_EQ(ReadAll(temp), ReadAll(kData));

    // The program ends by itself after its one file, and waiting for that means the trace read
    // below is complete.
    ASSERT_TRUE(testprocesses::Finished(sim, 20000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    port->Close();
    // A direction's bytes may be traced in several chunks, as the terminal passed them on.
    const std::string traced = ReadAll(trace);
    const std::string toDevice = TracedBytes(traced, "R>D");
    EXPECT_EQ(toDevice.rfind(" 16 16 16 05", 0), 0u) << traced;
    EXPECT_NE(TracedBytes(traced, "D>R").find(" 04"), std::string::npos) << traced;
    // Hexadecimal 10 12 is DLE DC2, the receiver's last word, which turns an acknowledged EOT into
    // a complete transfer.
    EXPECT_EQ(toDevice.substr(toDevice.size() - 6), " 10 12") << traced;
    EXPECT_FALSE(std::filesystem::exists(link)) << "the link goes with the terminal";
}

TEST(MdeSimCommand, HelpAndUsageErrors) {
    QProcess help;
    help.start(kSim, {"--help"});
    ASSERT_TRUE(testprocesses::Finished(help, 20000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("Usage: mde-sim"));

    // Three kinds of bad call: no --link, an option without its value, and 0 for --corrupt.
    for (const QStringList& args : {QStringList{"--file", "x"}, QStringList{"--link"},
                                    QStringList{"--link", "l", "--file", "f", "--corrupt", "0"}}) {
        QProcess bad;
        bad.start(kSim, args);
        ASSERT_TRUE(testprocesses::Finished(bad, 20000));
        EXPECT_EQ(bad.exitCode(), 3) << args.join(' ').toStdString();
    }
}

TEST(MdeSimCommand, NeverReplacesAFileThatIsNoLink) {
    QTemporaryDir dir;
    const QString path = dir.filePath("taken");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QProcess sim;
    sim.start(kSim, {"--link", path, "--file", QString::fromStdString(kData)});
    ASSERT_TRUE(testprocesses::Finished(sim, 20000));
    EXPECT_EQ(sim.exitCode(), 3);
    EXPECT_EQ(ReadAll(path.toStdString()), "keep");
}

TEST(MdeDeviceFlowControl, XonWhileIdleAndXoffHoldingTheReceiversAnswer) {
    platform::VirtualPump pump;
    platform::FakeSerialPort port(pump);
    port.Open();
    mde::DeviceConfig config;
    config.lines = {"AD1", "AR2"};
    config.xonIntervalMs = 500;
    // For block 1: XOFF 50 ms after the block, XON 2000 ms after that. No identification block is
    // asked for, so block 1 is the direct answer to the poll.
    config.faults.xoff = {1, 50, 2000};
    mde::FakePortDevice device(port, pump, config);

    // Nobody reads yet: the XONs of 1600 ms wait at the port.
    while (pump.Now() < 1600)
        pump.WaitForEvents(1600 - static_cast<int>(pump.Now()));
    // XONs fall at 500, 1000 and 1500 ms; the next would come at 2000. They are purged below, or
    // they would stand ahead of the block in the port's buffer.
    EXPECT_EQ(port.ReadBufUsed(), 3);
    port.PurgeRead();

    FakeMainView view;
    ReceiverContext ctx;
    ctx.pump = &pump;
    ctx.port = &port;
    ctx.view = &view;
    ctx.settings.Handshake = hmXonXoff;
    ctx.settings.TestPause = 50; // the XOFF reaches the port just before the ACK goes out
    SerialLink serial(ctx);
    BlockProtocol protocol(ctx, serial);
    for (unsigned char b : {ctl::SYN, ctl::SYN, ctl::SYN, ctl::ENQ})
        serial.SendChar(b);
    const int64_t polled = pump.Now();
    bool received = false;
    protocol.ReceiveBlock(received);
    ASSERT_TRUE(received);
    EXPECT_EQ(port.written().back().byte, ctl::ACK);
    // The ACK may leave only after the XON, which comes at least 50 + 2000 ms after the poll; a
    // receiver that ignored the XOFF would write it about 2000 ms sooner.
    EXPECT_GE(port.written().back().time, polled + 50 + 2000);
    EXPECT_EQ(serial.RxQueueLength(), 0u);
}

// A host that keeps what the device sends and runs its timers at once (no answer delay).
class RecordingHost : public mde::DeviceHost {
public:
    void Write(const std::string& bytes) override { sent += bytes; }
    // Running the action at once means that the device's answer is there when Receive returns. A
    // repeating timer would recurse without end here, so this host suits only devices whose XON
    // timer is not started.
    void After(int, std::function<void()> action) override { action(); }
    int64_t Now() const override { return 0; }
    std::string sent;
};

// Polls once and answers every block as a receiver would: NAK for a check that fits neither sum,
// ACK otherwise; ends with ACK and DLE DC2 after EOT. Gives each block the device sent as its
// header and data, with " BAD" after a block that was refused, and "EOT".
std::vector<std::string> RunTransfer(mde::MdeDevice& device, RecordingHost& host) {
    std::vector<std::string> blocks;
    host.sent.clear();
    for (unsigned char b : {mde::SYN, mde::SYN, mde::SYN, mde::ENQ})
        device.Receive(b);
    for (int guard = 0; guard < 100; ++guard) {
        // The answer is taken and cleared first, because the Receive calls below fill host.sent
        // again before they return.
        const std::string block = host.sent;
        host.sent.clear();
        if (block == std::string(1, char(mde::EOT))) {
            blocks.push_back("EOT");
            // ACK takes the device out of its wait after EOT, and DLE DC2 then closes the transfer
            // as complete.
            for (unsigned char b : {mde::ACK, mde::DLE, mde::DC2})
                device.Receive(b);
            return blocks;
        }
        const size_t stx = block.find(char(mde::STX));
        const size_t etx = block.find(char(mde::ETX));
        if (block.empty() || stx == std::string::npos || etx == std::string::npos) {
            ADD_FAILURE() << "not a block: " << block;
            return blocks;
        }
        // Index 0 is SOH. For "ADrun 1" sent as block 1, STX stands at 4 and ETX at 10: the header
        // is the three characters "AD1", the data the five of "run 1".
        const std::string header = block.substr(1, stx - 1);
        const std::string data = block.substr(stx + 1, etx - stx - 1);
        const std::string check = block.substr(etx + 1, 2);
        const bool good = check == mde::CheckChars(mde::SumA(header, data)) ||
                          check == mde::CheckChars(mde::SumB(data));
        blocks.push_back(header + data + (good ? "" : " BAD"));
        device.Receive(good ? mde::ACK : mde::NAK);
    }
    ADD_FAILURE() << "the transfer does not end";
    return blocks;
}

TEST(MdeDeviceSoakOptions, EveryThirdTransferHasOneBadBlockThatMovesOnAndEachCarriesItsNumber) {
    RecordingHost host;
    mde::DeviceConfig config;
    config.lines = {"ADrun {N}", "AB1", "AB{N}-{N}"};
    config.files = 0;
    config.corruptEvery = 3;
    config.stamp = true;
    mde::MdeDevice device(config, host);

    for (int transfer = 1; transfer <= 9; ++transfer) {
        const std::string n = std::to_string(transfer);
        // Each entry is record code, number digit and data: the line "AB1" is block 2 and gives
        // "AB", "2", "1".
        std::vector<std::string> expected = {"AD1run " + n,
                                             "AB2"
                                             "1",
                                             "AB3" + n + "-" + n, "EOT"};
        // Transfers 3, 6 and 9: blocks 1, 2 and 3 first once with a wrong check.
        if (transfer % 3 == 0) {
            // Transfer 6 gives index 6 / 3 - 1 = 1, so block 2 is expected twice: the refused copy
            // is inserted in front of the good one.
            const auto bad = expected.begin() + (transfer / 3 - 1);
            expected.insert(bad, *bad + " BAD");
        }
        EXPECT_EQ(RunTransfer(device, host), expected) << "transfer " << transfer;
    }
    EXPECT_EQ(device.TransfersComplete(), 9);
}

} // namespace

namespace {

// Every second transfer the line is cut inside one of its blocks: the receiver gets the blocks
// before it and a part of that one, then nothing, whatever it answers; the device counts the
// transfer failed and answers the next poll with a whole transfer.
TEST(MdeDeviceSoakOptions, CutTransfersBreakOffInsideABlockAndTheNextPollIsServed) {
    RecordingHost host;
    mde::DeviceConfig config;
    config.lines = {"ADcut", "AB1", "AB2", "AB3"};
    config.files = 0;
    config.cutEvery = 2;
    config.seed = 7;
    mde::MdeDevice device(config, host);
    std::vector<size_t> cutAt; // blocks whole before each cut
    for (int transfer = 1; transfer <= 8; ++transfer) {
        SCOPED_TRACE(transfer);
        host.sent.clear();
        for (unsigned char b : {mde::SYN, mde::SYN, mde::SYN, mde::ENQ})
            device.Receive(b);
        size_t whole = 0;
        bool ended = false;
        for (int guard = 0; guard < 20 && !ended; ++guard) {
            const std::string sent = std::exchange(host.sent, std::string());
            if (sent == std::string(1, char(mde::EOT))) {
                for (unsigned char b : {mde::ACK, mde::DLE, mde::DC2})
                    device.Receive(b);
                ended = true;
            } else if (!sent.empty() && sent.back() == char(mde::DEL)) {
                ++whole;
                device.Receive(mde::ACK);
            } else {
                // Part of the next block at most, then silence: NAKs and the abort find nobody.
                const std::string& line = config.lines.at(whole);
                const std::string block = mde::MakeBlock(mde::LineHeader(line, 2, int(whole) + 1),
                                                         mde::LineData(line, 2));
                EXPECT_LT(sent.size(), block.size());
                EXPECT_EQ(block.compare(0, sent.size(), sent), 0);
                for (unsigned char b :
                     {mde::NAK, mde::NAK, mde::DLE, static_cast<unsigned char>('<'), mde::ACK})
                    device.Receive(b);
                EXPECT_EQ(host.sent, "");
                cutAt.push_back(whole);
                ended = true;
            }
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(device.TransfersEnded(), transfer);
        EXPECT_EQ(device.TransfersComplete(), (transfer + 1) / 2);
    }
    ASSERT_EQ(cutAt.size(), 4u);
    for (size_t blocks : cutAt)
        EXPECT_LT(blocks, config.lines.size());
}

} // namespace
