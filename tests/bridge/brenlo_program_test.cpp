/*
 * Runs the bridge as a child process against a device program that works on the same directory,
 * while the test process owns the window the bridge reports to. The fixture gives them a program
 * folder, runtime directory and dialog log under one temporary directory. Its window records the
 * status messages and, on DONE or ERROR, asks the bridge to close. A typical test therefore starts
 * the processes, waits for the bridge to end, and then compares the trace, the exit code and the
 * files on both sides.
 */
#include "BridgeFixture.h"

#include "platform/PeerWindows.h"

#include "support/Processes.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bridge;
using namespace bridgetest;

namespace {

// Brenlo copied into a program folder of its own whose QUORRIN.INI names the device root;
// this test process plays the receiving program's window "TRecForm".
class BrenloProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        fs::create_directories(programDir_);
        fs::copy_file(fs::path(QUORRIN_BIN_DIR) / "Brenlo", programDir_ / "Brenlo");
        WriteFile(programDir_ / "QUORRIN.INI",
                  "[Platform]\r\nDeviceRoot=" + root_.string() + "\r\n");
        // The old values must be saved before setenv replaces them. The children inherit this
        // environment when they start, which is how the bridge learns of the dialog log.
        Remember("XDG_RUNTIME_DIR");
        Remember("QUORRIN_DIALOG_LOG");
        setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
        setenv("QUORRIN_DIALOG_LOG", dialogLog_.c_str(), 1);
        peer_ = std::make_unique<platform::PeerWindow>(
            "TRecForm", "Quorrin32", [this](platform::PeerMessage m, uint64_t wParam, int64_t l) {
                if (m != message_)
                    return int64_t{0};
                statuses_.Add(static_cast<int>(wParam), l);
                // Either status is the last of a transfer. The close request goes out from inside
                // the handler, before the report is answered.
                if (wParam == STATUS_DONE || wParam == STATUS_ERROR)
                    CloseBridge();
                return int64_t{0};
            });
    }
    void TearDown() override {
        for (QProcess* process : {&bridge_, &device_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // The window goes while XDG_RUNTIME_DIR still has the value it was created under; the loop
        // below puts the old one back.
        peer_.reset();
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        // An unset variable is kept as nullopt, apart from an empty one, so that TearDown unsets
        // it again.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    // As the receiving program does: ask until no window "Tessaly Server" is left.
    void CloseBridge() {
        while (const auto window = platform::FindPeerWindow(std::nullopt, "Tessaly Server")) {
            platform::SendPeerMessage(window, message_, 0, 0);
            // The count runs over the whole test, not one call. It ends the loop when a window
            // stays, and the test then fails on its own checks instead of hanging.
            if (++closeSends_ > 1000)
                return;
        }
    }
    void StartBridge() {
        bridge_.start(QString::fromStdString((programDir_ / "Brenlo").string()),
                      {"r", QString::fromStdString(local_.string())});
        // A failed ASSERT leaves only this helper, not the test that called it. Success means that
        // the process runs, not that its window exists yet.
        ASSERT_TRUE(bridge_.waitForStarted(20000));
    }
    void StartDevice(const QStringList& arguments) {
        // The root is the one SetUp wrote to QUORRIN.INI as DeviceRoot, so both programs see the
        // same files.
        QStringList all = {"--root", QString::fromStdString(root_.string()), "--timeout", "60"};
        device_.start(QUORRIN_BIN_DIR "/ce-device", all + arguments);
        ASSERT_TRUE(device_.waitForStarted(20000));
    }
    bool BridgeEnds() { return testprocesses::Finished(bridge_, 30000); }
    // The progress and end reports, without the connection reports around them.
    std::string TransferTrace() const {
        std::istringstream tokens(statuses_.Trace());
        std::string token, out;
        while (tokens >> token) {
            // How many connection reports come depends on timing, so a fixed expectation must
            // leave them out: "NC C P33 P100 DONE" becomes "P33 P100 DONE".
            if (token != "C" && token != "NC")
                out += (out.empty() ? "" : " ") + token;
        }
        return out;
    }

    // Declared first because base_ and the paths after it are built from it. It is also destroyed
    // last, after the process objects below, so the directory outlives them.
    QTemporaryDir temp_;
    fs::path base_ = temp_.path().toStdString();
    fs::path programDir_ = base_ / "program";
    fs::path root_ = base_ / "handheld";
    fs::path local_ = base_ / "quorrin.$$$";
    std::string dialogLog_ = (base_ / "dialogs.log").string();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    const platform::PeerMessage message_ = platform::RegisterPeerMessage("WM_TESSALY_MESSAGE");
    std::unique_ptr<platform::PeerWindow> peer_;
    StatusLog statuses_;
    int closeSends_ = 0;
    QProcess bridge_, device_;
};

TEST_F(BrenloProgramTest, FetchesTheHandheldsDataFilesAndEndsOnThePeersRequest) {
    StartBridge();
    // The device starts only after this report, so the bridge is seen to go from not connected to
    // connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses_.Has(STATUS_NOT_CONNECTED); }, 20000));
    EXPECT_FALSE(statuses_.Has(STATUS_CONNECTED));

    StartDevice(
        {"export", QUORRIN_TEST_DATA "/bridge/first.dat", QUORRIN_TEST_DATA "/bridge/second.dat"});
    ASSERT_TRUE(BridgeEnds());
    ASSERT_TRUE(testprocesses::Finished(device_, 30000));

    EXPECT_EQ(bridge_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge_.exitCode(), 0);
    EXPECT_TRUE(statuses_.Has(STATUS_CONNECTED));
    // Files of 250 and 50 bytes read in steps of 100 give this trace: 100, 200 and 250 of 300 are
    // 33, 66 and 83 percent, the read that finds the end repeats 83, and the second file gives 100
    // twice in the same way.
    EXPECT_EQ(TransferTrace(), "P33 P66 P83 P83 P100 P100 DONE");
    EXPECT_EQ(ReadFile(local_), ReadFile(QUORRIN_TEST_DATA "/bridge/first.dat") +
                                    ReadFile(QUORRIN_TEST_DATA "/bridge/second.dat"));
    const std::string report = device_.readAllStandardOutput().toStdString();
    EXPECT_EQ(device_.exitCode(), 0) << report;
    EXPECT_NE(report.find("end.tmp: present"), std::string::npos) << report;
    EXPECT_NE(report.find("data files left: 0"), std::string::npos) << report;
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
    // The log appears with the first box, so a missing file means that none was shown; otherwise
    // its text is printed.
    EXPECT_FALSE(fs::exists(dialogLog_)) << ReadFile(dialogLog_);
}

TEST_F(BrenloProgramTest, NothingMarkedShowsItsBoxAndReportsDone) {
    StartBridge();
    StartDevice({"export", "--generate", "0:0"});
    ASSERT_TRUE(BridgeEnds());

    EXPECT_EQ(bridge_.exitCode(), 0);
    EXPECT_EQ(TransferTrace(), "DONE");
    // Kind, tab and text make up an entry. Comparing the whole log also shows that no second box
    // came.
    EXPECT_EQ(ReadFile(dialogLog_), "information\t*** Keine Dateien wurden markiert! ***\n");
    EXPECT_FALSE(fs::exists(local_));
}

// In receive mode the bridge copies only for the window it found at start: without one, or
// once that is gone, it ends and leaves the handheld as it is.
TEST_F(BrenloProgramTest, WithoutItsPeerTheBridgeEndsAndTheHandheldKeepsItsFiles) {
    std::string big;
    // Each line has 38 bytes, since the number keeps seven digits, so the file has 760,000. The
    // first progress report thus comes long before the copy is complete.
    for (int i = 0; i < 20000; ++i)
        big += "AB" + std::to_string(1000000 + i) + " counted stock of the shelf\r\n";
    WriteFile(base_ / "big.dat", big);
    for (const bool foundAtStart : {false, true}) {
        SCOPED_TRACE(foundAtStart ? "peer gone mid-copy" : "no peer at start");
        fs::remove_all(root_);
        fs::remove(local_);
        statuses_.Clear();
        // Removes the window SetUp made, or the one of the round before, so the first round starts
        // with no receiver at all.
        peer_.reset();
        // The peer goes while it handles the first progress report, before it answers.
        if (foundAtStart)
            peer_ = std::make_unique<platform::PeerWindow>(
                "TRecForm", "Quorrin32", [&](platform::PeerMessage, uint64_t wParam, int64_t) {
                    if (wParam == STATUS_PROGRESS)
                        peer_.reset();
                    return int64_t{0};
                });
        StartDevice({"export", QString::fromStdString((base_ / "big.dat").string())});
        StartBridge();
        // Nothing calls CloseBridge in this test: the bridge has to end by itself.
        ASSERT_TRUE(BridgeEnds());
        // In the second round this also proves that a progress report arrived, since only that
        // empties peer_.
        EXPECT_FALSE(peer_);
        EXPECT_EQ(bridge_.exitCode(), 0);
        EXPECT_EQ(ReadFile(root_ / "Export" / "big.dat"), big);
        EXPECT_FALSE(fs::exists(root_ / "Export" / "end.tmp"));
        // Without a peer at start the bridge has not touched the marker; otherwise it took it
        // before the copy began. The local file below is the reverse: it exists only once a copy
        // has started.
        EXPECT_EQ(fs::exists(root_ / "Export" / "export.tmp"), !foundAtStart);
        EXPECT_EQ(fs::exists(local_), foundAtStart);
        device_.kill();
        device_.waitForFinished(5000);
    }
}

// The local file may lie where other users can write (a shared temp directory): what is no
// regular file, a link planted at its name, or a file another user made or everyone may change is
// never written. The peer hears of a failure and the handheld keeps its data; nothing waits on
// a FIFO.
TEST_F(BrenloProgramTest, LocalFileThatIsNoRegularFileOrNotTheUsersOwnIsRefused) {
    const fs::path victim = base_ / "victim.txt";
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(local_.c_str(), 0600), 0); }},
        {"a link to another file", [&] { fs::create_symlink(victim, local_); }},
        {"a link to a name of the attacker's choice",
         [&] { fs::create_symlink(base_ / "chosen", local_); }},
        {"a file everyone may write",
         [&] {
             WriteFile(local_, "planted\n");
             // Leaves mode 0666: read and write for everyone, execute for no one.
             fs::permissions(local_, fs::perms::all & ~fs::perms::others_exec &
                                         ~fs::perms::group_exec & ~fs::perms::owner_exec);
             // Giving it to another user needs root; everyone may write it either way.
             [[maybe_unused]] const int given = chown(local_.c_str(), geteuid() + 4242, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        // Removes a planted link itself, not the file it points to.
        fs::remove(local_);
        statuses_.Clear();
        WriteFile(victim, "the victim's\n");
        // An ASSERT inside the lambda returns only from the lambda; this wrapper makes its failure
        // end the test.
        ASSERT_NO_FATAL_FAILURE(c.plant());
        StartDevice({"export", QUORRIN_TEST_DATA "/bridge/first.dat"});
        StartBridge();
        ASSERT_TRUE(BridgeEnds());
        EXPECT_EQ(bridge_.exitCode(), 0);
        // No progress comes before the error: the refusal falls before the first byte is copied.
        // The handler then closes the bridge, hence exit code 0.
        EXPECT_EQ(TransferTrace(), "ERROR");
        EXPECT_EQ(ReadFile(root_ / "Export" / "first.dat"),
                  ReadFile(QUORRIN_TEST_DATA "/bridge/first.dat"));
        EXPECT_FALSE(fs::exists(root_ / "Export" / "end.tmp"));
        EXPECT_EQ(ReadFile(victim), "the victim's\n");
        // The link dangles, so opening it for creation would have made this file.
        EXPECT_FALSE(fs::exists(base_ / "chosen"));
        // The link is not followed here, and a FIFO is left out because reading it would block
        // without a writer. Only the planted regular file is compared.
        if (fs::is_regular_file(fs::symlink_status(local_))) {
            EXPECT_EQ(ReadFile(local_), "planted\n");
        }
        // The same QProcess object starts the next case's device, and it can run only one process
        // at a time.
        device_.kill();
        device_.waitForFinished(5000);
    }
}

// A bridge that cannot start gives its box's text on stderr too and ends with status 1: without
// its runtime directory, and without a display.
TEST_F(BrenloProgramTest, AStartThatFailsSaysWhyOnStderrAndEndsWithStatusOne) {
    fs::create_directories(base_ / "unusable");
    fs::permissions(base_ / "unusable", fs::perms::owner_all);
    fs::create_directories(base_ / "elsewhere");
    // The directory around it is the owner's alone, so the link standing at "quorrin" is the one
    // thing out of the ordinary.
    fs::create_directory_symlink(base_ / "elsewhere", base_ / "unusable" / "quorrin");
    // Taken after SetUp, so it still names the dialog log. The changed runtime directory reaches
    // only the child, not this process and its window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((base_ / "unusable").string()));
    bridge_.setProcessEnvironment(env);
    StartBridge();
    ASSERT_TRUE(BridgeEnds());
    EXPECT_EQ(bridge_.exitCode(), 1);
    const std::string box = ReadFile(dialogLog_);
    ASSERT_EQ(box.rfind("error\tDas Laufzeitverzeichnis ", 0), 0u) << box;
    // Past the tab that ends the kind, the entry must equal stderr to the last byte, newline
    // included.
    EXPECT_EQ(bridge_.readAllStandardError().toStdString(), box.substr(box.find('\t') + 1));

    // A fresh copy brings back the usable runtime directory, so only the display is missing in
    // this run.
    env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since a platform such as offscreen would let Qt start without any
    // display server.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    bridge_.setProcessEnvironment(env);
    StartBridge();
    ASSERT_TRUE(BridgeEnds());
    // Qt itself aborts when no platform plugin can be started, which would count as a crash; the
    // bridge has to notice the missing display earlier.
    EXPECT_EQ(bridge_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge_.exitCode(), 1);
    EXPECT_NE(bridge_.readAllStandardError().indexOf("Brenlo kann nicht starten: keine Anzeige"),
              -1);
}

TEST_F(BrenloProgramTest, EndsWhileStillWaitingForADevice) {
    StartBridge();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses_.Has(STATUS_NOT_CONNECTED); }, 20000));
    // With no device there is no DONE or ERROR to make the handler do this, so the test asks
    // directly.
    CloseBridge();
    ASSERT_TRUE(BridgeEnds()) << "a worker waiting for the device must not hold the process";
    EXPECT_EQ(bridge_.exitCode(), 0);
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
}

} // namespace
