#include "bridge/CommandLine.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/PeerWindows.h"
#include "platform/Process.h"
#include "platform/SerialPort.h"
#include "receiver/RecForm.h"
#include "receiver/common/BridgeLink.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/BridgeClient.h"
#include "receiver/settings/SettingsLoad.h"
#include "receiver/storing/ReceiveTempFile.h"
#include "support/FakeMainView.h"
#include "support/Files.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::PeerMessage;
using platform::PeerWindow;
using platform::PeerWindowHandle;

constexpr int kDone = BridgeClient::STATUS_DONE;
constexpr int kConnected = BridgeClient::STATUS_CONNECTED;

// The bridge's dialog window on a thread of its own (the bridge's user-interface thread), which
// serves its messages until the handler asks it to go. Every request is noted.
class BridgeWindowThread {
public:
    struct Request {
        PeerMessage message;
        uint64_t wParam;
        int64_t lParam;
        bool operator==(const Request&) const = default;
    };
    using Handler = std::function<void(BridgeWindowThread& self)>;
    explicit BridgeWindowThread(Handler handler) : handler_(std::move(handler)) {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            auto window = std::make_unique<PeerWindow>(
                "#32770", "Tessaly Server", [this](PeerMessage m, uint64_t wParam, int64_t l) {
                    {
                        std::lock_guard lock(mutex_);
                        requests_.push_back({m, wParam, l});
                    }
                    handler_(*this);
                    return int64_t{0};
                });
            ready.set_value();
            while (!gone_)
                platform::ServePeerMessages(20);
        });
        ready.get_future().wait();
    }
    ~BridgeWindowThread() {
        gone_ = true;
        thread_.join();
    }
    void Go() { gone_ = true; }
    std::vector<Request> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t Received() const { return Requests().size(); }

private:
    Handler handler_;
    std::atomic<bool> gone_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// A receiver context around the client, with its own runtime directory, a program directory
// whose "Brenlo" is a small script that notes its arguments, and the fake main window.
class BridgeClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime)
            savedRuntime_ = runtime;
        fs::create_directories(base_ / "run");
        setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
        // The lock's directory, where the note of the bridge started last lies: apart from the
        // runtime directory, which another environment of the same user may not share.
        fs::create_directories(base_ / "lock");
        fs::permissions(base_ / "lock", fs::perms::owner_all);
        setenv("QUORRIN_LOCK_DIR", (base_ / "lock").c_str(), 1);
        fs::create_directories(programDir_);
        fs::create_directories(base_ / "temp dir");
        ctx_.dirs.ProgramDir = programDir_.string();
        ctx_.dirs.StartDir = base_.string() + "/";
        ctx_.dirs.SettingsPath = (programDir_ / "QUORRIN.INI").string();
        ctx_.settings.TempFilePath = tempFile_.string();
        ctx_.settings.BridgeMode = true;
        ctx_.view = &view_;
        ctx_.pump = &virtualPump_;
        ctx_.port = &port_;
        ctx_.bridge = &client_;
        client_.FormCreate();
        platform::DialogHook::Install();
        platform::DialogHook::Clear();
    }
    void TearDown() override {
        ctx_.log.Close();
        platform::DialogHook::Uninstall();
        if (savedRuntime_)
            setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        unsetenv("QUORRIN_LOCK_DIR");
    }

    // The bridge program: notes its arguments one a line, then ends or stays.
    void InstallBridge(bool stays) {
        const fs::path program = programDir_ / "Brenlo";
        std::ofstream(program, std::ios::binary)
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
            << (stays ? "exec sleep 60\n" : "");
        fs::permissions(program, fs::perms::owner_all);
    }
    std::string BridgeArguments() const { return testfiles::Get(programDir_ / "Brenlo.args"); }
    // Starts the bridge and waits until it has run (and, when it does not stay, ended).
    void StartAndAwait(bool stays) {
        fs::remove(programDir_ / "Brenlo.args");
        InstallBridge(stays);
        StartBridge(ctx_);
        ASSERT_TRUE(client_.BridgePid());
        const int64_t pid = *client_.BridgePid();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !BridgeArguments().empty() && (stays || !platform::ProcessRunning(pid)); },
            20000));
    }
    std::optional<int64_t> Send(int status, int64_t lParam = 0) {
        return platform::SendPeerMessage(client_.WindowHandle(), client_.BridgeMessage(),
                                         static_cast<uint64_t>(status), lParam);
    }

    QTemporaryDir temp_;
    fs::path base_ = temp_.path().toStdString();
    fs::path programDir_ = base_ / "prog";
    fs::path tempFile_ = base_ / "temp dir" / "quorrin.$$$";
    std::optional<std::string> savedRuntime_;
    FakeMainView view_;
    platform::VirtualPump virtualPump_;
    platform::QtEventPump qtPump_;
    platform::FakeSerialPort port_{virtualPump_};
    ReceiverContext ctx_;
    BridgeClient client_{ctx_};
};

TEST_F(BridgeClientTest, StartsTheBridgeWithAnArgumentVectorAndWithoutTheOldTempFile) {
    std::ofstream(tempFile_) << "ADold data\r\n";
    MarkTempFileStored(tempFile_.string());
    ctx_.state.BridgeStatus = kDone;
    StartAndAwait(false);

    // Word for word, though the path holds a blank and "$$$".
    EXPECT_EQ(BridgeArguments(), "r\n" + tempFile_.string() + "\n");
    EXPECT_FALSE(fs::exists(tempFile_)) << "stored data are not stored a second time";
    EXPECT_FALSE(fs::exists(StoredMarkerPath(tempFile_.string())));
    EXPECT_TRUE(platform::DialogHook::Records().empty());
    EXPECT_EQ(ctx_.state.BridgeStatus, 0);
    EXPECT_FALSE(ctx_.state.PortFailed);
    EXPECT_EQ(platform::FindPeerWindow("TRecForm", std::nullopt), client_.WindowHandle());
    EXPECT_TRUE(client_.WindowHandle());
}

// Program and temp file beyond ASCII: the bridge is found by its UTF-8 name and gets the temp
// file's UTF-8 name on its command line, which it takes back to the receiver's CP1252 path.
TEST_F(BridgeClientTest, ProgramAndTempFileBeyondAsciiReachTheBridgeAsTheSystemNamesThem) {
    programDir_ = base_ / "Au\u00dfendienst";
    tempFile_ = base_ / "Au\u00dfendienst" / "Donn\u00e9es" / "quorrin.$$$";
    fs::create_directories(tempFile_.parent_path());
    ctx_.dirs.ProgramDir = base_.string() + "/Au\xDF" + "endienst";
    ctx_.settings.TempFilePath = ctx_.dirs.ProgramDir + "/Donn\xE9" + "es/quorrin.$$$";
    std::ofstream(tempFile_) << "ADold data\r\n";
    MarkTempFileStored(ctx_.settings.TempFilePath);
    StartAndAwait(false);
    EXPECT_EQ(BridgeArguments(), "r\n" + tempFile_.string() + "\n");
    EXPECT_FALSE(fs::exists(tempFile_));
    EXPECT_TRUE(platform::DialogHook::Records().empty());
    EXPECT_EQ(bridge::ParseBridgeArguments({"r", tempFile_.string()}).path,
              ctx_.settings.TempFilePath);
}

// The new bridge writes the temp file anew: data in it that were not stored and that a data file
// deleted on the handheld took along are kept first; those of a copy that broke off before are
// still on the handheld and go. When keeping cannot be done no bridge is started.
TEST_F(BridgeClientTest, UnstoredDataAreKeptBeforeTheBridgeStarts) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "a file left the handheld" : "the copy broke off before");
        platform::DialogHook::Clear();
        std::ofstream(tempFile_) << "ADnot stored\r\n";
        if (taken)
            std::ofstream(TakenMarkPath(tempFile_.string())) << "";
        StartAndAwait(false);
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(tempFile_.parent_path()))
            left.push_back(entry.path());
        ASSERT_EQ(left.size(), taken ? 1u : 0u) << "nothing but a kept file";
        if (taken) {
            EXPECT_EQ(testfiles::Get(left[0]), "ADnot stored\r\n");
            ASSERT_EQ(platform::DialogHook::Records().size(), 1u);
            EXPECT_EQ(platform::DialogHook::Records()[0].text, KeptText(left[0].string()));
        } else {
            EXPECT_TRUE(platform::DialogHook::Records().empty());
        }
        EXPECT_FALSE(ctx_.state.PortFailed);
    }

    // A stored-marker that cannot be removed would vouch for whatever the bridge writes.
    platform::DialogHook::Clear();
    fs::create_directories(StoredMarkerPath(tempFile_.string()) + "/in the way");
    fs::remove(programDir_ / "Brenlo.args");
    StartBridge(ctx_);
    EXPECT_FALSE(client_.BridgePid());
    EXPECT_TRUE(ctx_.state.PortFailed);
    ASSERT_EQ(platform::DialogHook::Records().size(), 1u);
    EXPECT_TRUE(platform::DialogHook::Records()[0].text.contains(".stored"));
    EXPECT_FALSE(fs::exists(programDir_ / "Brenlo.args"));
}

// The receiver was killed and started again (perhaps from another environment, with another
// runtime directory): the bridge the first run left behind is ended before the new one starts;
// a note that names a process started since is left alone.
TEST_F(BridgeClientTest, FirstStartEndsTheBridgeAnEarlierRunLeftBehind) {
    const std::string note = platform::InstanceLockDirPath() + "/rec-bridge";
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the earlier bridge" : "another process by now");
        BridgeClient client(ctx_);
        ctx_.bridge = &client;
        client.FormCreate();
        const auto leftBehind = platform::StartProcess("/bin/sleep", {"60"});
        ASSERT_TRUE(leftBehind);
        const auto started = platform::ProcessStartTime(*leftBehind);
        ASSERT_TRUE(started);
        std::ofstream(note) << *leftBehind << ' ' << (same ? *started : *started + 1) << '\n';
        InstallBridge(true);
        StartBridge(ctx_);

        EXPECT_EQ(platform::ProcessRunning(*leftBehind), !same);
        ASSERT_TRUE(client.BridgePid());
        // The note names the new bridge for the run after this one.
        std::ifstream in(note);
        int64_t pid = 0;
        uint64_t start = 0;
        in >> pid >> start;
        EXPECT_EQ(pid, *client.BridgePid());
        EXPECT_EQ(platform::ProcessStartTime(pid), start);
        platform::EndProcess(*leftBehind, 0);
        ctx_.bridge = &client_;
    }
}

TEST_F(BridgeClientTest, NextStartEndsABridgeOfOursThatStillRuns) {
    StartAndAwait(true);
    const int64_t first = *client_.BridgePid();

    // It never shows a window, so only ending its process is left.
    StartAndAwait(true);
    EXPECT_FALSE(platform::ProcessRunning(first));
    ASSERT_TRUE(client_.BridgePid());
    EXPECT_NE(*client_.BridgePid(), first);
    EXPECT_TRUE(platform::ProcessRunning(*client_.BridgePid()));
    EXPECT_GE(virtualPump_.Now(), 5000);
}

TEST_F(BridgeClientTest, BridgeThatCannotBeStartedIsShownAsThePortFailure) {
    ctx_.state.BridgeStatus = kDone;
    view_.SetMenuEnabled(MenuItem::Optionen, false);
    StartBridge(ctx_);

    EXPECT_FALSE(client_.BridgePid());
    EXPECT_TRUE(ctx_.state.PortFailed);
    EXPECT_EQ(ctx_.state.PortErrorText, ResStr(65296));
    EXPECT_EQ(view_.State(), ResStr(65296));
    EXPECT_TRUE(view_.MenuEnabled(MenuItem::Optionen));
    EXPECT_EQ(ctx_.state.BridgeStatus, 0);
    // Shown in the status line only; the first idle call boxes it as it does a port failure.
    EXPECT_TRUE(platform::DialogHook::Records().empty());
}

TEST_F(BridgeClientTest, ReportsSetTheStatusTheLabelsAndTheMenu) {
    StartAndAwait(false);
    struct Case {
        int status;
        int64_t lParam;
        QString counter;   // expected Counter afterwards
        QString handshake; // expected HandshakeLabel afterwards
        bool menuUsable;
    };
    const QString blank(20, ' ');
    const Case cases[] = {
        {3, 0, blank, "Nicht verbunden", true},   {2, 0, blank, "Verbunden", true},
        {0, 0, "0 %   ", "Verbunden", false},     {0, 50, "50 %   ", "Verbunden", false},
        {0, 100, "100 %   ", "Verbunden", false},
    };
    view_.SetCounter(blank);
    for (const Case& c : cases) {
        for (MenuItem item : {MenuItem::Optionen, MenuItem::Konvertierung1, MenuItem::Info})
            view_.SetMenuEnabled(item, true);
        view_.SetState("waiting");
        EXPECT_EQ(Send(c.status, c.lParam), 0);
        const std::string what = std::to_string(c.status) + "/" + std::to_string(c.lParam);
        EXPECT_EQ(ctx_.state.BridgeStatus, c.status) << what;
        EXPECT_EQ(view_.counter, c.counter) << what;
        EXPECT_EQ(view_.handshake, c.handshake) << what;
        EXPECT_EQ(view_.State(), c.status == 0 ? ResStr(65288) : QString("waiting")) << what;
        for (MenuItem item : {MenuItem::Optionen, MenuItem::Konvertierung1, MenuItem::Info})
            EXPECT_EQ(view_.MenuEnabled(item), c.menuUsable) << what;
    }

    // An unknown code is only noted; another message number is not the bridge's at all.
    Send(7);
    EXPECT_EQ(ctx_.state.BridgeStatus, 7);
    EXPECT_EQ(view_.handshake, "Verbunden");
    platform::SendPeerMessage(client_.WindowHandle(), client_.BridgeMessage() + 1, 3, 0);
    EXPECT_EQ(ctx_.state.BridgeStatus, 7);
    EXPECT_EQ(view_.handshake, "Verbunden");
}

TEST_F(BridgeClientTest, FinalStatusStaysUntilTheNextStart) {
    StartAndAwait(false);
    for (int final : {BridgeClient::STATUS_DONE, BridgeClient::STATUS_ERROR}) {
        Send(final);
        Send(BridgeClient::STATUS_NOT_CONNECTED);
        Send(BridgeClient::STATUS_PROGRESS, 40);
        EXPECT_EQ(ctx_.state.BridgeStatus, final);
        // The labels still follow the late reports.
        EXPECT_EQ(view_.handshake, "Nicht verbunden");
        EXPECT_EQ(view_.counter, "40 %   ");
        StartAndAwait(false);
        EXPECT_EQ(ctx_.state.BridgeStatus, 0);
    }
}

TEST_F(BridgeClientTest, DoneWhileTheBridgeReportsConnectedEndsAsDone) {
    ctx_.pump = &qtPump_;
    StartAndAwait(false);
    std::mutex mutex;
    std::vector<std::string> trace;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        trace.push_back(what);
    };
    const PeerWindowHandle receiver = client_.WindowHandle();
    const PeerMessage message = client_.BridgeMessage();
    // The bridge's status engine reports from its own thread just as the receiver's request
    // to end arrives: the report is handled nested in the receiver's wait for that request.
    BridgeWindowThread bridge([&](BridgeWindowThread& self) {
        note("close");
        if (self.Received() == 1) {
            platform::SendPeerMessage(receiver, message, kConnected, 0);
            note("connected answered");
        }
        self.Go();
    });
    std::atomic<bool> doneAnswered{false};
    // The transfer worker's last report.
    std::thread worker([&] {
        note("done");
        platform::SendPeerMessage(receiver, message, kDone, 0);
        note("done answered");
        doneAnswered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return doneAnswered.load(); }, 20000));
    worker.join();

    EXPECT_EQ(ctx_.state.BridgeStatus, kDone);
    EXPECT_EQ(view_.handshake, "Verbunden");
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 3),
              (std::vector<std::string>{"done", "close", "connected answered"}));
    EXPECT_EQ(trace.back(), "done answered");
}

TEST_F(BridgeClientTest, SerialModeAfterBridgeModeNoLongerHandlesStatusMessages) {
    StartAndAwait(false);
    // An old bridge still there: a done report handled would ask it to end.
    BridgeWindowThread bridge([](BridgeWindowThread&) {});
    std::ofstream(ctx_.dirs.SettingsPath, std::ios::binary) << "[Quorrin]\r\nComaddress=COM1\r\n";
    LoadSettings(ctx_, 1000);
    ASSERT_FALSE(ctx_.settings.BridgeMode);
    const QString handshake = view_.handshake;
    ctx_.state.BridgeStatus = 0;

    Send(BridgeClient::STATUS_NOT_CONNECTED);
    Send(BridgeClient::STATUS_PROGRESS, 10);
    Send(kDone);
    EXPECT_EQ(ctx_.state.BridgeStatus, 0);
    EXPECT_EQ(view_.handshake, handshake);
    EXPECT_NE(view_.counter, "10 %   ");
    EXPECT_EQ(bridge.Received(), 0u);

    // Bridge mode again: handled again.
    InstallBridge(false);
    std::ofstream(ctx_.dirs.SettingsPath, std::ios::binary)
        << "[Quorrin]\r\nComaddress=ActiveSync\r\n";
    ctx_.log.Close();
    LoadSettings(ctx_, 1000);
    Send(kConnected);
    EXPECT_EQ(ctx_.state.BridgeStatus, kConnected);
    EXPECT_EQ(view_.handshake, "Verbunden");
}

// A bridge that ends without its final status (killed, crashed) is noticed once; one that still
// runs, one that reported its end and one this program ended are not.
TEST_F(BridgeClientTest, BridgeThatEndsWithoutAFinalStatusIsNoticedOnce) {
    EXPECT_FALSE(client_.EndedWithoutStatus()) << "no bridge started yet";
    StartAndAwait(false);
    EXPECT_TRUE(client_.EndedWithoutStatus());
    EXPECT_FALSE(client_.EndedWithoutStatus());

    StartAndAwait(false);
    Send(BridgeClient::STATUS_ERROR);
    EXPECT_FALSE(client_.EndedWithoutStatus());

    StartAndAwait(true);
    const int64_t pid = *client_.BridgePid();
    QTest::qWait(300);
    EXPECT_FALSE(client_.EndedWithoutStatus());
    platform::EndProcess(pid, 0);
    EXPECT_TRUE(client_.EndedWithoutStatus());

    StartAndAwait(true);
    CloseBridge(ctx_);
    EXPECT_FALSE(client_.EndedWithoutStatus());
}

TEST_F(BridgeClientTest, CloseBridgeAsksUntilTheWindowIsGone) {
    // A bridge that needs three requests before its window goes.
    std::optional<BridgeWindowThread> bridge;
    bridge.emplace([](BridgeWindowThread& self) {
        if (self.Received() == 3)
            self.Go();
    });
    CloseBridge(ctx_);
    const BridgeWindowThread::Request request{client_.BridgeMessage(), 0, 0};
    EXPECT_EQ(bridge->Requests(), std::vector<BridgeWindowThread::Request>(3, request));
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
    EXPECT_LT(virtualPump_.Now(), 5000);
    bridge.reset();

    // Nothing to close: back at once, without waiting.
    const int64_t before = virtualPump_.Now();
    CloseBridge(ctx_);
    EXPECT_EQ(virtualPump_.Now(), before);
}

TEST_F(BridgeClientTest, CloseBridgeGivesUpAfterFiveSecondsAndEndsItsBridge) {
    StartAndAwait(true);
    const int64_t pid = *client_.BridgePid();
    // Answers, but stays (a hung bridge, or another program's window with the caption).
    BridgeWindowThread stubborn([](BridgeWindowThread&) {});
    const int64_t start = virtualPump_.Now();
    CloseBridge(ctx_);

    EXPECT_GE(virtualPump_.Now() - start, 5000);
    EXPECT_LT(virtualPump_.Now() - start, 6000);
    EXPECT_GT(stubborn.Received(), 1u);
    EXPECT_FALSE(platform::ProcessRunning(pid));
    EXPECT_FALSE(client_.BridgePid());
    EXPECT_TRUE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
}

TEST_F(BridgeClientTest, CloseBridgeDoesNotHangOnABridgeThatNeverAnswers) {
    ctx_.pump = &qtPump_;
    client_.SetCloseLimit(300);
    StartAndAwait(true);
    const int64_t pid = *client_.BridgePid();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuck{false};
    BridgeWindowThread hung([&](BridgeWindowThread& self) {
        stuck = true;
        released.wait();
        self.Go();
    });
    CloseBridge(ctx_);

    EXPECT_TRUE(stuck);
    EXPECT_EQ(hung.Received(), 1u);
    EXPECT_FALSE(platform::ProcessRunning(pid));
    release.set_value();
}

TEST_F(BridgeClientTest, SettingsCommandClosesTheBridgeThatWaitsForTheDevice) {
    InstallBridge(false);
    std::ofstream(ctx_.dirs.SettingsPath, std::ios::binary)
        << "[Quorrin]\r\nComaddress=ActiveSync\r\nReceivelog=" << (base_ / "quorrin.log").string()
        << "\r\n";
    TRecForm form(StartupInfo{{"/C"}, programDir_.string(), base_.string()});
    form.FormShow();
    ReceiverContext& ctx = form.Context();
    ASSERT_TRUE(ctx.settings.BridgeMode);
    ASSERT_TRUE(ctx.log.IsOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !BridgeArguments().empty(); }, 20000));
    // The bridge's window while it waits for the device; it goes at the first request.
    BridgeWindowThread bridge([](BridgeWindowThread& self) { self.Go(); });

    form.findChild<QAction*>("Optionen")->trigger();
    EXPECT_EQ(bridge.Received(), 1u);
    EXPECT_TRUE(ctx.state.StopRequest);
    EXPECT_FALSE(ctx.log.IsOpen());
}

} // namespace
