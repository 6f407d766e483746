#include "FakePortDevice.h"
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

namespace {

// The hexadecimal bytes of one direction of a trace, in order, each after a blank.
std::string TracedBytes(const std::string& trace, const std::string& direction) {
    std::istringstream lines(trace);
    std::string line;
    std::string bytes;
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

    ASSERT_TRUE(testprocesses::Finished(sim, 20000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    port->Close();
    // A direction's bytes may be traced in several chunks, as the terminal passed them on.
    const std::string traced = ReadAll(trace);
    const std::string toDevice = TracedBytes(traced, "R>D");
    EXPECT_EQ(toDevice.rfind(" 16 16 16 05", 0), 0u) << traced;
    EXPECT_NE(TracedBytes(traced, "D>R").find(" 04"), std::string::npos) << traced;
    EXPECT_EQ(toDevice.substr(toDevice.size() - 6), " 10 12") << traced;
    EXPECT_FALSE(std::filesystem::exists(link)) << "the link goes with the terminal";
}

TEST(MdeSimCommand, HelpAndUsageErrors) {
    QProcess help;
    help.start(kSim, {"--help"});
    ASSERT_TRUE(testprocesses::Finished(help, 20000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("Usage: mde-sim"));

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
    config.faults.xoff = {1, 50, 2000};
    mde::FakePortDevice device(port, pump, config);

    // Nobody reads yet: the XONs of 1600 ms wait at the port.
    while (pump.Now() < 1600)
        pump.WaitForEvents(1600 - static_cast<int>(pump.Now()));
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
    EXPECT_GE(port.written().back().time, polled + 50 + 2000);
    EXPECT_EQ(serial.RxQueueLength(), 0u);
}

} // namespace
