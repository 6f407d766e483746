// Whole-program runs of Quorrin32 in "ActiveSync" mode with Brenlo, both copied into a temporary
// program directory, and ce-device playing the handheld on a device root.
#include "platform/PeerWindows.h"

#include "platform/Process.h"
#include "support/Files.h"
#include "support/Processes.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 120000;

class BridgeProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        fs::create_directories(programDir_ / "Daten");
        fs::create_directories(root_);
        fs::create_directories(runDir_);
        for (const char* program : {"Quorrin32", "Brenlo"})
            fs::copy_file(fs::path(QUORRIN_BIN_DIR) / program, programDir_ / program);
        testfiles::Put(programDir_ / "QUORRIN.INI",
                       "[Quorrin]\r\nComaddress=ActiveSync\r\nFilename=ZEMREC\r\n"
                       "[Platform]\r\nDeviceRoot=" +
                           root_.string() + "\r\n");
        // This process looks for the bridge's window in the programs' runtime directory.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = runtime;
        setenv("XDG_RUNTIME_DIR", runDir_.c_str(), 1);
    }
    void TearDown() override {
        if (receiver_.state() != QProcess::NotRunning) {
            receiver_.terminate();
            if (!testprocesses::Finished(receiver_, 20000))
                receiver_.kill();
            receiver_.waitForFinished(5000);
        }
        for (QProcess* device : devices_) {
            device->kill();
            device->waitForFinished(5000);
            delete device;
        }
        KillLeftBridges();
        if (savedRuntime_)
            setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // After a failed case: a bridge whose receiver was killed would wait for a device forever.
    // Its windows are named "w-<pid>-<n>" in the runtime directory.
    void KillLeftBridges() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(runDir_ / "quorrin", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("w-", 0) != 0)
                continue;
            const long pid = std::atol(name.c_str() + 2);
            if (pid > 0 && pid != getpid())
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    void StartReceiver() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runDir_.string()));
        env.insert("QUORRIN_LOCK_DIR", QString::fromStdString(runDir_.string()));
        env.insert("QUORRIN_DIALOG_LOG", QString::fromStdString(dialogLog_.string()));
        receiver_.setProcessEnvironment(env);
        receiver_.setWorkingDirectory(QString::fromStdString(programDir_.string()));
        receiver_.start(QString::fromStdString((programDir_ / "Quorrin32").string()), {});
        ASSERT_TRUE(receiver_.waitForStarted(20000));
    }
    // The handheld offers `files` as its data files.
    QProcess* StartDevice(const std::vector<fs::path>& files, const QStringList& options = {}) {
        auto* device = new QProcess;
        devices_.push_back(device);
        QStringList args = QStringList{"--root", QString::fromStdString(root_.string())} + options +
                           QStringList{"export"};
        for (const fs::path& file : files)
            args << QString::fromStdString(file.string());
        device->start(QUORRIN_BIN_DIR "/ce-device", args);
        EXPECT_TRUE(device->waitForStarted(20000));
        return device;
    }
    // The window of a bridge other than `previous` (a new bridge process).
    platform::PeerWindowHandle AwaitBridgeOtherThan(const platform::PeerWindowHandle& previous) {
        platform::PeerWindowHandle found;
        const bool appeared = QTest::qWaitFor(
            [&] {
                found = platform::FindPeerWindow(std::nullopt, "Tessaly Server");
                return found && !(found == previous);
            },
            kWaitMs);
        return appeared ? found : platform::PeerWindowHandle{};
    }
    // The bridge has begun to copy: the temp file grows.
    bool AwaitCopyUnderWay() {
        return QTest::qWaitFor(
            [&] {
                std::error_code ec;
                return fs::file_size(TempFile(), ec) > 0 && !ec;
            },
            kWaitMs);
    }
    // A data file of `lines` records after its header line.
    static std::string Inventory(int lines) {
        std::string data = "ADdata    inventory\r\n";
        for (int i = 0; i < lines; ++i)
            data += "AB" + std::to_string(1000000 + i) + " counted stock\r\n";
        return data;
    }
    bool AwaitFile(const fs::path& path, const std::string& content) {
        return QTest::qWaitFor([&] { return testfiles::Get(path) == content; }, kWaitMs);
    }
    // Closes the receiver as the session's end does; it takes its bridge along.
    void CloseReceiver() {
        receiver_.terminate();
        ASSERT_TRUE(testprocesses::Finished(receiver_, 20000));
        EXPECT_EQ(receiver_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(receiver_.exitCode(), 0);
        EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
    }
    fs::path Stored(const std::string& name) const { return programDir_ / "Daten" / name; }
    fs::path TempFile() const { return programDir_ / "quorrin.$$$"; }
    // Data not stored, kept beside the temp file ("quorrin.$$$.<yyyymmdd-hhmmss>[.n]").
    std::vector<fs::path> KeptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(programDir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("quorrin.$$$.", 0) == 0 && name != "quorrin.$$$.stored" &&
                name != "quorrin.$$$.taken")
                kept.push_back(entry.path());
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    }
    std::vector<std::string> DialogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(testfiles::Get(dialogLog_));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The process of a published window: its socket is "w-<pid>-<n>".
    static int64_t OwnerOf(const platform::PeerWindowHandle& window) {
        return std::atol(fs::path(window.address).filename().string().c_str() + 2);
    }
    std::string DeviceFileNames() const {
        std::string names;
        std::error_code ec;
        std::vector<std::string> sorted;
        for (const auto& entry : fs::directory_iterator(root_ / "Export", ec))
            sorted.push_back(entry.path().filename().string());
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& name : sorted)
            names += (names.empty() ? "" : " ") + name;
        return names;
    }

    QTemporaryDir temp_;
    fs::path base_ = temp_.path().toStdString();
    fs::path programDir_ = base_ / "program";
    fs::path root_ = base_ / "handheld";
    fs::path runDir_ = base_ / "run";
    fs::path dialogLog_ = base_ / "dialogs.log";
    std::optional<std::string> savedRuntime_;
    QProcess receiver_;
    std::vector<QProcess*> devices_;
};

TEST_F(BridgeProgramTest, StoresTheHandheldsFilesAndStartsANewBridgeForEachCycle) {
    const std::string first = "ADfirst   inventory\r\nAB4711 0012\r\nAB4712 0003\r\n";
    const std::string second = "ADsecond  inventory\r\nAB0815 0001\r\n";
    testfiles::Put(base_ / "first.dat", first);
    testfiles::Put(base_ / "second.dat", second);
    StartReceiver();
    const platform::PeerWindowHandle firstBridge = AwaitBridgeOtherThan({});
    ASSERT_TRUE(firstBridge);

    QProcess* device = StartDevice({base_ / "first.dat"});
    ASSERT_TRUE(AwaitFile(Stored("ZEMREC.001"), first));
    ASSERT_TRUE(testprocesses::Finished(*device, kWaitMs));
    const std::string report = device->readAllStandardOutput().toStdString();
    EXPECT_EQ(device->exitCode(), 0) << report;
    EXPECT_NE(report.find("data files left: 0"), std::string::npos) << report;

    // The next cycle has a bridge of its own, which brings the next reception.
    ASSERT_TRUE(AwaitBridgeOtherThan(firstBridge));
    StartDevice({base_ / "second.dat"});
    ASSERT_TRUE(AwaitFile(Stored("ZEMREC.002"), second));
    EXPECT_EQ(testfiles::Get(Stored("ZEMREC.001")), first);

    CloseReceiver();
    EXPECT_FALSE(fs::exists(dialogLog_)) << testfiles::Get(dialogLog_);
    EXPECT_EQ(testfiles::Get(programDir_ / "quorrin.log").find("Fehler"), std::string::npos);
}

// Before anything left the handheld, what the broken copy brought is emptied: the data come again
// and no box stops the unattended receiver.
TEST_F(BridgeProgramTest, PulledLinkMidCopyStoresNothingAndLeavesTheDataOnTheHandheld) {
    // Big enough that the copy, 100 bytes a report, is still running when the link goes.
    std::string big = "ADbig     inventory\r\n";
    for (int i = 0; i < 200000; ++i)
        big += "AB" + std::to_string(1000000 + i) + " counted stock of the shelf\r\n";
    const std::string small = "ADsmall   inventory\r\nAB0001 0001\r\n";
    testfiles::Put(base_ / "big.dat", big);
    testfiles::Put(base_ / "small.dat", small);
    StartReceiver();
    const platform::PeerWindowHandle firstBridge = AwaitBridgeOtherThan({});
    ASSERT_TRUE(firstBridge);

    StartDevice({base_ / "big.dat"});
    const fs::path tempFile = programDir_ / "quorrin.$$$";
    ASSERT_TRUE(AwaitCopyUnderWay());
    const fs::path pulled = base_ / "handheld.pulled";
    fs::rename(root_, pulled);

    // The receiver has given the transfer up and waits with a new bridge.
    ASSERT_TRUE(AwaitBridgeOtherThan(firstBridge));
    EXPECT_TRUE(fs::is_empty(programDir_ / "Daten"));
    EXPECT_EQ(testfiles::Get(pulled / "Export" / "big.dat"), big);
    EXPECT_TRUE(fs::exists(pulled / "Export" / "start.tmp"));
    EXPECT_FALSE(fs::exists(pulled / "Export" / "end.tmp"));
    EXPECT_FALSE(fs::exists(tempFile)) << "the broken transfer must not be taken up again";
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_TRUE(DialogLines().empty());

    // Cradled again with one more file: the file left on the handheld comes too.
    fs::rename(pulled, root_);
    StartDevice({base_ / "small.dat"});
    ASSERT_TRUE(AwaitFile(Stored("ZEMREC.002"), small));
    EXPECT_EQ(testfiles::Get(Stored("ZEMREC.001")), big);
    EXPECT_FALSE(fs::exists(Stored("ZEMREC.003")));

    CloseReceiver();
    EXPECT_TRUE(DialogLines().empty());
}

// Every number is in use: each reception the bridge brings is kept and named, and the receiver
// goes on with a new bridge.
TEST_F(BridgeProgramTest, DataThatCannotBeStoredAreKeptAndTheReceiverGoesOn) {
    for (int n = 1; n <= 255; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "ZEMREC.%03d", n);
        testfiles::Put(Stored(name), "taken");
    }
    const std::string first = "ADfirst   inventory\r\nAB4711 0012\r\n";
    const std::string second = "ADsecond  inventory\r\nAB0815 0001\r\n";
    testfiles::Put(base_ / "first.dat", first);
    testfiles::Put(base_ / "second.dat", second);
    StartReceiver();
    platform::PeerWindowHandle bridge = AwaitBridgeOtherThan({});
    ASSERT_TRUE(bridge);

    for (const std::string* data : {&first, &second}) {
        const size_t keptBefore = KeptFiles().size();
        StartDevice({data == &first ? base_ / "first.dat" : base_ / "second.dat"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return KeptFiles().size() == keptBefore + 1; }, kWaitMs));
        EXPECT_EQ(testfiles::Get(KeptFiles().back()), *data);
        bridge = AwaitBridgeOtherThan(bridge);
        ASSERT_TRUE(bridge) << "the receiver goes on";
        EXPECT_EQ(DeviceFileNames(), "end.tmp start.tmp");
    }
    EXPECT_EQ(receiver_.state(), QProcess::Running);
    CloseReceiver();
    const std::vector<std::string> boxes = DialogLines();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].rfind("error\tKeine freie ZEMREC-Nummer", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[1],
              "error\tNicht gespeicherte Empfangsdaten aufbewahrt in " + KeptFiles()[0].string());
    EXPECT_EQ(boxes[3],
              "error\tNicht gespeicherte Empfangsdaten aufbewahrt in " + KeptFiles()[1].string());
    const std::string log = testfiles::Get(programDir_ / "quorrin.log");
    EXPECT_NE(log.find("  Fehler:  Nicht gespeicherte Empfangsdaten aufbewahrt in " +
                       KeptFiles()[1].string()),
              std::string::npos);
}

// The receiver closed just as the bridge took the data off the handheld: they are stored before
// the program ends, or kept at its next start; never lost, never stored twice.
TEST_F(BridgeProgramTest, ClosingAsTheBridgeFinishesLosesNothing) {
    const std::string data = Inventory(20000);
    testfiles::Put(base_ / "data.dat", data);
    StartReceiver();
    ASSERT_TRUE(AwaitBridgeOtherThan({}));
    StartDevice({base_ / "data.dat"});
    // The data file leaves the handheld only once every byte is on the disk here.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fs::exists(root_ / "Export" / "start.tmp") &&
                   !fs::exists(root_ / "Export" / "data.dat");
        },
        kWaitMs));
    receiver_.terminate();
    ASSERT_TRUE(testprocesses::Finished(receiver_, 20000));
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));

    // The next start finds what the first run did not store.
    StartReceiver();
    ASSERT_TRUE(AwaitBridgeOtherThan({}));
    const bool stored = fs::exists(Stored("ZEMREC.001"));
    const std::vector<fs::path> kept = KeptFiles();
    EXPECT_NE(stored, kept.size() == 1) << "stored or kept, once";
    EXPECT_EQ(testfiles::Get(stored ? Stored("ZEMREC.001") : kept.at(0)), data);
    EXPECT_FALSE(fs::exists(Stored("ZEMREC.002")));
    CloseReceiver();
}

// A receiver killed while its bridge waits for the handheld: the bridge left behind takes
// nothing, and the next run ends it (if it has not ended itself) and fetches the data.
TEST_F(BridgeProgramTest, BridgeOfAKilledReceiverTakesNothing) {
    const std::string data = "ADdata    inventory\r\nAB4711 0012\r\n";
    testfiles::Put(base_ / "data.dat", data);
    StartReceiver();
    const platform::PeerWindowHandle orphan = AwaitBridgeOtherThan({});
    ASSERT_TRUE(orphan);
    receiver_.kill();
    ASSERT_TRUE(testprocesses::Finished(receiver_, 20000));
    StartDevice({base_ / "data.dat"});
    // Long enough for the orphan's status report and its marker poll.
    QTest::qWait(4500);
    EXPECT_EQ(DeviceFileNames(), "data.dat export.tmp");
    EXPECT_FALSE(fs::exists(TempFile()));

    StartReceiver();
    const platform::PeerWindowHandle bridge = AwaitBridgeOtherThan(orphan);
    ASSERT_TRUE(bridge);
    EXPECT_FALSE(platform::ProcessRunning(OwnerOf(orphan)));
    ASSERT_TRUE(AwaitFile(Stored("ZEMREC.001"), data));
    CloseReceiver();
    EXPECT_TRUE(KeptFiles().empty());
}

// A bridge killed before its final status, while it waits for the handheld and while it copies:
// each time the receiver notes it in its log, starts a new bridge without a box, and the data
// arrive through it, once.
TEST_F(BridgeProgramTest, KilledBridgeIsReplacedAndTheDataComeThroughTheNextOne) {
    const std::string data = Inventory(20000);
    testfiles::Put(base_ / "data.dat", data);
    StartReceiver();
    const platform::PeerWindowHandle waiting = AwaitBridgeOtherThan({});
    ASSERT_TRUE(waiting);
    ::kill(static_cast<pid_t>(OwnerOf(waiting)), SIGKILL);
    const platform::PeerWindowHandle copying = AwaitBridgeOtherThan(waiting);
    ASSERT_TRUE(copying) << "a new bridge after the first one was killed";

    // The device program offers what it still holds again when the bridge went half-way.
    QProcess* device = StartDevice({base_ / "data.dat"}, {"--reoffer", "3000"});
    // Copying: nothing has left the handheld yet.
    ASSERT_TRUE(AwaitCopyUnderWay());
    ::kill(static_cast<pid_t>(OwnerOf(copying)), SIGKILL);
    ASSERT_TRUE(AwaitBridgeOtherThan(copying)) << "a new bridge after the second one was killed";
    ASSERT_TRUE(AwaitFile(Stored("ZEMREC.001"), data));
    ASSERT_TRUE(testprocesses::Finished(*device, kWaitMs));
    const std::string report = device->readAllStandardOutput().toStdString();
    EXPECT_EQ(device->exitCode(), 0) << report;
    EXPECT_NE(report.find("offered again: export.tmp"), std::string::npos) << report;
    EXPECT_NE(report.find("data files left: 0"), std::string::npos) << report;

    CloseReceiver();
    EXPECT_FALSE(fs::exists(Stored("ZEMREC.002")));
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_TRUE(DialogLines().empty());
    const std::string log = testfiles::Get(programDir_ / "quorrin.log");
    const std::string line = "  Fehler:  Brenlo wurde ohne Abschlussmeldung beendet\r\n";
    size_t lines = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_EQ(log.find("Fehler", log.rfind(line) + line.size()), std::string::npos) << log;
}

// Both programs refuse to run without the one runtime directory of the user, and say why.
TEST_F(BridgeProgramTest, UnusableRuntimeDirectoryStopsBothProgramsWithItsReason) {
    fs::create_directories(base_ / "elsewhere");
    fs::create_directory_symlink(base_ / "elsewhere", runDir_ / "quorrin");
    const std::string place = (runDir_ / "quorrin").string();
    StartReceiver();
    ASSERT_TRUE(testprocesses::Finished(receiver_, 20000));
    EXPECT_EQ(receiver_.exitCode(), 1);
    QProcess bridge;
    bridge.setProcessEnvironment(receiver_.processEnvironment());
    bridge.start(QString::fromStdString((programDir_ / "Brenlo").string()),
                 {"r", QString::fromStdString(TempFile().string())});
    ASSERT_TRUE(testprocesses::Finished(bridge, 20000));

    EXPECT_EQ(DialogLines(),
              (std::vector<std::string>{"error\tQuorrin kann nicht starten: " + place +
                                            " ist nicht benutzbar (ist ein symbolischer Link).",
                                        "error\tDas Laufzeitverzeichnis " + place +
                                            " ist nicht benutzbar: ist ein symbolischer Link"}));
    EXPECT_TRUE(fs::is_empty(base_ / "elsewhere"));
}

} // namespace
