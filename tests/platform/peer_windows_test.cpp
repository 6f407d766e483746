/*
 * Exercises messages between windows that find each other by class or caption, across threads and
 * across processes. A PeerWindow publishes itself under the runtime directory, FindPeerWindow
 * turns a name into a handle, and SendPeerMessage waits for the result of the handler, which runs
 * on the thread owning the window, or returns nothing if no answer can come. The fixture points
 * XDG_RUNTIME_DIR at its own temporary directory, so the tests see only windows made for them. The
 * same executable also serves as the peer process, diverted into RunChild by an environment
 * variable before any test starts.
 */
#include "platform/PeerWindows.h"
#include "platform/Process.h"

#include "support/Processes.h"
#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// The other process of the cross-process tests: this test program started again with
// PEER_WINDOWS_TEST_CHILD set. It publishes "Child" and answers, by wParam: 99 ends it,
// 0 asks the window "Parent" (a nested send while the parent waits), otherwise wParam * 2.
int RunChild() {
    // QCoreApplication keeps referring to argc and argv, so they are locals that outlive it. The
    // name is an array because argv needs writable characters.
    int argc = 1;
    char name[] = "peer-child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The parent registers "PEER_TEST" in capitals; both get the same number because case does not
    // matter.
    const PeerMessage message = RegisterPeerMessage("peer_test");
    PeerWindow window("ChildClass", "Child",
                      [&](PeerMessage m, uint64_t wParam, int64_t) -> int64_t {
                          if (m != message)
                              return -1;
                          if (wParam == 99) {
                              // quit only tells the event loop to end. The handler still returns,
                              // so the sender gets its 0 before the process goes.
                              QCoreApplication::quit();
                              return 0;
                          }
                          if (wParam == 0) {
                              const auto parent = FindPeerWindow(std::nullopt, "Parent");
                              // The parent answers 5 with 500, so this returns 501. The -2 marks a
                              // parent that was not found or did not answer.
                              const auto answer = SendPeerMessage(parent, message, 5, 0);
                              return answer ? *answer + 1 : -2;
                          }
                          return static_cast<int64_t>(wParam) * 2;
                      });
    // Exit code 3 tells a window that could not be published from the normal end with 0.
    return window.Published() ? app.exec() : 3;
}

// Initialising this constant runs the child before main, so gtest does not start there. By the
// time of _exit, RunChild has returned and destroyed its window and application; _exit then skips
// the destructors of static objects, which were only partly set up. In the parent the value is
// simply false.
const bool g_childRan = [] {
    if (std::getenv("PEER_WINDOWS_TEST_CHILD"))
        _exit(RunChild());
    return false;
}();

// A thread with a Qt event loop that owns one window.
class WindowThread : public QThread {
public:
    // The thread starts once the members are set and the constructor waits until run has stored
    // the handle and the thread id. Callers can therefore read both without a lock.
    WindowThread(std::string cls, std::string caption, PeerWindow::Handler handler)
        : cls_(std::move(cls)), caption_(std::move(caption)), handler_(std::move(handler)) {
        start();
        ready_.acquire();
    }
    // The thread must have ended before the members go, since run and the handler use them.
    ~WindowThread() override {
        quit();
        wait();
    }
    PeerWindowHandle Handle() const { return handle_; }
    std::thread::id Id() const { return id_; }

protected:
    void run() override {
        // A local of run, so the window belongs to this thread, its handler runs here, and it is
        // destroyed here when the event loop ends.
        PeerWindow window(cls_, caption_, handler_);
        handle_ = window.Handle();
        id_ = std::this_thread::get_id();
        // Released only after both values are stored; earlier, the constructor could return with
        // an empty handle.
        ready_.release();
        exec();
    }

private:
    std::string cls_, caption_;
    PeerWindow::Handler handler_;
    PeerWindowHandle handle_;
    std::thread::id id_;
    QSemaphore ready_;
};

class PeerWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { UseRuntimeBase(temp_.path().toStdString()); }
    // The variable belongs to the process, so the former state is restored for later tests,
    // including the state of not being set at all.
    void TearDown() override {
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // Child processes started afterwards inherit this value, which is how they meet the parent in
    // the same directory. A second call moves the test to another directory.
    void UseRuntimeBase(const std::string& dir) {
        std::filesystem::create_directories(dir);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }

    QTemporaryDir temp_;
    // Read while gtest constructs the fixture, hence before SetUp replaces the variable.
    std::optional<std::string> saved_ =
        std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR"))
                                       : std::nullopt;
};

// Separate processes must arrive at the same number from the name alone, without regard to case.
// The range 0xC000 to 0xFFFF is the one Windows uses for registered messages.
TEST_F(PeerWindowsTest, MessageNumberDependsOnlyOnTheName) {
    const PeerMessage number = RegisterPeerMessage("WM_TESSALY_MESSAGE");
    EXPECT_EQ(number, RegisterPeerMessage("wm_tessaly_message"));
    EXPECT_GE(number, 0xC000u);
    EXPECT_LE(number, 0xFFFFu);
    EXPECT_NE(number, RegisterPeerMessage("WM_OTHER_MESSAGE"));
}

TEST_F(PeerWindowsTest, FindsByClassOrCaptionAndForgetsDestroyedWindows) {
    auto receiver = std::make_unique<PeerWindow>("TRecForm", "Quorrin32", nullptr);
    PeerWindow bridge("#32770", "Tessaly Server", nullptr);
    ASSERT_TRUE(receiver->Published());
    ASSERT_TRUE(bridge.Published());

    EXPECT_EQ(FindPeerWindow("trecform", std::nullopt), receiver->Handle());
    EXPECT_EQ(FindPeerWindow(std::nullopt, "TESSALY SERVER"), bridge.Handle());
    EXPECT_EQ(FindPeerWindow("#32770", "Tessaly Server"), bridge.Handle());
    // Both names exist, but on different windows; when class and caption are given, one window
    // must match both.
    EXPECT_FALSE(FindPeerWindow("TRecForm", "Tessaly Server"));
    EXPECT_FALSE(FindPeerWindow("TSendForm", std::nullopt));
    {
        PeerWindow newer("TRecForm", "Second", nullptr);
        // Of two windows with the same class the newer one is found, and the older one again once
        // the newer has been destroyed.
        EXPECT_EQ(FindPeerWindow("TRecForm", std::nullopt), newer.Handle());
    }
    EXPECT_EQ(FindPeerWindow("TRecForm", std::nullopt), receiver->Handle());

    const PeerWindowHandle gone = receiver->Handle();
    receiver.reset();
    EXPECT_FALSE(FindPeerWindow("TRecForm", std::nullopt));
    // A handle may outlive its window. Sending to it, or to an empty handle, returns nothing
    // instead of waiting.
    EXPECT_FALSE(SendPeerMessage(gone, 0xC001, 0, 0));
    EXPECT_FALSE(SendPeerMessage(PeerWindowHandle{}, 0xC001, 0, 0));
}

TEST_F(PeerWindowsTest, SendReturnsTheResultOfTheOwningThreadsHandler) {
    std::thread::id handledOn;
    WindowThread owner("Owner", "owner", [&](PeerMessage message, uint64_t wParam, int64_t lParam) {
        handledOn = std::this_thread::get_id();
        return static_cast<int64_t>(message - 0xC000) * 100 + static_cast<int64_t>(wParam) * 10 +
               lParam;
    });
    // The handler computes 3 * 100 + 4 * 10 + 2 = 342, so message number and both parameters must
    // have arrived unchanged.
    EXPECT_EQ(SendPeerMessage(owner.Handle(), 0xC003, 4, 2), 342);
    // Readable without a lock because the send returned only after the handler had answered.
    EXPECT_EQ(handledOn, owner.Id());
    // A negative lParam must come through with its sign, and a negative answer is still an answer.
    EXPECT_EQ(SendPeerMessage(owner.Handle(), 0xC000, 0, -7), -7);
}

TEST_F(PeerWindowsTest, MessagesAreHandledOneAtATimeInTheOrderEachSenderSent) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::vector<std::pair<uint64_t, int64_t>> handled;
    WindowThread owner("Owner", "owner", [&](PeerMessage, uint64_t sender, int64_t sequence) {
        // The count exceeds 1 only if a second call starts while another is still running.
        if (++inside > 1)
            overlapped = true;
        {
            std::lock_guard lock(mutex);
            handled.emplace_back(sender, sequence);
        }
        --inside;
        return sequence;
    });
    constexpr int kEach = 200;
    auto sendAll = [&](uint64_t sender) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(SendPeerMessage(owner.Handle(), 0xC001, sender, i), i);
    };
    std::thread first(sendAll, 1), second(sendAll, 2);
    first.join();
    second.join();

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(handled.size(), 2u * kEach);
    // Indexed by sender number, so element 0 is unused. Messages of the two senders may mix
    // freely, but each sender's own numbers must run 0, 1, 2 without a gap.
    int64_t next[3] = {0, 0, 0};
    for (const auto& [sender, sequence] : handled)
        EXPECT_EQ(sequence, next[sender]++) << "sender " << sender;
}

TEST_F(PeerWindowsTest, WaitingSenderServesItsOwnWindowsNestedBothWays) {
    // The handlers capture these by reference, since each needs the handle of a window the other
    // side makes. Both are filled in before the first message is sent.
    PeerWindowHandle mainWindow, threadWindow;
    // The thread's window asks the main thread's window while the main thread waits for it;
    // that handler asks the thread's window back while the thread waits in its own send.
    WindowThread owner("B", "b", [&](PeerMessage, uint64_t wParam, int64_t) -> int64_t {
        if (wParam == 1) {
            const auto answer = SendPeerMessage(mainWindow, 0xC001, 2, 0);
            return answer ? *answer + 1 : -1;
        }
        return 100;
    });
    threadWindow = owner.Handle();
    PeerWindow mine("A", "a", [&](PeerMessage, uint64_t wParam, int64_t) -> int64_t {
        if (wParam == 2) {
            const auto answer = SendPeerMessage(threadWindow, 0xC001, 3, 0);
            return answer ? *answer + 7 : -1;
        }
        return -1;
    });
    mainWindow = mine.Handle();
    // The main thread sends 1, the thread sends 2 back, and the main thread's handler sends 3,
    // answered with 100. On the way back 7 and then 1 are added, giving 108. If a waiting sender
    // did not serve its own windows, the two threads would wait for each other for good.
    EXPECT_EQ(SendPeerMessage(threadWindow, 0xC001, 1, 0), 108);
}

TEST_F(PeerWindowsTest, SenderLearnsAtOnceWhenTheWindowGoesWhileItWaits) {
    std::atomic<bool> stop{false};
    std::promise<PeerWindowHandle> published;
    // A thread without an event loop serves in ServePeerMessages; its window destroys itself
    // while handling the message, so the answer never comes.
    std::thread owner([&] {
        auto window = std::make_unique<PeerWindow>("Manual", "manual", nullptr);
        // Set after construction because the handler has to refer to the window it belongs to.
        window->SetHandler([&](PeerMessage, uint64_t wParam, int64_t) -> int64_t {
            if (wParam == 1)
                window.reset();
            return 5;
        });
        // The handle is handed over only after the handler is in place, so the first message
        // already meets it.
        published.set_value(window->Handle());
        // Serving in short turns lets the loop notice stop, which the test sets at the end.
        while (!stop)
            ServePeerMessages(50);
    });
    const PeerWindowHandle target = published.get_future().get();
    // Shows first that the window answers normally, so the missing answer to the next message
    // comes from its destruction.
    EXPECT_EQ(SendPeerMessage(target, 0xC001, 0, 0), 5);
    EXPECT_EQ(SendPeerMessage(target, 0xC001, 1, 0), std::nullopt);
    EXPECT_EQ(SendPeerMessage(target, 0xC001, 0, 0), std::nullopt);
    stop = true;
    owner.join();
}

TEST_F(PeerWindowsTest, WorksUnderARuntimeDirectoryBeyondTheSocketAddressLength) {
    // The two long names and their separators add 122 characters to the path.
    UseRuntimeBase(temp_.path().toStdString() + "/" + std::string(60, 'd') + "/" +
                   std::string(60, 'e'));
    // A Unix socket address on Linux has room for 108 bytes of path. This makes sure the test
    // really goes beyond that, whatever the length of the temporary directory.
    ASSERT_GT(RuntimeDir().size(), 108u);
    WindowThread owner("Deep", "deep", [](PeerMessage, uint64_t wParam, int64_t) {
        return static_cast<int64_t>(wParam) + 1;
    });
    EXPECT_EQ(FindPeerWindow("Deep", std::nullopt), owner.Handle());
    EXPECT_EQ(SendPeerMessage(owner.Handle(), 0xC001, 41, 0), 42);
}

TEST_F(PeerWindowsTest, TalksAcrossProcessesAndForgetsAVanishedOne) {
    const PeerMessage message = RegisterPeerMessage("PEER_TEST");
    PeerWindow parent("ParentClass", "Parent", [&](PeerMessage m, uint64_t wParam, int64_t) {
        return m == message ? static_cast<int64_t>(wParam) * 100 : -1;
    });
    auto startChild = [](QProcess& child) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PEER_WINDOWS_TEST_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        return child.waitForStarted(20000);
    };
    PeerWindowHandle found;
    // The assignment inside the condition keeps the last handle found, so found is ready to use
    // after the wait.
    auto childFound = [&] { return bool(found = FindPeerWindow(std::nullopt, "Child")); };

    QProcess child;
    ASSERT_TRUE(startChild(child));
    // Polls while running the event loop, because the child needs some time before its window is
    // published.
    ASSERT_TRUE(QTest::qWaitFor(childFound, 20000));
    EXPECT_EQ(SendPeerMessage(found, message, 21, 0), 42);
    // The child asks "Parent" while this thread is still waiting in its send: 5 * 100 from the
    // parent's handler, plus 1 from the child, is 501.
    EXPECT_EQ(SendPeerMessage(found, message, 0, 0), 501) << "nested across the processes";
    EXPECT_EQ(SendPeerMessage(found, message, 99, 0), 0);
    ASSERT_TRUE(testprocesses::Finished(child, 20000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_FALSE(FindPeerWindow(std::nullopt, "Child"));

    // A process that is killed leaves its files behind; they no longer count and are removed.
    QProcess killed;
    ASSERT_TRUE(startChild(killed));
    ASSERT_TRUE(QTest::qWaitFor(childFound, 20000));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(testprocesses::Finished(killed, 20000));
    // SIGKILL gives the child no chance to clean up, so found still names its window, but nobody
    // is there to answer.
    EXPECT_FALSE(SendPeerMessage(found, message, 21, 0));
    EXPECT_FALSE(FindPeerWindow(std::nullopt, "Child"));
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir())) {
        // A window's files start with "w-". Only the parent's own two, its address and the same
        // name with ".win", may remain; any other was left by a child.
        const std::string name = entry.path().filename().string();
        if (name.rfind("w-", 0) == 0 && entry.path() != parent.Handle().address &&
            entry.path().string() != parent.Handle().address + ".win")
            ++leftovers;
    }
    EXPECT_EQ(leftovers, 0);
}

// A program that reaches one short-lived peer after another (the receiver and a bridge for each
// reception) must not keep a descriptor for each peer that has gone.
TEST_F(PeerWindowsTest, ChannelsToEndedPeersAreClosedByTheNextSend) {
    const PeerMessage message = RegisterPeerMessage("PEER_TEST");
    // Listing the directory opens a descriptor of its own, but it does so at both counts and does
    // not affect the comparison.
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto talkToAChild = [&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PEER_WINDOWS_TEST_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted(20000));
        PeerWindowHandle found;
        // The assertions in this lambda leave only the lambda, so the test itself continues after
        // a failure.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bool(found = FindPeerWindow(std::nullopt, "Child")); }, 20000));
        EXPECT_EQ(SendPeerMessage(found, message, 21, 0), 42);
        EXPECT_EQ(SendPeerMessage(found, message, 99, 0), 0);
        ASSERT_TRUE(testprocesses::Finished(child, 20000));
    };
    talkToAChild(); // what the first child process sets up in this one stays
    const auto before = openDescriptors();
    for (int i = 0; i < 4; ++i)
        talkToAChild();
    // The channel to the last child may still be open at either count, as it takes another send to
    // close it. Keeping one for each ended peer would show as up to four more.
    EXPECT_LE(openDescriptors(), before);
}

} // namespace
