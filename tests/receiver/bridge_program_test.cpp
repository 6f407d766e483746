// Whole-program runs of Quorrin32 in "ActiveSync" mode with Brenlo, both copied into a temporary
// program directory, and ce-device playing the handheld on a device root.
#include "platform/PeerWindows.h"

#include "support/Processes.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class BridgeProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        fs::create_directories(programDir_ / "Daten");
        fs::create_directories(root_);
        fs::create_directories(runDir_);
        for (const char* program : {"Quorrin32", "Brenlo"})
            fs::copy_file(fs::path(QUORRIN_BIN_DIR) / program, programDir_ / program);
        WriteFile(programDir_ / "QUORRIN.INI",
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
        env.insert("QUORRIN_DIALOG_LOG", QString::fromStdString(dialogLog_.string()));
        receiver_.setProcessEnvironment(env);
        receiver_.setWorkingDirectory(QString::fromStdString(programDir_.string()));
        receiver_.start(QString::fromStdString((programDir_ / "Quorrin32").string()), {});
        ASSERT_TRUE(receiver_.waitForStarted(20000));
    }
    // The handheld offers `files` as its data files.
    QProcess* StartDevice(const std::vector<fs::path>& files) {
        auto* device = new QProcess;
        devices_.push_back(device);
        QStringList args = {"--root", QString::fromStdString(root_.string()), "export"};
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
    bool AwaitFile(const fs::path& path, const std::string& content) {
        return QTest::qWaitFor([&] { return ReadFile(path) == content; }, kWaitMs);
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
    WriteFile(base_ / "first.dat", first);
    WriteFile(base_ / "second.dat", second);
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
    EXPECT_EQ(ReadFile(Stored("ZEMREC.001")), first);

    CloseReceiver();
    EXPECT_FALSE(fs::exists(dialogLog_)) << ReadFile(dialogLog_);
    EXPECT_EQ(ReadFile(programDir_ / "quorrin.log").find("Fehler"), std::string::npos);
}

TEST_F(BridgeProgramTest, PulledLinkMidCopyStoresNothingAndLeavesTheDataOnTheHandheld) {
    // Big enough that the copy, 100 bytes a report, is still running when the link goes.
    std::string big = "ADbig     inventory\r\n";
    for (int i = 0; i < 200000; ++i)
        big += "AB" + std::to_string(1000000 + i) + " counted stock of the shelf\r\n";
    const std::string small = "ADsmall   inventory\r\nAB0001 0001\r\n";
    WriteFile(base_ / "big.dat", big);
    WriteFile(base_ / "small.dat", small);
    StartReceiver();
    const platform::PeerWindowHandle firstBridge = AwaitBridgeOtherThan({});
    ASSERT_TRUE(firstBridge);

    StartDevice({base_ / "big.dat"});
    const fs::path tempFile = programDir_ / "quorrin.$$$";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::error_code ec;
            return fs::file_size(tempFile, ec) > 0 && !ec;
        },
        kWaitMs));
    const fs::path pulled = base_ / "handheld.pulled";
    fs::rename(root_, pulled);

    // The receiver has given the transfer up and waits with a new bridge.
    ASSERT_TRUE(AwaitBridgeOtherThan(firstBridge));
    EXPECT_TRUE(fs::is_empty(programDir_ / "Daten"));
    EXPECT_EQ(ReadFile(pulled / "Export" / "big.dat"), big);
    EXPECT_TRUE(fs::exists(pulled / "Export" / "start.tmp"));
    EXPECT_FALSE(fs::exists(pulled / "Export" / "end.tmp"));
    EXPECT_FALSE(fs::exists(tempFile)) << "the broken transfer must not be taken up again";

    // Cradled again with one more file: the file left on the handheld comes too.
    fs::rename(pulled, root_);
    StartDevice({base_ / "small.dat"});
    ASSERT_TRUE(AwaitFile(Stored("ZEMREC.002"), small));
    EXPECT_EQ(ReadFile(Stored("ZEMREC.001")), big);
    EXPECT_FALSE(fs::exists(Stored("ZEMREC.003")));

    CloseReceiver();
    EXPECT_FALSE(fs::exists(dialogLog_)) << ReadFile(dialogLog_);
}

} // namespace
