// The maker format for a device description of N record types with one field each: the
// complete configuration built from the description (as the automatic conversion does before
// every maker-format conversion), then a stored file with one line of every record type
// converted with it. Wall time and peak memory (resident set) of the process doing it; each run
// happens in a child process of its own.
#include "conversion/KonfigModel.h"
#include "conversion/RecordConversion.h"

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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The two characters after the first of record type `t`'s code; 192 values each, none a blank
// or a double quote.
std::string CodeOf(long t) {
    return {static_cast<char>(0x30 + t % 192), static_cast<char>(0x30 + t / 192 % 192)};
}

struct Site {
    std::string dir;
    std::string description;
    std::string stored;

    explicit Site(long types) {
        char pattern[] = "/tmp/quorrin-bench.XXXXXX";
        dir = mkdtemp(pattern);
        fs::create_directory(dir + "/Konvert");
        description = dir + "/many.dts";
        stored = dir + "/MANY.DAT";
        std::ofstream dts(description, std::ios::binary);
        std::ofstream data(stored, std::ios::binary);
        dts << "Satzbeschreibung\r\nVIELE 1.0\r\n";
        data << "TD1A00000000017        P00123VIELE 1.0\r\n";
        for (long t = 0; t < types; ++t) {
            std::string field = "Pos    3  Wert" + std::to_string(t);
            field.resize(43, '.');
            dts << "Satz" << t << "\r\n\"R" << CodeOf(t) << "\" Satzart\r\n"
                << field << "XXXXXX\r\n";
            data << "R" << CodeOf(t) << "0" << (100000 + t) << "\r\n";
        }
    }
    ~Site() {
        std::error_code error;
        fs::remove_all(dir, error);
    }
};

// Builds the configuration and converts the stored file; 0 when both succeed.
int BuildAndConvert(const Site& site) {
    try {
        KonfigModel konfig;
        konfig.StartDir = site.dir + "/";
        konfig.WorkName = "Konvert/ini.txt";
        konfig.SetDescriptionPath(site.description);
        konfig.LoadRecordTypes();
        konfig.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
        konfig.Options = ConversionOptions::EditorDefaults();
        konfig.WriteOptionsLine();
        const std::string config = konfig.WorkingCopyPath();
        ConvertRecords(site.stored, config, dkDts, LoadConversionFlags(config),
                       ReadSeparator(config), "TD", site.dir + "/MANY.TXT");
        return 0;
    } catch (...) {
        return 1;
    }
}

void BM_MakerFormatBuildAndConvert(benchmark::State& state) {
    const long types = state.range(0);
    const Site site(types);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0)
            _exit(BuildAndConvert(site));
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            state.SkipWithError("the build or the conversion failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["peak_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
    }
    state.counters["record_types"] = static_cast<double>(types);
}

BENCHMARK(BM_MakerFormatBuildAndConvert)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(16000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // What is measured is the whole work: every record type gets its heading and its data line.
    {
        const long types = 300;
        const Site site(types);
        std::ifstream converted;
        long lines = 0;
        std::string line;
        std::string last;
        if (BuildAndConvert(site) == 0) {
            converted.open(site.dir + "/MANY.TXT", std::ios::binary);
            while (std::getline(converted, line)) {
                ++lines;
                last = line;
            }
        }
        const std::string expected = "\"Satz" + std::to_string(types - 1) + "\";\"0" +
                                     std::to_string(100000 + types - 1).substr(0, 5) + "\"\r";
        if (lines != 1 + 2 * types || last != expected) {
            std::fprintf(stderr, "the maker format gave %ld lines, the last one %s\n", lines,
                         last.c_str());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
