// mde-sim: a data-capture device on a pseudo-terminal, for tests, demos and work without
// hardware.
#include "MdeDevice.h"
#include "PtyServer.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Turns the command line into a device configuration, loads the data file into it line by line,
// then serves the device on a pseudo-terminal until it finishes, the time limit passes or a signal
// stops it. Options are checked as they are read, and the data and report files are opened before
// the terminal is set up, so a bad argument or unreadable file ends the program first. The server
// carries the bytes and timers, the device decides what to send, and a callback writes the report
// line when a transfer ends. The exit status tells a script which of these steps ended the run.
// The help text repeats defaults and limits as plain words, so it has to be changed together with
// the parsing.
const char kHelp[] =
    "Usage: mde-sim --link PATH --file DATA [options]\n"
    "\n"
    "Serves a data-capture device on a pseudo-terminal (raw mode). PATH becomes a symbolic link\n"
    "to the terminal; point the receiver's port at it (section Platform of QUORRIN.INI, e.g.\n"
    "COM1=PATH). On the poll SYN SYN SYN ENQ the device sends each line of DATA as one block\n"
    "(SOH header STX data ETX check DEL), then EOT, and waits for ACK and DLE DC2.\n"
    "\n"
    "  --link PATH            symbolic link to create (an existing link is replaced)\n"
    "  --file DATA            the device's file: one block per line\n"
    "  --trace FILE           write both directions to FILE: one line per chunk,\n"
    "                         \"<ms> R>D <hex bytes>\" (receiver to device) or \"<ms> D>R ...\"\n"
    "  --files N              transfers to serve before exiting (default 1, 0 = no limit);\n"
    "                         a transfer ends with DLE DC2 or an abort (DLE \"<\")\n"
    "  --stamp                \"{N}\" in a line of DATA is sent as the transfer's number\n"
    "                         (1, 2, ...), so that every transfer carries other data\n"
    "  --report FILE          append one line per ended transfer to FILE, as it ends:\n"
    "                         \"<transfer number> complete\" or \"<transfer number> failed\"\n"
    "  --time-limit SECONDS   exit after this time even when not done\n"
    "  --code-length N        characters of each line sent as its record code, 0-3 (default 2)\n"
    "  --sum-b                check characters of sum B (STX to ETX) instead of sum A\n"
    "  --fill TEXT            bytes between the check characters and DEL\n"
    "  --ident-z KIND         send a \"z\" identification block with the device kind KIND first\n"
    "  --ident-cr DATA        send a \"CR\" identification block with DATA first\n"
    "  --delay MS             answer delay after each byte of the receiver (default 2)\n"
    "  --xon MS               send XON every MS ms while no transfer runs\n"
    "  --eot-when-empty       answer a poll with EOT once every transfer is served\n"
    "  --linger MS            after the last transfer keep the line up MS ms more, so the\n"
    "                         receiver sees no hang-up (a stop signal ends it early)\n"
    "Faults (K = line number from 1, N = how many times, default 1):\n"
    "  --corrupt K[:N]        block K with wrong check characters\n"
    "  --wrong-number K[:N]   block K with a wrong block number\n"
    "  --repeat-previous K    the previous block once more before block K\n"
    "  --silence K[:N]        block K left out (the receiver times out)\n"
    "  --eot-after K          EOT right after block K\n"
    "  --eot-inside K         block K breaks off with an EOT in its data\n"
    "  --xoff K:AFTER:HOLD    XOFF AFTER ms after block K, XON HOLD ms later\n"
    "  --corrupt-every T      in every T-th transfer one block has wrong check characters\n"
    "                         once (the receiver's NAK brings it again); the block moves\n"
    "                         on through the file from one such transfer to the next\n"
    "  --cut-every T          in every T-th transfer the line is cut at a random byte of a\n"
    "                         random block, before the EOT: the device hears nothing more of\n"
    "                         that transfer, which fails, and answers the next poll anew\n"
    "  --seed N               where the cuts fall (default 1)\n"
    "Modem (the device sits behind a modem answering AT commands):\n"
    "  --modem                enable the modem\n"
    "  --init-answer TEXT     answer to the initialisation (default OK; \"\" = none, e.g. ERROR)\n"
    "  --rings N              rings after the initialisation (default 2)\n"
    "  --ring-interval MS     time between rings (default 3000), the first one 3000 ms after OK\n"
    "  --call-answer TEXT     after the rings (default \"CONNECT 9600\"; \"NO CARRIER\"; \"\")\n"
    "  --echo                 echo command characters\n"
    "\n"
    "Exit status: 0 every transfer complete, 1 a transfer failed, 2 time limit or signal,\n"
    "3 usage or set-up error.\n";

// Returns the exit status for usage errors, so main can report the problem and leave in one
// statement.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "mde-sim: %s (see --help)\n", problem.c_str());
    return 3;
}

// Accepts a whole decimal number within plus or minus 1000000000, which fits an int. On failure
// value keeps what it held, so a caller's default survives.
bool ToInt(const std::string& text, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it on success; without this reset an earlier
    // error would reject a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so the end pointer must have reached the
    // terminator: "12x" stops at the x and is refused. An empty text would pass that test, hence
    // its own check.
    if (text.empty() || *end != '\0' || errno != 0 || parsed < -1000000000 || parsed > 1000000000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// "K" or "K:N" into a count per block.
bool AddCounted(std::map<int, int>& faults, const std::string& text) {
    // Without a colon this is npos, and substr(0, npos) below yields the whole text.
    const size_t colon = text.find(':');
    int k = 0;
    int n = 1;
    if (!ToInt(text.substr(0, colon), k) || k < 1)
        return false;
    // "3:" is refused because the part after the colon is empty; "3:0" is accepted and adds
    // nothing to the count.
    if (colon != std::string::npos && (!ToInt(text.substr(colon + 1), n) || n < 0))
        return false;
    // Repeated options add up: "3" followed by "3:2" gives block 3 a count of 3.
    faults[k] += n;
    return true;
}

// Splits K:AFTER:HOLD at the first two colons. The fields are filled one after another, so a
// refused text can leave xoff partly changed; the caller must give up on false.
bool ParseXoff(mde::Faults::Xoff& xoff, const std::string& text) {
    const size_t a = text.find(':');
    // With no first colon b becomes npos too, so the single test below covers both missing
    // separators.
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos)
        return false;
    // For "4:50:200" a is 1 and b is 4, so the parts are "4", "50" (two characters from index 2)
    // and "200". A third colon would end up in the last part, where ToInt refuses it.
    return ToInt(text.substr(0, a), xoff.block) && xoff.block >= 1 &&
           ToInt(text.substr(a + 1, b - a - 1), xoff.afterMs) && xoff.afterMs >= 0 &&
           ToInt(text.substr(b + 1), xoff.holdMs) && xoff.holdMs >= 0;
}

} // namespace

int main(int argc, char** argv) {
    mde::DeviceConfig config;
    // Set before parsing so that --delay can replace it; this is the default the help text names.
    config.responseDelayMs = 2;
    std::string link;
    std::string file;
    std::string trace;
    std::string report;
    // In seconds, where 0 means no limit; converted to milliseconds for Run.
    int timeLimitS = 0;
    int lingerMs = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // Compares the current option only. The options without a value come first and continue,
        // so they never consume the next argument.
        const auto flag = [&](const char* name) { return option == name; };
        if (flag("--sum-b")) {
            config.sum = mde::CheckSum::B;
            continue;
        }
        if (flag("--eot-when-empty")) {
            config.eotWhenEmpty = true;
            continue;
        }
        if (flag("--stamp")) {
            config.stamp = true;
            continue;
        }
        if (flag("--modem")) {
            config.modem.enabled = true;
            continue;
        }
        if (flag("--echo")) {
            config.modem.echo = true;
            continue;
        }
        // From here on every option needs a value. A misspelt option in last place also ends up
        // here before its name is checked, which is why the message names both causes.
        if (i + 1 >= argc)
            return Usage("unknown option or missing value: " + option);
        // Takes the next argument as it stands, even if it looks like an option: "--link --file"
        // makes the link "--file". The increment keeps the loop from reading the value as an
        // option.
        const std::string value = argv[++i];
        bool ok = true;
        if (flag("--link"))
            link = value;
        else if (flag("--file"))
            file = value;
        else if (flag("--trace"))
            trace = value;
        else if (flag("--report"))
            report = value;
        else if (flag("--files"))
            ok = ToInt(value, config.files) && config.files >= 0;
        else if (flag("--time-limit"))
            ok = ToInt(value, timeLimitS) && timeLimitS >= 0 && timeLimitS <= 86400;
        else if (flag("--code-length"))
            ok =
                ToInt(value, config.codeLength) && config.codeLength >= 0 && config.codeLength <= 3;
        else if (flag("--fill"))
            config.fill = value;
        else if (flag("--ident-z"))
            config.identification = true, config.identZ = value;
        else if (flag("--ident-cr"))
            config.identification = true, config.identCR = value;
        else if (flag("--delay"))
            ok = ToInt(value, config.responseDelayMs) && config.responseDelayMs >= 0;
        else if (flag("--linger"))
            ok = ToInt(value, lingerMs) && lingerMs >= 0;
        else if (flag("--xon"))
            ok = ToInt(value, config.xonIntervalMs) && config.xonIntervalMs >= 0;
        else if (flag("--corrupt"))
            ok = AddCounted(config.faults.corrupt, value);
        else if (flag("--wrong-number"))
            ok = AddCounted(config.faults.wrongNumber, value);
        else if (flag("--silence"))
            ok = AddCounted(config.faults.silence, value);
        else if (flag("--repeat-previous")) {
            // Block 1 has no predecessor to repeat, so the smallest valid number is 2.
            int k = 0;
            ok = ToInt(value, k) && k >= 2;
            if (ok)
                config.faults.repeatPrevious.insert(k);
        } else if (flag("--eot-after"))
            ok = ToInt(value, config.faults.eotAfter) && config.faults.eotAfter >= 1;
        else if (flag("--eot-inside"))
            ok = ToInt(value, config.faults.eotInside) && config.faults.eotInside >= 1;
        else if (flag("--corrupt-every"))
            ok = ToInt(value, config.corruptEvery) && config.corruptEvery >= 1;
        else if (flag("--cut-every"))
            ok = ToInt(value, config.cutEvery) && config.cutEvery >= 1;
        else if (flag("--seed")) {
            // Parsed into an int first because ToInt cannot write to the unsigned field. A
            // negative number is cast as well, but the check after the chain leaves before the
            // seed is used.
            int seed = 0;
            ok = ToInt(value, seed) && seed >= 0;
            config.seed = static_cast<uint32_t>(seed);
        } else if (flag("--xoff"))
            ok = ParseXoff(config.faults.xoff, value);
        else if (flag("--init-answer"))
            config.modem.initAnswer = value;
        else if (flag("--rings"))
            ok = ToInt(value, config.modem.rings) && config.modem.rings >= 0;
        else if (flag("--ring-interval"))
            ok = ToInt(value, config.modem.ringIntervalMs) && config.modem.ringIntervalMs >= 0;
        else if (flag("--call-answer"))
            config.modem.callAnswer = value;
        else
            return Usage("unknown option: " + option);
        // One check for the whole chain: branches that take free text leave ok true, the others
        // clear it on a malformed or out-of-range value.
        if (!ok)
            return Usage("bad value for " + option + ": " + value);
    }
    // An option given with an empty value counts as missing.
    if (link.empty() || file.empty())
        return Usage("--link and --file are required");

    // The whole file is read here, before the terminal exists, so later edits to it do not reach
    // the lines already held.
    try {
        // The platform's files take CP1252 paths; the command line holds the system's names.
        platform::TextReader reader(platform::paths::ToAnsi(file).value_or(std::string()));
        std::string line;
        while (reader.ReadLine(line))
            config.lines.push_back(line);
    } catch (const platform::InOutError& error) {
        std::fprintf(stderr, "mde-sim: %s\n", error.what());
        return 3;
    }

    std::FILE* reportFile = nullptr;
    // Append mode keeps the lines of earlier runs. Without --report the pointer stays null, and no
    // callback is installed below.
    if (!report.empty() && (reportFile = std::fopen(report.c_str(), "a")) == nullptr) {
        std::fprintf(stderr, "mde-sim: report %s: %s\n", report.c_str(), std::strerror(errno));
        return 3;
    }
    // Closes the report on every return below. It is declared outside the try block, so it
    // outlives the server and the device whose callback writes to the file.
    struct CloseReport {
        std::FILE* file;
        ~CloseReport() {
            if (file != nullptr)
                std::fclose(file);
        }
    } closeReport{reportFile};

    try {
        mde::PtyServer server(link, trace);
        // The device works through the server by reference, so the server is created first and, by
        // reverse destruction, goes last.
        mde::MdeDevice device(config, server);
        // Installed before Start, so that no transfer can end unreported.
        if (reportFile != nullptr)
            device.OnTransferEnd = [&](bool complete) {
                std::fprintf(reportFile, "%d %s\n", device.TransfersEnded(),
                             complete ? "complete" : "failed");
                // Flushed per line, so another process can follow the transfers while the
                // simulator runs, and finished lines survive if it is killed.
                std::fflush(reportFile);
            };
        device.Start();
        std::printf("%s -> %s\n", link.c_str(), server.TerminalName().c_str());
        // Output to a pipe is normally held back until the buffer fills; the flush lets a script
        // waiting for this line go on at once.
        std::fflush(stdout);
        // The option's maximum of 86400 seconds becomes 86400000 ms, well inside an int, and 0
        // stays 0 for no limit. A stop by time or signal skips the linger and gives status 2,
        // whatever the transfers did.
        if (!server.Run(device, timeLimitS * 1000))
            return 2;
        server.Linger(lingerMs);
        // Any failed transfer makes the counts differ: 2 complete out of 3 ended gives status 1.
        return device.TransfersComplete() == device.TransfersEnded() ? 0 : 1;
    } catch (const std::exception& error) {
        // Exceptions derived from std::exception, from set-up or from serving, end with the same
        // status as a usage error.
        std::fprintf(stderr, "mde-sim: %s\n", error.what());
        return 3;
    }
}
