// The receiver's own cost per block on a fake port in virtual time, and its CPU while it waits
// for a silent device on a real pseudo-terminal.
#include "MdeBlock.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/link/BlockProtocol.h"
#include "receiver/link/SerialLink.h"
#include "tests/support/FakeMainView.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The members are declared in dependency order: the port is built on the pump, and the protocol on
// the link, so destruction runs from the protocol back to the pump. ctx keeps raw pointers to its
// neighbours, so a rig has to stay where it was built.
struct FakeLink {
    platform::VirtualPump pump;
    platform::FakeSerialPort port{pump};
    FakeMainView view;
    ReceiverContext ctx;
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<BlockProtocol> protocol;

    FakeLink() {
        ctx.pump = &pump;
        ctx.port = &port;
        ctx.view = &view;
        ctx.state.InTransfer = true;
        port.Open();
        link = std::make_unique<SerialLink>(ctx);
        protocol = std::make_unique<BlockProtocol>(ctx, *link);
    }
};

// From the arrival of a block's last byte (DEL) to its ACK on the wire.
void BM_LastByteToAck(benchmark::State& state) {
    FakeLink rig;
    const std::string data(static_cast<size_t>(state.range(0)), 'x');
    Clock::time_point lastByte;
    Clock::time_point ack;
    // Every byte sent to the device overwrites ack, so after ReceiveBlock it holds the time of the
    // last one.
    rig.port.OnDeviceReceives = [&](unsigned char, int64_t) { ack = Clock::now(); };
    for (auto _ : state) {
        // The number follows the protocol's own counter and wraps at ten: after 9 comes 0.
        const int number = (rig.protocol->BlockCounter + 1) % 10;
        const std::string block = mde::MakeBlock("AR" + std::to_string(number), data);
        // All but the DEL is queued beforehand. The DEL arrives one step later in virtual time,
        // from a callback that runs while ReceiveBlock drives the pump.
        rig.port.Deliver(block.substr(0, block.size() - 1));
        rig.pump.After(1, [&] {
            // The clock is read before Deliver, so handing over the byte is part of the measured
            // time.
            lastByte = Clock::now();
            rig.port.Deliver(std::string(1, char(ctl::DEL)));
        });
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        if (!received)
            state.SkipWithError("block refused");
        // Only the span from DEL to ACK is reported; building the block and queueing its earlier
        // bytes stay out of it.
        state.SetIterationTime(std::chrono::duration<double>(ack - lastByte).count());
    }
}
BENCHMARK(BM_LastByteToAck)->Arg(60)->Arg(1000)->UseManualTime();

// A whole block: every byte taken from the queue, both sums, the check and the ACK.
void BM_WholeBlock(benchmark::State& state) {
    FakeLink rig;
    const std::string data(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        const int number = (rig.protocol->BlockCounter + 1) % 10;
        // The block is complete before ReceiveBlock starts. The library times this whole loop, so
        // MakeBlock and Deliver count as well.
        rig.port.Deliver(mde::MakeBlock("AR" + std::to_string(number), data));
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        if (!received)
            state.SkipWithError("block refused");
    }
    // Each block counts 8 bytes more than its data, so 60 data bytes count as 68.
    state.SetBytesProcessed(state.iterations() * (state.range(0) + 8));
}
BENCHMARK(BM_WholeBlock)->Arg(60)->Arg(1000);

double ProcessCpuSeconds() {
    // This clock adds up the CPU time of all threads of the process, so 2 s and 500000000 ns
    // become 2.5.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ReceiveChar's 1000 ms wait on an idle pseudo-terminal with the real event pump.
void BM_SilentDeviceWait(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    // Raw mode switches off echo, line editing and character translation on the terminal.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // ttyname returns a static buffer that a later call may overwrite, hence the copy.
    const std::string device = ttyname(slave);

    platform::QtEventPump pump;
    FakeMainView view;
    std::unique_ptr<platform::SerialPort> port = platform::MakeQtSerialPort("/nonexistent");
    // The name has to be set before Open, which is what opens the pseudo-terminal.
    port->SetDeviceName(device);
    port->Open();
    ReceiverContext ctx;
    ctx.pump = &pump;
    ctx.port = port.get();
    ctx.view = &view;
    SerialLink link(ctx);

    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const Clock::time_point wallStart = Clock::now();
        unsigned char byte = 0;
        // Starting from true means that a false afterwards was set by ReceiveChar.
        bool received = true;
        link.ReceiveChar(byte, received);
        cpu += ProcessCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(Clock::now() - wallStart).count();
        if (received)
            state.SkipWithError("a byte arrived");
    }
    // CPU milliseconds per second of waiting: 0.002 s of CPU over 5 s of wall time gives 0.4.
    state.counters["cpu_ms_per_wall_s"] = wall > 0 ? 1000.0 * cpu / wall : 0;
    port->Close();
    close(master);
    close(slave);
}
// Wall time is the measure here, because a sleeping process uses hardly any CPU time.
BENCHMARK(BM_SilentDeviceWait)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The application object comes first because the Qt event pump and port made in
// BM_SilentDeviceWait need one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
