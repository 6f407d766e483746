#include "DeviceProgram.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char kUsage[] =
    "Usage: ce-device --root DIR [--timeout SECONDS] [--reoffer MS] export [FILE...]\n"
    "       ce-device --root DIR [--timeout SECONDS] [--reoffer MS] export --generate COUNT:SIZE\n"
    "       ce-device --root DIR [--timeout SECONDS] import\n"
    "\n"
    "Plays the handheld's data program on a device root (the directory that the bridge's\n"
    "DeviceRoot setting names), creating the root when it is missing, as if the handheld\n"
    "were cradled.\n"
    "\n"
    "export  puts the FILEs (or COUNT generated files of SIZE bytes) into \\Export as data\n"
    "        files (\".dat\" is added to a name without it), then creates export.tmp.\n"
    "        Without FILEs and --generate one file of 1000 bytes is generated.\n"
    "import  creates \\Import and import.tmp, to take the files a sending program passes.\n"
    "\n"
    "Then waits until the bridge has taken the marker and created end.tmp, or until the\n"
    "time-out (default 120 s), and reports on standard output: the markers seen, and the data\n"
    "files left on the device (export) or the files received (import).\n"
    "With --reoffer, a bridge that ended half-way is answered as the data program would:\n"
    "once nothing in \\Export changed for MS ms after the marker was taken, export.tmp is set\n"
    "again while data files are left; with none left the wait ends without end.tmp.\n"
    "Exit code: 0 end.tmp came, 1 time-out or no end.tmp, 2 the device could not be prepared\n"
    "or bad usage.\n";

// Splits COUNT:SIZE and changes the options only when both halves are accepted: "3:1000" gives
// three files of 1000 bytes.
bool ParseGenerate(const std::string& text, cedevice::Options& options) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    // strtol must stop exactly at the colon, which refuses "3x:1000".
    if (end != text.c_str() + colon || count < 0)
        return false;
    const unsigned long long size = std::strtoull(text.c_str() + colon + 1, &end, 10);
    // The first test catches trailing text, as in "3:10k"; the second catches "3:", where strtoull
    // reads nothing and still stands at the end of the text.
    if (*end != '\0' || colon + 1 == text.size())
        return false;
    options.generateCount = static_cast<int>(count);
    options.generateSize = size;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    cedevice::Options options;
    bool haveMode = false, generated = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--root" && hasValue) {
            options.root = argv[++i];
        } else if (arg == "--timeout" && hasValue) {
            options.timeoutSeconds = std::atoi(argv[++i]);
        } else if (arg == "--reoffer" && hasValue) {
            options.reofferMs = std::atoi(argv[++i]);
        } else if (!haveMode && (arg == "export" || arg == "import")) {
            options.exportMode = arg == "export";
            haveMode = true;
        } else if (haveMode && options.exportMode && arg == "--generate" && hasValue) {
            if (!ParseGenerate(argv[++i], options)) {
                std::cerr << "ce-device: bad --generate value\n" << kUsage;
                return 2;
            }
            generated = true;
        } else if (haveMode && options.exportMode && arg.rfind("--", 0) != 0) {
            options.files.push_back(arg);
        } else {
            std::cerr << "ce-device: unexpected argument " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (options.root.empty() || !haveMode) {
        std::cerr << kUsage;
        return 2;
    }
    if (options.exportMode && options.files.empty() && !generated) {
        options.generateCount = 1;
        options.generateSize = 1000;
    }
    return cedevice::RunDevice(options, std::cout);
}
