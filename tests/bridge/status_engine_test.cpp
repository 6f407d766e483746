#include "BridgeFixture.h"

#include "bridge/StatusEngine.h"

#include <QTest>
#include <chrono>
#include <future>
#include <thread>

using namespace bridge;
using namespace bridgetest;

namespace {

using Worker = BridgeContext::Worker;

std::string Names(const std::vector<Worker>& starts) {
    std::string out;
    for (const Worker kind : starts)
        out += std::string(out.empty() ? "" : " ") +
               (kind == Worker::Connect ? "connect" : "transfer");
    return out;
}

// The engine with real worker threads on a device root that appears and vanishes; the
// 3000 ms timer is replaced by calling the tick directly.
class StatusEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_->api = std::make_shared<platform::RemoteApi>(root_.string());
        ctx_->sendStatus = [this](int status, int64_t lParam) {
            statuses_.Add(status, lParam);
            if (onStatus_)
                onStatus_(status);
            return true;
        };
        ctx_->peerAlive = [] { return true; };
        ctx_->showBox = [](const std::string&) {};
        // Keeps polling workers from spinning; no test waits on it.
        ctx_->wait = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
        ctx_->startWorker = [this](Worker kind, std::function<void()> body) {
            starts_.push_back(kind);
            threads_.emplace_back(std::move(body));
            return true;
        };
    }
    void TearDown() override {
        ctx_->api->Shutdown();
        fs::remove_all(root_);
        for (std::thread& thread : threads_)
            thread.join();
    }

    void Init(const std::vector<std::string>& arguments) {
        engine_.OnInitDialog(
            arguments, [](const std::string&) { return platform::PeerWindowHandle{"test-peer"}; });
    }
    void Tick() { engine_.WindowProc(WM_STATUS_TICK, 0, 0); }
    void Cradle(const std::string& data) {
        WriteFile(root_ / "Export" / "a.dat", data);
        WriteFile(root_ / "Export" / "export.tmp", "");
    }
    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 20000);
    }
    bool Connected() const { return ctx_->g_bConnected && !ctx_->g_pConnectThread; }

    QTemporaryDir temp_;
    fs::path base_ = temp_.path().toStdString();
    fs::path root_ = base_ / "device";
    fs::path local_ = base_ / "quorrin.$$$";
    std::shared_ptr<BridgeContext> ctx_ = std::make_shared<BridgeContext>();
    bool ended_ = false;
    StatusEngine engine_{ctx_, [this] { ended_ = true; }};
    StatusLog statuses_;
    std::function<void(int status)> onStatus_;
    std::vector<Worker> starts_;
    std::vector<std::thread> threads_;
};

TEST_F(StatusEngineTest, NotConnectedUntilTheDeviceAppearsThenOneTransferPerConnection) {
    Init({"r", local_.string()});
    EXPECT_EQ(Names(starts_), "connect");
    Tick();
    Tick();
    EXPECT_EQ(statuses_.Trace(), "NC NC");
    EXPECT_EQ(Names(starts_), "connect") << "no second connect worker while one waits";

    Cradle("0123456789");
    ASSERT_TRUE(WaitFor([&] { return Connected(); }));
    Tick();
    EXPECT_EQ(Names(starts_), "connect transfer connect");
    ASSERT_TRUE(WaitFor([&] { return statuses_.Has(STATUS_DONE); }));
    EXPECT_EQ(ReadFile(local_), "0123456789");

    // A normal end keeps the record: the device stays connected, and a new marker on it
    // starts nothing on this connection.
    Cradle("more");
    statuses_.Clear();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WaitFor([&] { return !ctx_->g_pConnectThread; }));
        Tick();
    }
    EXPECT_EQ(statuses_.Trace(), "C C");
    EXPECT_EQ(Names(starts_), "connect transfer connect connect connect");
    EXPECT_TRUE(fs::exists(root_ / "Export" / "export.tmp"));
}

TEST_F(StatusEngineTest, LinkLostWhilePollingReportsNoErrorAndReconnects) {
    fs::create_directories(root_ / "Export");
    Init({"r", local_.string()});
    ASSERT_TRUE(WaitFor([&] { return Connected(); }));
    Tick();
    ASSERT_TRUE(WaitFor([&] { return !ctx_->g_pConnectThread; }));

    fs::remove_all(root_);
    ASSERT_TRUE(WaitFor([&] { return !ctx_->g_pTransferThread && !ctx_->g_bConnected; }));
    Tick();
    Tick();
    EXPECT_EQ(statuses_.Trace(), "C NC NC");
    EXPECT_EQ(Names(starts_), "connect transfer connect connect");

    Cradle("after the cable came back");
    ASSERT_TRUE(WaitFor([&] { return Connected(); }));
    Tick();
    EXPECT_EQ(Names(starts_), "connect transfer connect connect transfer connect");
    ASSERT_TRUE(WaitFor([&] { return statuses_.Has(STATUS_DONE); }));
    EXPECT_FALSE(statuses_.Has(STATUS_ERROR));
    EXPECT_EQ(ReadFile(local_), "after the cable came back");
}

TEST_F(StatusEngineTest, OnlyThePeersRequestEndsTheBridgeEvenMidTransfer) {
    Cradle(Pattern(250, 'x'));
    // Holds the worker in its first progress report until opened; opened at the latest when
    // the test body ends, whatever failed before.
    struct Gate {
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
        std::atomic<bool> reached{false};
        std::atomic<bool> open{false};
        void Open() {
            if (!open.exchange(true))
                promise.set_value();
        }
    };
    auto gate = std::make_shared<Gate>();
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->Open(); }
    } opener{gate};
    onStatus_ = [gate](int status) {
        if (status == STATUS_PROGRESS && !gate->reached.exchange(true))
            gate->opened.wait();
    };
    Init({"r", local_.string()});
    ASSERT_TRUE(WaitFor([&] { return Connected(); }));
    Tick();
    ASSERT_TRUE(WaitFor([&] { return gate->reached.load(); }));

    // The close box sends WM_CLOSE with wParam 0; only the bridge's own request carries 1.
    engine_.WindowProc(WM_CLOSE, 0, 0);
    engine_.WindowProc(WM_CLOSE, 2, 0);
    EXPECT_FALSE(ended_);
    engine_.WindowProc(ctx_->g_uPeerMsg, 0, 0);
    EXPECT_TRUE(ended_) << "without waiting for the worker";
    EXPECT_FALSE(statuses_.Has(STATUS_DONE));

    // The worker goes no further: the peer that asked will not store what it copied.
    gate->Open();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    EXPECT_EQ(statuses_.Trace(), "C P40");
    EXPECT_EQ(ReadFile(root_ / "Export" / "a.dat"), Pattern(250, 'x'));
    EXPECT_FALSE(fs::exists(root_ / "Export" / "end.tmp"));
}

TEST_F(StatusEngineTest, ReceiveModeWithoutAPeerEndsAtOnceOrWhenItsPeerGoes) {
    // No peer window at start: nothing is started, and the dialog is not to be run.
    EXPECT_FALSE(engine_.OnInitDialog(
        {"r", local_.string()}, [](const std::string&) { return platform::PeerWindowHandle{}; }));
    EXPECT_TRUE(starts_.empty());
    EXPECT_TRUE(ctx_->ending);

    // A peer that was there at start and has gone: the next report ends the bridge.
    auto ctx = std::make_shared<BridgeContext>();
    ctx->api = ctx_->api;
    bool peerThere = true, ended = false;
    ctx->sendStatus = [&](int, int64_t) { return peerThere; };
    ctx->startWorker = [](Worker, std::function<void()>) { return true; };
    StatusEngine engine(ctx, [&] { ended = true; });
    ASSERT_TRUE(engine.OnInitDialog({"r", local_.string()}, [](const std::string&) {
        return platform::PeerWindowHandle{"p"};
    }));
    engine.WindowProc(WM_STATUS_TICK, 0, 0);
    EXPECT_FALSE(ended);
    peerThere = false;
    engine.WindowProc(WM_STATUS_TICK, 0, 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ctx->ending);
}

TEST(StatusEngineStartUp, ModeAndPeerFromTheArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int mode;
        std::string peerClass; // "" when no peer is looked for
        std::string receiveFile, sendList;
    };
    const Case cases[] = {
        {{"r", "/tmp/q.$$$"}, MODE_RECEIVE, "TRecForm", "/tmp/q.$$$", ""},
        {{"s", "/tmp/list"}, MODE_SEND, "TSendForm", "", "/tmp/list"},
        {{}, MODE_NONE, "", "", ""},
        {{"r"}, MODE_NONE, "", "", ""},
        {{"x", "/tmp/q.$$$"}, MODE_NONE, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto ctx = std::make_shared<BridgeContext>();
        StatusLog statuses;
        std::vector<Worker> starts;
        ctx->sendStatus = [&](int status, int64_t lParam) {
            statuses.Add(status, lParam);
            return true;
        };
        // Recorded only: no worker runs, so each record stays as the engine set it.
        ctx->startWorker = [&](Worker kind, std::function<void()>) {
            starts.push_back(kind);
            return true;
        };
        std::string askedFor;
        StatusEngine engine(ctx, [] {});
        EXPECT_TRUE(engine.OnInitDialog(c.arguments, [&](const std::string& cls) {
            askedFor = cls;
            return platform::PeerWindowHandle{"test-peer"};
        }));
        EXPECT_EQ(ctx->g_uPeerMsg, platform::RegisterPeerMessage("WM_TESSALY_MESSAGE"));
        EXPECT_EQ(ctx->g_nMode, c.mode);
        EXPECT_EQ(askedFor, c.peerClass);
        EXPECT_EQ(ctx->g_szReceiveFile, c.receiveFile);
        EXPECT_EQ(ctx->g_szSendList, c.sendList);

        // Connected: a mode without a peer does nothing at all; the others start their one
        // transfer and report.
        ctx->g_bConnected = true;
        engine.WindowProc(WM_STATUS_TICK, 0, 0);
        EXPECT_EQ(statuses.Trace(), c.mode == MODE_NONE ? "" : "C");
        EXPECT_EQ(Names(starts), c.mode == MODE_NONE ? "connect" : "connect transfer");
    }
}

} // namespace
