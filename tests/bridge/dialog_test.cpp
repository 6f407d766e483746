#include "BridgeFixture.h"

#include "bridge/COmbrelDlg.h"

#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <thread>

using namespace bridge;
using namespace bridgetest;

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        setenv("XDG_RUNTIME_DIR", temp_.path().toLocal8Bit().constData(), 1);
        // No device ever appears: the connect worker waits until the test ends.
        ctx_->api = std::make_shared<platform::RemoteApi>((base_ / "no-device").string());
    }
    void TearDown() override {
        ctx_->api->Shutdown();
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::vector<std::string> Arguments() const { return {"r", (base_ / "quorrin.$$$").string()}; }

    QTemporaryDir temp_;
    fs::path base_ = temp_.path().toStdString();
    std::optional<std::string> saved_;
    std::shared_ptr<BridgeContext> ctx_ = std::make_shared<BridgeContext>();
    const platform::PeerMessage message_ = platform::RegisterPeerMessage("WM_TESSALY_MESSAGE");
};

TEST_F(DialogTest, MinimisedWithoutControlsAndReportingToItsPeer) {
    StatusLog received;
    platform::PeerWindow peer("TRecForm", "Quorrin32",
                              [&](platform::PeerMessage m, uint64_t wParam, int64_t lParam) {
                                  if (m == message_)
                                      received.Add(static_cast<int>(wParam), lParam);
                                  return int64_t{0};
                              });
    COmbrelDlg dlg(ctx_, Arguments());
    ASSERT_TRUE(dlg.OnInitDialog());

    EXPECT_EQ(dlg.windowTitle(), "Tessaly Server");
    EXPECT_TRUE(dlg.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(dlg.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(dlg.StatusTimer().interval(), 3000);
    EXPECT_TRUE(dlg.StatusTimer().isActive());
    EXPECT_EQ(ctx_->g_hPeerWnd, peer.Handle());
    EXPECT_TRUE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));

    dlg.OnTimer(IDT_STATUS);
    dlg.OnTimer(IDT_STATUS + 1);
    EXPECT_EQ(received.Trace(), "NC");
}

TEST_F(DialogTest, UserCloseIsIgnoredAndThePeersMessageEndsTheDialog) {
    auto dlg = std::make_unique<COmbrelDlg>(ctx_, Arguments());
    dlg->OnInitDialog();
    std::vector<std::string> events;
    std::thread peer;
    std::atomic<int> sends{0};
    QTimer::singleShot(0, dlg.get(), [&] {
        dlg->close();
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        events.push_back(dlg->isVisible() ? "still open" : "closed");
        // The peer asks from its own process (here: thread) as long as the window exists.
        peer = std::thread([&] {
            while (const auto bridge = platform::FindPeerWindow(std::nullopt, "Tessaly Server")) {
                platform::SendPeerMessage(bridge, message_, 0, 0);
                if (++sends > 1000)
                    break;
            }
        });
    });
    QTimer::singleShot(20000, dlg.get(), [&] {
        events.push_back("timed out");
        dlg->done(1);
    });

    EXPECT_EQ(dlg->exec(), 0);
    events.push_back("ended");
    dlg.reset();
    peer.join();

    EXPECT_EQ(events, (std::vector<std::string>{"still open", "ended"}));
    EXPECT_LE(sends, 1000);
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
}

} // namespace
