#include "DeviceProgram.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace cedevice {

namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);

bool IsMarker(const std::string& name) {
    return name == "export.tmp" || name == "import.tmp" || name == "start.tmp" || name == "end.tmp";
}

bool EndsWithDat(const std::string& name) {
    // Also keeps the size() - 4 below from wrapping round.
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    // tolower is defined only for unsigned char values and EOF, so a negative char must not reach
    // it.
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".dat";
}

// Text lines, so that what arrives can be read: "0001 <index> ..." up to `size` bytes.
bool WriteGenerated(const fs::path& path, int index, uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint64_t written = 0;
    for (uint64_t line = 1; written < size; ++line) {
        std::string text =
            std::to_string(index) + ";" + std::to_string(line) + ";ce-device sample record\r\n";
        if (written + text.size() > size)
            text.resize(static_cast<size_t>(size - written));
        out << text;
        written += text.size();
    }
    // Write errors may show only when the buffer goes out, so the flush comes before the state is
    // tested.
    out.flush();
    return static_cast<bool>(out);
}

bool Touch(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
}

// What the folder holds: names, sizes and times; a bridge at work changes it.
std::string FolderState(const fs::path& folder) {
    std::string state;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        state += entry.path().filename().string() + ' ' + std::to_string(entry.file_size(ec)) +
                 ' ' + std::to_string(entry.last_write_time(ec).time_since_epoch().count()) + '\n';
    }
    return state;
}

std::vector<fs::directory_entry> Files(const fs::path& folder) {
    std::vector<fs::directory_entry> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec))
            files.push_back(entry);
    }
    // The directory gives its entries in no set order; sorting makes the report the same for the
    // same files.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    return files;
}

bool PrepareExport(const Options& options, const fs::path& folder, std::ostream& out) {
    uint64_t bytes = 0;
    int count = 0;
    for (const std::string& file : options.files) {
        std::string name = fs::path(file).filename().string();
        if (!EndsWithDat(name))
            name += ".dat";
        std::error_code ec;
        // A file left under the same name by an earlier run is replaced.
        fs::copy_file(file, folder / name, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            out << "cannot offer " << file << ": " << ec.message() << std::endl;
            return false;
        }
        bytes += fs::file_size(folder / name, ec);
        ++count;
    }
    for (int i = 1; i <= options.generateCount; ++i) {
        const fs::path path = folder / ("data" + std::to_string(i) + ".dat");
        if (!WriteGenerated(path, i, options.generateSize)) {
            out << "cannot write " << path.string() << std::endl;
            return false;
        }
        bytes += options.generateSize;
        ++count;
    }
    out << "export: " << count << " data files, " << bytes << " bytes" << std::endl;
    return true;
}

} // namespace

int RunDevice(const Options& options, std::ostream& out) {
    const fs::path folder = fs::path(options.root) / (options.exportMode ? "Export" : "Import");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        out << "cannot create " << folder.string() << ": " << ec.message() << std::endl;
        return 2;
    }
    if (options.exportMode && !PrepareExport(options, folder, out))
        return 2;
    const fs::path ready = folder / (options.exportMode ? "export.tmp" : "import.tmp");
    const fs::path start = folder / "start.tmp";
    const fs::path end = folder / "end.tmp";
    // The ready marker comes last, once everything it announces is in place.
    if (!Touch(ready)) {
        out << "cannot create " << ready.string() << std::endl;
        return 2;
    }
    out << "ready: " << ready.filename().string() << std::endl;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool taken = false, started = false, ended = false;
    std::string state = FolderState(folder);
    auto changed = Clock::now();
    while (Clock::now() < deadline) {
        if (!taken && !fs::exists(ready, ec)) {
            taken = true;
            out << "taken: " << ready.filename().string() << std::endl;
        }
        if (const std::string now = FolderState(folder); now != state) {
            state = now;
            changed = Clock::now();
        }
        if (options.exportMode && options.reofferMs > 0 && taken && !fs::exists(end, ec) &&
            Clock::now() - changed >= std::chrono::milliseconds(options.reofferMs)) {
            const auto files = Files(folder);
            const bool left = std::any_of(files.begin(), files.end(), [](const auto& entry) {
                return !IsMarker(entry.path().filename().string());
            });
            if (!left) {
                out << "no data files left" << std::endl;
                break;
            }
            if (!Touch(ready)) {
                out << "cannot create " << ready.string() << std::endl;
                break;
            }
            taken = false;
            changed = Clock::now();
            out << "offered again: " << ready.filename().string() << std::endl;
            continue;
        }
        // Markers of an earlier transfer count only once this one has begun.
        if (taken && !started && fs::exists(start, ec)) {
            started = true;
            out << "start.tmp: present" << std::endl;
        }
        if (taken && fs::exists(end, ec)) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    out << "end.tmp: " << (ended ? "present" : "missing") << std::endl;

    if (options.exportMode) {
        int left = 0;
        for (const auto& entry : Files(folder)) {
            const std::string name = entry.path().filename().string();
            if (IsMarker(name))
                continue;
            out << "left: " << name << " " << entry.file_size(ec) << std::endl;
            ++left;
        }
        out << "data files left: " << left << std::endl;
    } else {
        int received = 0;
        for (const auto& entry : Files(folder)) {
            const std::string name = entry.path().filename().string();
            if (IsMarker(name))
                continue;
            out << "received: " << name << " " << entry.file_size(ec) << std::endl;
            ++received;
        }
        out << "files received: " << received << std::endl;
    }
    return ended ? 0 : 1;
}

} // namespace cedevice
