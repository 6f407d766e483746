// The real serial leg's cost per block, against a peer on the same path: Quorrin32 receiving
// from mde-sim (no answer delay) over a pseudo-terminal, and lrzsz's rx receiving from sx
// (XMODEM, also stop-and-wait with 128-byte blocks) over a socat pseudo-terminal pair.
//
//   serial_leg_bench [--blocks N] [--runs R] [--bin DIR]
//
// A bare receiver (one poll, one read, one ACK per block) on the same path as Quorrin32 gives the
// floor of that path: what the pseudo-terminal, the scheduler and mde-sim cost by themselves.
// Each run receives N blocks and, to take the start-up and the end of each program out of the
// figures, one block; the cost per block is the difference divided by N - 1. The runs of the two
// receivers alternate; the best (lowest) time of the R runs counts. CPU is that of the receiving
// program (user + system), from its rusage.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBlockData = 128;

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

double Ms(const timeval& t) {
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Starts `argv` with its standard input and output on `io` (-1: /dev/null), stderr to /dev/null,
// in `dir`, with `env` added to the environment.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, int io = -1,
            const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(io >= 0 ? io : null, 0);
        dup2(io >= 0 ? io : null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const std::string& entry : env)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for `pid` at most `limitMs`; its CPU, or nothing when it had to be killed.
std::optional<double> Reap(pid_t pid, int limitMs, int* status = nullptr) {
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int st = 0;
        rusage usage{};
        const pid_t done = wait4(pid, &st, WNOHANG, &usage);
        if (done == pid) {
            if (status != nullptr)
                *status = st;
            return Ms(usage.ru_utime) + Ms(usage.ru_stime);
        }
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void WaitForPath(const fs::path& path) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(fs::symlink_status(path))) {
        if (Clock::now() > until)
            Fail(path.string() + " never appeared");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "serial-leg-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("mkdtemp");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string BlockData(size_t k) {
    std::string data(kBlockData, 'x');
    const std::string number = std::to_string(k);
    data.replace(0, number.size(), number);
    return data;
}

// One reception of `blocks` blocks by Quorrin32 from mde-sim; from the receiver's start to its
// end ("automatisch nach Empfang").
Cost RunQuorrin(const fs::path& bin, size_t blocks) {
    TempDir dir;
    fs::copy_file(bin / "Quorrin32", dir.path / "Quorrin32");
    fs::create_directory(dir.path / "Daten");
    fs::create_directory(dir.path / "run");
    fs::permissions(dir.path / "run", fs::perms::owner_all);
    Put(dir.path / "QUORRIN.INI", "[Quorrin]\r\nReceivemode=automatisch nach Empfang\r\n"
                                  "Filename=ZEMREC\r\nBaudrate=115200\r\nReceivepath=" +
                                      (dir.path / "Daten").string() +
                                      "\r\nReceivelog=" + (dir.path / "quorrin.log").string() +
                                      "\r\n[Platform]\r\nCOM1=" + (dir.path / "ttyMDE").string() +
                                      "\r\n");
    std::string lines;
    std::string expected;
    for (size_t k = 1; k <= blocks; ++k) {
        const std::string line = (k == 1 ? "AD" : "AB") + BlockData(k);
        lines += line + "\n";
        expected += line + "\r\n";
    }
    Put(dir.path / "device.txt", lines);

    const pid_t device =
        Spawn({(bin / "mde-sim").string(), "--link", (dir.path / "ttyMDE").string(), "--file",
               (dir.path / "device.txt").string(), "--delay", "0", "--time-limit", "600",
               "--linger", "60000"},
              dir.path.string());
    WaitForPath(dir.path / "ttyMDE");
    const auto start = Clock::now();
    const pid_t receiver =
        Spawn({(dir.path / "Quorrin32").string()}, dir.path.string(), -1,
              {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (dir.path / "run").string(),
               "QUORRIN_LOCK_DIR=" + (dir.path / "run").string(),
               "QUORRIN_DIALOG_LOG=" + (dir.path / "dialogs.log").string()});
    const std::optional<double> cpu = Reap(receiver, 600000);
    const auto end = Clock::now();
    kill(device, SIGTERM);
    Reap(device, 20000);
    if (!cpu)
        Fail("Quorrin32 did not end");
    if (Get(dir.path / "Daten" / "ZEMREC.001") != expected)
        Fail("Quorrin32 did not store the " + std::to_string(blocks) + " blocks");
    return {std::chrono::duration<double, std::milli>(end - start).count(), *cpu};
}

// The path's own floor: a bare receiver on the same pseudo-terminal that polls once and answers
// every block at its DEL with ACK (one poll, one read, one write per block), in a child process.
[[noreturn]] void BareReceiver(const fs::path& tty) {
    const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        _exit(3);
    const char poll[] = {22, 22, 22, 5};
    if (write(fd, poll, sizeof poll) != sizeof poll)
        _exit(3);
    char buffer[4096];
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        ::poll(&in, 1, 2000);
        const ssize_t n = read(fd, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == 127) {
                const char ack = 6;
                if (write(fd, &ack, 1) != 1)
                    _exit(3);
            } else if (buffer[i] == 4) {
                const char end[] = {6, 16, 18};
                _exit(write(fd, end, sizeof end) == sizeof end ? 0 : 3);
            }
        }
    }
}

Cost RunBare(const fs::path& bin, size_t blocks) {
    TempDir dir;
    std::string lines;
    for (size_t k = 1; k <= blocks; ++k)
        lines += (k == 1 ? "AD" : "AB") + BlockData(k) + "\n";
    Put(dir.path / "device.txt", lines);
    const pid_t device = Spawn({(bin / "mde-sim").string(), "--link", (dir.path / "tty").string(),
                                "--file", (dir.path / "device.txt").string(), "--delay", "0",
                                "--time-limit", "600", "--linger", "60000"},
                               dir.path.string());
    WaitForPath(dir.path / "tty");
    const auto start = Clock::now();
    const pid_t receiver = fork();
    if (receiver == 0)
        BareReceiver(dir.path / "tty");
    int status = 0;
    const std::optional<double> cpu = Reap(receiver, 600000, &status);
    const auto end = Clock::now();
    kill(device, SIGTERM);
    Reap(device, 20000);
    if (!cpu || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the bare receiver failed");
    return {std::chrono::duration<double, std::milli>(end - start).count(), *cpu};
}

// One XMODEM transfer of `blocks` 128-byte blocks from sx to rx over a socat pseudo-terminal
// pair; from the start of the two to the end of both.
Cost RunLrzsz(size_t blocks) {
    TempDir dir;
    std::string file;
    for (size_t k = 1; k <= blocks; ++k)
        file += BlockData(k);
    Put(dir.path / "in.bin", file);
    const pid_t relay = Spawn({"socat", "pty,raw,echo=0,link=" + (dir.path / "a").string(),
                               "pty,raw,echo=0,link=" + (dir.path / "b").string()},
                              dir.path.string());
    WaitForPath(dir.path / "a");
    WaitForPath(dir.path / "b");
    const int a = open((dir.path / "a").c_str(), O_RDWR | O_NOCTTY);
    const int b = open((dir.path / "b").c_str(), O_RDWR | O_NOCTTY);
    if (a < 0 || b < 0)
        Fail("cannot open the socat pair");
    const auto start = Clock::now();
    const pid_t receiver = Spawn({"rx", "-b", "-q", "out.bin"}, dir.path.string(), b);
    const pid_t sender = Spawn({"sx", "-b", "-q", "in.bin"}, dir.path.string(), a);
    const std::optional<double> cpu = Reap(receiver, 600000);
    Reap(sender, 20000);
    const auto end = Clock::now();
    close(a);
    close(b);
    kill(relay, SIGTERM);
    Reap(relay, 20000);
    if (!cpu)
        Fail("rx did not end");
    if (Get(dir.path / "out.bin") != file)
        Fail("rx did not receive the " + std::to_string(blocks) + " blocks");
    return {std::chrono::duration<double, std::milli>(end - start).count(), *cpu};
}

Cost Best(const std::vector<Cost>& runs) {
    Cost best = runs.front();
    for (const Cost& c : runs) {
        best.wallMs = std::min(best.wallMs, c.wallMs);
        best.cpuMs = std::min(best.cpuMs, c.cpuMs);
    }
    return best;
}

Cost PerBlock(const std::vector<Cost>& many, const std::vector<Cost>& one, size_t blocks) {
    const Cost m = Best(many);
    const Cost o = Best(one);
    return {(m.wallMs - o.wallMs) / static_cast<double>(blocks - 1),
            (m.cpuMs - o.cpuMs) / static_cast<double>(blocks - 1)};
}

bool Installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    size_t blocks = 5000;
    int runs = 3;
    fs::path bin = QUORRIN_BIN_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--blocks")
            blocks = std::strtoul(argv[i + 1], nullptr, 10);
        else if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--bin")
            bin = fs::absolute(argv[i + 1]);
    }
    if (blocks < 2 || runs < 1) {
        std::fprintf(stderr, "usage: %s [--blocks N (>= 2)] [--runs R] [--bin DIR]\n", argv[0]);
        return 2;
    }
    for (const char* program : {"socat", "sx", "rx"}) {
        if (!Installed(program)) {
            std::fprintf(stderr, "%s is missing (scripts/install-deps installs socat and lrzsz)\n",
                         program);
            return 2;
        }
    }
    try {
        std::vector<Cost> quorrinMany, quorrinOne, bareMany, bareOne, lrzszMany, lrzszOne;
        for (int run = 0; run < runs; ++run) {
            quorrinMany.push_back(RunQuorrin(bin, blocks));
            quorrinOne.push_back(RunQuorrin(bin, 1));
            bareMany.push_back(RunBare(bin, blocks));
            bareOne.push_back(RunBare(bin, 1));
            lrzszMany.push_back(RunLrzsz(blocks));
            lrzszOne.push_back(RunLrzsz(1));
            std::fprintf(stderr, "run %d: Quorrin32 %.0f ms, lrzsz %.0f ms for %zu blocks\n",
                         run + 1, quorrinMany.back().wallMs, lrzszMany.back().wallMs, blocks);
        }
        const Cost quorrin = PerBlock(quorrinMany, quorrinOne, blocks);
        const Cost bare = PerBlock(bareMany, bareOne, blocks);
        const Cost lrzsz = PerBlock(lrzszMany, lrzszOne, blocks);
        std::printf("Serial leg: %zu blocks of %zu data bytes over a pseudo-terminal, best of %d "
                    "alternating runs\n",
                    blocks, kBlockData, runs);
        std::printf("%-34s %12s %18s\n", "", "ms/block", "CPU ms/block");
        std::printf("%-34s %12.4f %18.4f\n", "Quorrin32 <- mde-sim --delay 0", quorrin.wallMs,
                    quorrin.cpuMs);
        std::printf("%-34s %12.4f %18.4f\n", "bare receiver <- mde-sim (floor)", bare.wallMs,
                    bare.cpuMs);
        std::printf("%-34s %12.4f %18.4f\n", "lrzsz rx <- sx (socat pair)", lrzsz.wallMs,
                    lrzsz.cpuMs);
        std::printf("Block rate of Quorrin32 / lrzsz: %.2f (the floor's: %.2f)\n",
                    lrzsz.wallMs / quorrin.wallMs, lrzsz.wallMs / bare.wallMs);
        std::printf("Quorrin32 over the floor: %+.4f ms/block, %+.4f CPU ms/block\n",
                    quorrin.wallMs - bare.wallMs, quorrin.cpuMs - bare.cpuMs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "serial_leg_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
