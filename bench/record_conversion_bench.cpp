// The record conversion of a stored file of N lines with a typical configuration (10 record
// types of 5 fields each; field headings, data in quotes, semicolon, Windows umlauts), beside
// gawk doing the same column slicing on the same file: lines per second and the peak memory
// (resident set) of the process that does the work. Each run happens in a child process of its
// own, so the peak is that run's alone.
#include "conversion/RecordConversion.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The type number must stay a single digit: the awk script takes the code from two columns, and
// Stored prints the digit right before the first field.
constexpr int kTypes = 10;
constexpr int kFields = 5;

// Text longer than the width comes back uncut, and the test keeps the unsigned subtraction from
// wrapping. Pad("Satzart3", 50) adds 42 spaces.
std::string Pad(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Record type t: code "R" + digit, fields at 4 + 7*i, 6 characters each.
int Start(int field) {
    // Columns count from 1, as in awk's substr, so the five fields start at 4, 11, 18, 25 and 32.
    return 4 + 7 * field;
}

// One loop writes both the conversion's configuration and the gawk script, so names, codes and
// columns agree between the two. A change to one side needs its counterpart in the other, or the
// comparison in main fails.
struct Fixture {
    std::string dir;
    std::string config;
    std::string awkScript;

    Fixture() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/quorrin-bench.XXXXXX";
        dir = mkdtemp(pattern);
        config = dir + "/typical.kfg";
        awkScript = dir + "/typical.awk";
        // Both streams close when the constructor ends, so the files are complete before anyone
        // reads them.
        std::ofstream kfg(config, std::ios::binary);
        kfg << "source: /p/bench.dts\r\n list1\r\n list2\r\n";
        std::ofstream awk(awkScript, std::ios::binary);
        // gawk strips the CRLF from each record through RS and puts it back through ORS; q holds a
        // double quote.
        awk << "BEGIN { RS = \"\\r\\n\"; ORS = \"\\r\\n\"; q = \"\\\"\"\n";
        for (int t = 0; t < kTypes; ++t) {
            const std::string code = "R" + std::to_string(t);
            const std::string name = "Satzart" + std::to_string(t);
            kfg << "ds: " << Pad(name, 50) << Pad(std::to_string(t + 1), 20) << "T" << code
                << "\r\n";
            // The heading starts with a quoted "///" and the loop below appends the field names:
            // type 3 gets "///";"Feld30" and so on up to "Feld34".
            awk << "  name[\"" << code << "\"] = \"" << name << "\"; heading[\"" << code
                << "\"] = q \"///\" q";
            for (int f = 0; f < kFields; ++f) {
                const std::string field = "Feld" + std::to_string(t) + std::to_string(f);
                kfg << " fz: " << Pad(field, 50) << Pad(std::to_string(f + 1), 20)
                    << Pad(std::to_string(Start(f)), 10) << "6\r\n";
                awk << " \";\" q \"" << field << "\" q";
            }
            awk << "\n";
        }
        kfg << "butt: 1 0 1 0 0 0 1 1 0 0 1 0 0     TXT\r\n";
        // The header line gives three quoted columns. For other lines the code in columns 2 and 3
        // selects the type, unknown codes are dropped, and a heading is printed only when the type
        // differs from that of the record before.
        awk << "}\n"
               "NR == 1 || substr($0, 1, 2) == \"TD\" {\n"
               "  print q substr($0, 4, 12) q \";\" q substr($0, 24, 6) q \";\" q "
               "substr($0, 30, 21) q; next }\n"
               "{ c = substr($0, 2, 2); if (!(c in name)) next\n"
               "  if (!headed || c != last) { print heading[c]; last = c; headed = 1 }\n"
               "  out = q name[c] q\n";
        for (int f = 0; f < kFields; ++f)
            awk << "  out = out \";\" q substr($0, " << Start(f) << ", 6) q\n";
        awk << "  print out }\n";
    }
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    ~Fixture() {
        std::error_code error;
        fs::remove_all(dir, error);
    }

    // The stored file of `lines` lines: a header, then record types in runs of 1 to 6.
    std::string Stored(long lines) {
        // The line count is part of the name, so both benchmarks read the same file and it is
        // written once per size.
        const std::string path = dir + "/stored-" + std::to_string(lines) + ".dat";
        if (fs::exists(path))
            return path;
        std::ofstream out(path, std::ios::binary);
        out << "TD1A00000000017        P00123INVENTUR 1.0\r\n";
        // A fixed seed and wrapping unsigned arithmetic give the same file every time. The first
        // draw yields 3554416254, hence type 6 and a run of one line.
        unsigned seed = 12345;
        int type = 0;
        int run = 0;
        // Counting starts at 1 because the header is already one of the lines.
        for (long i = 1; i < lines; ++i) {
            if (run == 0) {
                seed = seed * 1103515245 + 12345;
                type = static_cast<int>((seed >> 16) % kTypes);
                run = 1 + static_cast<int>((seed >> 8) % 6);
            }
            --run;
            char line[64];
            // The literal is split after \xE1 because the following e would otherwise be read as
            // another hex digit. The numbers keep six digits up to i = 999999, the last line of
            // the largest run; a seventh would shift the later columns.
            std::snprintf(line, sizeof line,
                          "TR%d%06ld %06ld %06ld Gr\x94\xE1"
                          "e %06ld x\r\n",
                          type, i, i * 7 % 1000000, i % 999, i % 77);
            out << line;
        }
        return path;
    }
};

// Built on first use, which is in main before any fork, so the children inherit a finished
// fixture.
Fixture& Bench() {
    static Fixture fixture;
    return fixture;
}

struct ChildRun {
    double seconds = 0; // wall time
    double cpu = 0;     // user and system time of the child
    long peakKiB = 0;   // peak resident set of the child
};

// Runs `work` in a child process.
template <typename Work> bool RunChild(Work work, ChildRun& run) {
    // Taken before the fork, so process creation and, for gawk, program loading are part of the
    // wall time.
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    // _exit skips the destructors of static objects; with a normal exit the child would delete the
    // fixture's folder under its parent.
    if (pid == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    // wait4 reports the resources of this one child, where getrusage would give figures over all
    // children so far.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return false;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux gives ru_maxrss in KiB, so no conversion is needed.
    run.peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each call overwrites the counters, so they show the last iteration, while the iteration times
// are accumulated by the library.
void Report(benchmark::State& state, long lines, const ChildRun& run) {
    state.SetIterationTime(run.seconds);
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines) / run.seconds);
    state.counters["lines_per_cpu_s"] = benchmark::Counter(static_cast<double>(lines) / run.cpu);
    state.counters["peak_rss_KiB"] = static_cast<double>(run.peakKiB);
}

void BM_ConvertRecords(benchmark::State& state) {
    const long lines = state.range(0);
    const std::string stored = Bench().Stored(lines);
    const std::string converted = Bench().dir + "/ours.txt";
    for (auto _ : state) {
        ChildRun run;
        const bool ok = RunChild(
            [&] {
                // Exceptions end here as exit status 1, so none unwinds into the copy of the
                // benchmark loop that the child inherited. Reading the configuration is timed too,
                // just as gawk's parsing of its script is.
                try {
                    const ConversionOptions options = LoadConversionFlags(Bench().config);
                    ConvertRecords(stored, Bench().config, dkDts, options,
                                   ReadSeparator(Bench().config), "TD", converted);
                    return 0;
                } catch (...) {
                    return 1;
                }
            },
            run);
        if (!ok)
            state.SkipWithError("the conversion failed");
        Report(state, lines, run);
    }
}

void BM_Gawk(benchmark::State& state) {
    const long lines = state.range(0);
    const std::string stored = Bench().Stored(lines);
    const std::string converted = Bench().dir + "/gawk.txt";
    for (auto _ : state) {
        ChildRun run;
        const bool ok = RunChild(
            [&] {
                // The redirected standard output survives the exec, so gawk writes straight into
                // the file.
                if (!freopen(converted.c_str(), "wb", stdout))
                    return 1;
                // The exec keeps the process id, so wait4 measures gawk itself. With -b gawk
                // counts bytes, not characters of the locale, as the fixed columns require.
                execlp("gawk", "gawk", "-b", "-f", Bench().awkScript.c_str(), stored.c_str(),
                       static_cast<char*>(nullptr));
                // Reached only if the exec failed, for instance because gawk is not installed.
                return 127;
            },
            run);
        if (!ok)
            state.SkipWithError("gawk failed (is it installed? scripts/install-deps)");
        Report(state, lines, run);
    }
}

BENCHMARK(BM_ConvertRecords)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gawk)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Both do the same work: on a small file, gawk's output (which knows no code pages) read
    // through OEM to ANSI equals ours.
    const std::string stored = Bench().Stored(10000);
    const std::string ours = Bench().dir + "/check-ours.txt";
    const std::string theirs = Bench().dir + "/check-gawk.txt";
    ConvertRecords(stored, Bench().config, dkDts, LoadConversionFlags(Bench().config),
                   ReadSeparator(Bench().config), "TD", ours);
    const std::string command =
        "gawk -b -f '" + Bench().awkScript + "' '" + stored + "' > '" + theirs + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "gawk failed (is it installed? scripts/install-deps)\n");
        return 1;
    }
    // Compared piece by piece: the runs below inherit this process's memory.
    std::ifstream a(ours, std::ios::binary);
    std::ifstream b(theirs, std::ios::binary);
    // An empty result counts as a difference, so two empty files cannot pass.
    bool same = a.peek() != EOF;
    // Each gawk byte is mapped to ANSI before the comparison; if gawk's file ends first, b.get
    // fails and same becomes false.
    for (char mine = 0, gawk = 0; same && a.get(mine);)
        same = b.get(gawk) &&
               mine == static_cast<char>(platform::OemToAnsi(static_cast<unsigned char>(gawk)));
    // The peek catches the opposite case, in which gawk wrote more than the conversion did.
    if (!same || b.peek() != EOF) {
        std::fprintf(stderr, "the two conversions differ\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
