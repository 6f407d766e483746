#include "BridgeFixture.h"

#include "bridge/COmbrelDlg.h"
#include "bridge/WorkerBox.h"

#include <QMessageBox>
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
        // Must be set before a test creates its windows, and TearDown puts the old value back.
        setenv("XDG_RUNTIME_DIR", temp_.path().toLocal8Bit().constData(), 1);
        // No device ever appears: the connect worker waits until the test ends.
        ctx_->api = std::make_shared<platform::RemoteApi>((base_ / "no-device").string());
    }
    void TearDown() override {
        // Releases the connect worker, which would otherwise go on waiting for a device.
        ctx_->api->Shutdown();
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::vector<std::string> Arguments() const { return {"r", (base_ / "quorrin.$$$").string()}; }
    // The peer's handler: the bridge's status messages go into `received`.
    platform::PeerWindow::Handler RecordingInto(StatusLog& received) const {
        // The log is captured by reference, so a test must declare it before the window in order
        // to have it destroyed after it.
        return [this, &received](platform::PeerMessage m, uint64_t wParam, int64_t lParam) {
            if (m == message_)
                received.Add(static_cast<int>(wParam), lParam);
            return int64_t{0};
        };
    }

    QTemporaryDir temp_;
    fs::path base_ = temp_.path().toStdString();
    std::optional<std::string> saved_;
    std::shared_ptr<BridgeContext> ctx_ = std::make_shared<BridgeContext>();
    const platform::PeerMessage message_ = platform::RegisterPeerMessage("WM_TESSALY_MESSAGE");
};

TEST_F(DialogTest, MinimisedWithoutControlsAndReportingToItsPeer) {
    StatusLog received;
    platform::PeerWindow peer("TRecForm", "Quorrin32", RecordingInto(received));
    COmbrelDlg dlg(ctx_, Arguments());
    // A false result means that the dialog must not be run, so going on would make no sense.
    ASSERT_TRUE(dlg.OnInitDialog());

    EXPECT_EQ(dlg.windowTitle(), "Tessaly Server");
    EXPECT_TRUE(dlg.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(dlg.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(dlg.StatusTimer().interval(), 3000);
    EXPECT_TRUE(dlg.StatusTimer().isActive());
    EXPECT_EQ(ctx_->g_hPeerWnd, peer.Handle());
    EXPECT_TRUE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));

    // The timer's ticks are played by hand, since the test does not wait the 3000 ms. Of the two
    // only the one with IDT_STATUS reports, hence a single NC.
    dlg.OnTimer(IDT_STATUS);
    dlg.OnTimer(IDT_STATUS + 1);
    EXPECT_EQ(received.Trace(), "NC");
}

// Shown as the program shows it, by its modal loop: minimised from the start, at the place the
// form gives (so the show does not centre it, which would map it as a normal window), and
// without taking the focus from the receiver's window.
TEST_F(DialogTest, ShownMinimisedAndWithoutTakingTheFocus) {
    platform::PeerWindow receiver(
        "TRecForm", "Quorrin32",
        [](platform::PeerMessage, uint64_t, int64_t) { return int64_t{0}; });
    COmbrelDlg dlg(ctx_, Arguments());
    ASSERT_TRUE(dlg.OnInitDialog());
    bool shown = false;
    QTimer::singleShot(0, &dlg, [&] {
        shown = dlg.isVisible();
        EXPECT_TRUE(dlg.isMinimized());
        EXPECT_TRUE(dlg.testAttribute(Qt::WA_Moved));
        EXPECT_EQ(dlg.pos(), QPoint(0, 0));
        EXPECT_TRUE(dlg.testAttribute(Qt::WA_ShowWithoutActivating));
        dlg.WindowProc(ctx_->g_uPeerMsg, 0, 0);
    });
    QTimer::singleShot(20000, &dlg, [&] { dlg.done(1); });
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_TRUE(shown);
}

// A receive-mode bridge that finds no receiver window at start is not to be run at all.
TEST_F(DialogTest, WithoutAPeerWindowTheDialogIsNotRun) {
    COmbrelDlg dlg(ctx_, Arguments());
    // The test makes no peer window, and its own runtime directory keeps it apart from the
    // receivers of other sessions.
    EXPECT_FALSE(dlg.OnInitDialog());
    EXPECT_FALSE(dlg.StatusTimer().isActive());
    EXPECT_TRUE(ctx_->ending);
}

TEST_F(DialogTest, UserCloseIsIgnoredAndThePeersMessageEndsTheDialog) {
    platform::PeerWindow receiver(
        "TRecForm", "Quorrin32",
        [](platform::PeerMessage, uint64_t, int64_t) { return int64_t{0}; });
    // Held by pointer so that the test can destroy the window before it joins the peer thread.
    auto dlg = std::make_unique<COmbrelDlg>(ctx_, Arguments());
    ASSERT_TRUE(dlg->OnInitDialog());
    std::vector<std::string> events;
    std::thread peer;
    std::atomic<int> sends{0};
    // Runs as soon as exec enters its event loop. Both ways a user could close the dialog are
    // tried before the peer thread starts to ask.
    QTimer::singleShot(0, dlg.get(), [&] {
        dlg->close();
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        events.push_back(dlg->isVisible() ? "still open" : "closed");
        // The peer asks from its own process (here: thread) as long as the window exists.
        peer = std::thread([&] {
            while (const auto bridge = platform::FindPeerWindow(std::nullopt, "Tessaly Server")) {
                platform::SendPeerMessage(bridge, message_, 0, 0);
                // A peer that gives up leaves the count at 1001, so the check for at most 1000
                // proves that the loop ended because the window was gone.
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
    // The thread asks until the window no longer exists, so this has to come before join.
    dlg.reset();
    peer.join();

    EXPECT_EQ(events, (std::vector<std::string>{"still open", "ended"}));
    EXPECT_LE(sends, 1000);
    EXPECT_FALSE(platform::FindPeerWindow(std::nullopt, "Tessaly Server"));
}

// A worker's box is open on the user-interface thread when the peer asks the bridge to end: the
// bridge ends all the same, and the worker reports nothing more.
TEST_F(DialogTest, ThePeersMessageEndsTheBridgeWhileAWorkersBoxIsOpen) {
    if (std::getenv("QUORRIN_DIALOG_LOG"))
        GTEST_SKIP() << "boxes are answered without being shown";
    StatusLog received;
    platform::PeerWindow peer("TRecForm", "Quorrin32", RecordingInto(received));
    auto dlg = std::make_unique<COmbrelDlg>(ctx_, Arguments());
    ASSERT_TRUE(dlg->OnInitDialog());
    const auto openBox = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return static_cast<QMessageBox*>(nullptr);
    };
    // Shared: the worker may outlive the test.
    auto workerWentOn = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([ctx = ctx_, workerWentOn] {
        ShowBox(*ctx, "*** Keine Dateien wurden markiert! ***");
        *workerWentOn = true;
        SendStatus(*ctx, STATUS_DONE);
    });
    worker.detach();
    std::vector<std::string> events;
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, dlg.get(), [&] {
        if (QMessageBox* box = openBox()) {
            asker.stop();
            // The box holds its words together with invisible word joiners.
            events.push_back(box->windowTitle().toStdString() + " " +
                             box->text().remove(QChar(0x2060)).toStdString());
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            dlg->WindowProc(ctx_->g_uPeerMsg, 0, 0);
        }
    });
    asker.start(10);
    QTimer::singleShot(20000, dlg.get(), [&] {
        events.push_back("timed out");
        if (QMessageBox* box = openBox())
            box->done(0);
        dlg->done(1);
    });

    EXPECT_EQ(dlg->exec(), 0);
    events.push_back("ended");
    dlg.reset();

    EXPECT_EQ(events, (std::vector<std::string>{"Fehler! *** Keine Dateien wurden markiert! ***",
                                                "ended"}));
    EXPECT_EQ(openBox(), nullptr);
    QTest::qWait(100);
    EXPECT_FALSE(*workerWentOn);
    EXPECT_FALSE(received.Has(STATUS_DONE));
}

} // namespace
