/*
 * Runs the send worker against a folder that plays the device and checks its reports, the files
 * that arrive and the markers. A list file names local files, one per line; the worker waits for
 * "import.tmp", reads the list, writes "start.tmp", copies the files into Import and writes
 * "end.tmp" only when nothing was left out. Unlike receiving, sending neither needs a peer nor
 * ends the bridge when there is none.
 */
#include "BridgeFixture.h"

#include "bridge/SendList.h"
#include "bridge/SendWorker.h"

#include <set>
#include <unistd.h>

using namespace bridge;
using namespace bridgetest;

namespace {

class SendWorkerTest : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        ctx_->g_nMode = MODE_SEND;
        // Bare names in the list are taken in the bridge's current directory.
        fs::create_directories(cwd_);
        // The current directory belongs to the whole process, so TearDown has to put it back for
        // the tests that follow.
        savedCwd_ = fs::current_path();
        fs::current_path(cwd_);
        ctx_->g_szSendList = list_.string();
        WriteFile(importDir_ / "import.tmp", "");
    }
    void TearDown() override { fs::current_path(savedCwd_); }
    bool OnDevice(const char* name) const { return fs::exists(importDir_ / name); }

    fs::path cwd_ = base_ / "cwd";
    fs::path list_ = base_ / "send.lst";
    fs::path savedCwd_;
};

TEST(SendList, NamesTheLocalFileAndItsNameOnTheDevice) {
    EXPECT_EQ(LocalPathOfLine("/data/out/a.txt", "/home/u"), "/data/out/a.txt");
    EXPECT_EQ(LocalPathOfLine("b.txt", "/home/u"), "/home/u/b.txt");
    EXPECT_EQ(LocalPathOfLine("sub/c.txt", "/"), "/sub/c.txt");
    // An empty line becomes the folder path with its closing slash. DeviceNameOf finds no name in
    // that, so the line can be skipped.
    EXPECT_EQ(LocalPathOfLine("", "/home/u"), "/home/u/");

    struct Case {
        const char* path;
        std::optional<std::string> name;
    };
    // The name starts after the last slash or backslash, since a backslash divides folders on the
    // device. "." and ".." are refused as names.
    const Case cases[] = {
        {"/data/out/a.txt", "a.txt"},       {"/home/u/b.txt", "b.txt"},
        {"/x/win\\style.dat", "style.dat"}, {"/home/u/", std::nullopt},
        {"/home/u/.", std::nullopt},        {"/home/u/sub/..", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceNameOf(c.path), c.name) << c.path;
}

TEST_F(SendWorkerTest, CopiesAFullPathAndABareNameIntoImport) {
    const std::string first = Pattern(120, 'f'), second = Pattern(30, 's');
    WriteFile(base_ / "outgoing" / "a.txt", first);
    WriteFile(cwd_ / "b.txt", second);
    // One line ends in CR LF and the other in LF alone; both must be read.
    WriteFile(list_, (base_ / "outgoing" / "a.txt").string() + "\r\nb.txt\n");
    WriteFile(importDir_ / "start.tmp", "");
    WriteFile(importDir_ / "end.tmp", "");
    WriteFile(importDir_ / "B.TXT", "an older copy of another case");

    EXPECT_EQ(SendThreadProc(*ctx_), 0);

    // Shares of 150 bytes: 100, 120 and the empty read for "a.txt", then 150 twice for "b.txt".
    EXPECT_EQ(statuses_.Trace(), "P66 P80 P80 P100 P100 DONE");
    EXPECT_EQ(ReadFile(importDir_ / "a.txt"), first);
    EXPECT_EQ(ReadFile(importDir_ / "B.TXT"), second) << "replaced, as on the handheld";
    EXPECT_TRUE(OnDevice("start.tmp"));
    EXPECT_TRUE(OnDevice("end.tmp"));
    EXPECT_FALSE(OnDevice("import.tmp"));
    EXPECT_EQ(waits_, std::vector<int>{1000});
}

// Started by a sending program whose window it did not find, or that has gone: the copy runs all
// the same (nothing leaves the device in this direction).
TEST_F(SendWorkerTest, WithoutAPeerTheFilesAreSentAllTheSame) {
    WriteFile(cwd_ / "a.txt", Pattern(150, 'a'));
    WriteFile(list_, "a.txt\r\n");
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "peer gone" : "no peer found");
        // With an empty handle nothing is reported; with one, the reports go on although the peer
        // has gone.
        ctx_->g_hPeerWnd =
            found ? platform::PeerWindowHandle{"test-peer"} : platform::PeerWindowHandle{};
        peerThere_ = false;
        fs::remove_all(importDir_);
        WriteFile(importDir_ / "import.tmp", "");
        statuses_.Clear();

        SendThreadProc(*ctx_);

        EXPECT_EQ(statuses_.Trace(), found ? "P66 P100 P100 DONE" : "");
        EXPECT_EQ(ReadFile(importDir_ / "a.txt"), Pattern(150, 'a'));
        EXPECT_TRUE(OnDevice("end.tmp"));
        EXPECT_FALSE(ctx_->ending);
        EXPECT_EQ(endRequests_, 0);
    }
}

TEST_F(SendWorkerTest, LinesThatNameNoFileAreSkippedAndKeepEndMarkerAway) {
    WriteFile(cwd_ / "good.txt", "0123456789");
    fs::create_directories(cwd_ / "sub");
    // In order: a missing file, an empty line, a path ending in "..", a folder and one good file.
    // The skipped lines add nothing to the total, so the 10 bytes of "good.txt" are 100 percent at
    // once. The transfer still ends as DONE; the absent "end.tmp" shows the gap.
    WriteFile(list_, "missing.txt\r\n\r\nsub/..\r\nsub\r\ngood.txt\r\n");
    WriteFile(importDir_ / "end.tmp", "");

    SendThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Trace(), "P100 P100 DONE");
    EXPECT_EQ(ReadFile(importDir_ / "good.txt"), "0123456789");
    EXPECT_FALSE(OnDevice("end.tmp")) << "the stale one is gone and no new one came";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(importDir_))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"good.txt", "start.tmp"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2)
        << "nothing beside Export and Import";
}

TEST_F(SendWorkerTest, MissingListEndsWithAnError) {
    SendThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Trace(), "ERROR");
    // The list is read before "start.tmp" is written, so a missing list leaves no marker. The
    // record stays set, and this connection gets no second transfer.
    EXPECT_FALSE(OnDevice("start.tmp"));
    EXPECT_FALSE(OnDevice("end.tmp"));
    EXPECT_TRUE(ctx_->g_pTransferThread);
}

TEST_F(SendWorkerTest, CablePulledMidCopyEndsWithAnErrorAndNoEndMarker) {
    WriteFile(cwd_ / "a.txt", Pattern(250, 'a'));
    WriteFile(list_, "a.txt\r\n");
    platform::RemoteFaultPlan plan;
    // One write of 100 of the 250 bytes succeeds (40 percent), then the link is lost. Connection
    // and record are cleared, so a new connection can transfer again.
    plan.writesBeforeLinkLoss = 1;
    ctx_->api->SetFaultPlan(plan);

    SendThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Trace(), "P40 ERROR");
    EXPECT_FALSE(OnDevice("end.tmp"));
    EXPECT_FALSE(ctx_->g_bConnected);
    EXPECT_FALSE(ctx_->g_pTransferThread);
}

TEST_F(SendWorkerTest, FailedDeviceWriteIsNoSuccess) {
    WriteFile(cwd_ / "a.txt", Pattern(250, 'a'));
    WriteFile(list_, "a.txt\r\n");
    platform::RemoteFaultPlan plan;
    // Two writes succeed, giving 40 and 80 percent, and the third fails with the link still up: an
    // ERROR, but the connection is kept.
    plan.writesBeforeFailure = 2;
    ctx_->api->SetFaultPlan(plan);

    SendThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Trace(), "P40 P80 ERROR");
    EXPECT_FALSE(OnDevice("end.tmp"));
    EXPECT_TRUE(ctx_->g_bConnected);
}

} // namespace
