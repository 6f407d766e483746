// The bridge leg end to end: Quorrin32 in "ActiveSync" mode with the Brenlo it starts, a
// handheld on a device root, and one data file of the given size in megabytes. Reported per
// reception: the copy from "start.tmp" to "end.tmp" (every chunk with its synchronous status
// report, the flush and the deletion) as MB/s and microseconds per status report; the whole
// reception from the device's "export.tmp" (made while the bridge waits for it) to the complete
// stored file, with up to a second of the bridge's marker poll in it; and `cp` of the same file
// in the same run. QUORRIN_BENCH_BIN_DIR names another folder with the two programs (to
// measure an older build on the same machine).
#include "platform/PeerWindows.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr auto kPoll = std::chrono::microseconds(200);
constexpr auto kPatience = std::chrono::seconds(600);

fs::path BinDir() {
    const char* other = std::getenv("QUORRIN_BENCH_BIN_DIR");
    return other && *other ? fs::path(other) : fs::path(QUORRIN_BIN_DIR);
}

// A type-8 inventory of about `bytes` bytes: a header line, then records.
void WriteInventory(const fs::path& path, uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "ADbench   inventory\r\n";
    char line[64];
    for (uint64_t n = 0; static_cast<uint64_t>(out.tellp()) < bytes; ++n) {
        std::snprintf(line, sizeof line, "AB%08llu 0012 shelf counted\r\n",
                      static_cast<unsigned long long>(n));
        out << line;
    }
}

uint64_t SizeOf(const fs::path& path) {
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Waits until `ready` holds; the time at which it was seen, nothing after the patience ran out.
template <typename Ready> std::optional<Clock::time_point> Await(Ready ready) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        if (ready())
            return Clock::now();
        std::this_thread::sleep_for(kPoll);
    }
    return std::nullopt;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A receiver in a program folder of its own, waiting with its bridge for the handheld.
class ReceiverRun {
public:
    ReceiverRun() {
        fs::create_directories(program_ / "Daten");
        fs::create_directories(root_ / "Export");
        fs::create_directories(runtime_);
        for (const char* name : {"Quorrin32", "Brenlo"})
            fs::copy_file(BinDir() / name, program_ / name);
        std::ofstream(program_ / "QUORRIN.INI", std::ios::binary)
            << "[Quorrin]\r\nComaddress=ActiveSync\r\nFilename=ZEMREC\r\n[Platform]\r\n"
            << "DeviceRoot=" << root_.string() << "\r\n";
        // This process looks for the bridge's window where the programs publish theirs.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORRIN_DIALOG_LOG", QString::fromStdString((base_ / "dialogs.log").string()));
        receiver_.setProcessEnvironment(env);
        receiver_.setWorkingDirectory(QString::fromStdString(program_.string()));
        receiver_.start(QString::fromStdString((program_ / "Quorrin32").string()), {});
    }
    ~ReceiverRun() {
        receiver_.terminate();
        if (!receiver_.waitForFinished(20000))
            receiver_.kill();
        receiver_.waitForFinished(5000);
    }

    bool AwaitBridge() {
        return receiver_.waitForStarted(20000) &&
               Await([] {
                   return bool(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
               }).has_value();
    }
    const fs::path& Base() const { return base_; }
    fs::path Export() const { return root_ / "Export"; }
    fs::path Stored() const { return program_ / "Daten" / "ZEMREC.001"; }

private:
    QTemporaryDir dir_;
    fs::path base_ = dir_.path().toStdString();
    fs::path program_ = base_ / "program";
    fs::path root_ = base_ / "handheld";
    fs::path runtime_ = base_ / "run";
    QProcess receiver_;
};

void BM_BridgeCopyToLiveReceiver(benchmark::State& state) {
    const uint64_t bytes = static_cast<uint64_t>(state.range(0)) * 1024 * 1024;
    double copy = 0, readyToStored = 0, startToStored = 0, cp = 0, reports = 0, size = 0;
    for (auto _ : state) {
        ReceiverRun run;
        if (!run.AwaitBridge()) {
            state.SkipWithError("no bridge appeared");
            return;
        }
        const fs::path source = run.Base() / "data.dat";
        WriteInventory(source, bytes);
        size = static_cast<double>(SizeOf(source));

        // cp of the same file, from the same page cache.
        const auto cpStart = Clock::now();
        QProcess::execute("cp", {QString::fromStdString(source.string()),
                                 QString::fromStdString((run.Base() / "copy.dat").string())});
        cp += Seconds(cpStart, Clock::now());

        // The bridge's first status report (3000 ms after its start) starts the receive worker,
        // which then looks for the marker once a second: the handheld comes when the bridge
        // waits for it, as it does in use.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        // The handheld's data program: the data file, then the marker that it is ready.
        fs::copy_file(source, run.Export() / "data.dat");
        std::ofstream(run.Export() / "export.tmp");
        const auto ready = Clock::now();
        const auto started = Await([&] { return fs::exists(run.Export() / "start.tmp"); });
        const auto ended = Await([&] { return fs::exists(run.Export() / "end.tmp"); });
        const auto stored = Await([&] { return SizeOf(run.Stored()) == SizeOf(source); });
        if (!started || !ended || !stored) {
            state.SkipWithError("the reception did not complete");
            return;
        }
        copy += Seconds(*started, *ended);
        readyToStored += Seconds(ready, *stored);
        startToStored += Seconds(*started, *stored);
        // One report per chunk of 100 bytes and one at the end of the file.
        reports += size / 100 + 1;
        state.SetIterationTime(Seconds(*started, *ended));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_MB_per_s"] = size * n / kMegabyte / copy;
    state.counters["us_per_status"] = 1e6 * copy / reports;
    state.counters["start_to_stored_MB_per_s"] = size * n / kMegabyte / startToStored;
    state.counters["ready_to_stored_MB_per_s"] = size * n / kMegabyte / readyToStored;
    state.counters["cp_MB_per_s"] = size * n / kMegabyte / cp;
}
BENCHMARK(BM_BridgeCopyToLiveReceiver)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
