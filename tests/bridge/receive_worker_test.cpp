#include "BridgeFixture.h"

#include "bridge/ReceiveWorker.h"

#include <sstream>

using namespace bridge;
using namespace bridgetest;

namespace {

class ReceiveWorkerTest : public WorkerFixture {
protected:
    void OfferTwoFiles() {
        WriteFile(exportDir_ / "a.dat", first_);
        WriteFile(exportDir_ / "b.dat", second_);
        WriteFile(exportDir_ / "export.tmp", "");
    }
    bool OnDevice(const char* name) const { return fs::exists(exportDir_ / name); }

    const std::string first_ = Pattern(250, 'a');
    const std::string second_ = Pattern(50, 'q');
};

TEST_F(ReceiveWorkerTest, JoinsTheDataFilesInListingOrderThenClearsTheDevice) {
    OfferTwoFiles();
    // The order the device program sees: "export.tmp" taken and "start.tmp" there before the
    // data files are listed.
    bool startedBeforeListing = false;
    platform::RemoteFaultPlan plan;
    plan.listingFails = [&](const std::string& path) {
        if (path == "\\Export\\*.dat")
            startedBeforeListing = OnDevice("start.tmp") && !OnDevice("export.tmp");
        return false;
    };
    ctx_->api->SetFaultPlan(plan);

    EXPECT_EQ(ReceiveThreadProc(*ctx_), 0);

    EXPECT_EQ(statuses_.Trace(), "P33 P66 P83 P83 P100 P100 DONE");
    EXPECT_EQ(ReadFile(local_), first_ + second_);
    EXPECT_TRUE(startedBeforeListing);
    EXPECT_TRUE(OnDevice("start.tmp"));
    EXPECT_TRUE(OnDevice("end.tmp"));
    EXPECT_FALSE(OnDevice("export.tmp"));
    EXPECT_FALSE(OnDevice("a.dat"));
    EXPECT_FALSE(OnDevice("b.dat"));
    EXPECT_EQ(waits_, std::vector<int>{1000}) << "one listing, a second after the start";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(ctx_->g_bConnected);
    EXPECT_TRUE(ctx_->g_pTransferThread) << "one transfer per connection";
}

TEST_F(ReceiveWorkerTest, AnEmptyDataFileIsAWholeTransfer) {
    WriteFile(exportDir_ / "empty.dat", "");
    WriteFile(exportDir_ / "export.tmp", "");
    WriteFile(local_, "earlier reception");

    ReceiveThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Trace(), "P100 DONE");
    EXPECT_TRUE(OnDevice("end.tmp"));
    EXPECT_FALSE(OnDevice("empty.dat"));
    EXPECT_EQ(ReadFile(local_), "");
}

TEST_F(ReceiveWorkerTest, NothingMarkedRemovesStaleMarkersAndLeavesTheLocalFile) {
    WriteFile(exportDir_ / "start.tmp", "");
    WriteFile(exportDir_ / "end.tmp", "");
    WriteFile(exportDir_ / "notes.txt", "not a data file");
    WriteFile(exportDir_ / "export.tmp", "");
    WriteFile(local_, "earlier reception");

    ReceiveThreadProc(*ctx_);

    EXPECT_EQ(boxes_, std::vector<std::string>{"*** Keine Dateien wurden markiert! ***"});
    EXPECT_EQ(statuses_.Trace(), "DONE");
    EXPECT_EQ(ReadFile(local_), "earlier reception");
    EXPECT_FALSE(OnDevice("end.tmp")) << "the stale one is gone and no new one came";
    EXPECT_TRUE(OnDevice("start.tmp"));
    EXPECT_TRUE(OnDevice("notes.txt"));
}

TEST_F(ReceiveWorkerTest, PollsOnceASecondUntilTheDeviceIsReady) {
    WriteFile(exportDir_ / "a.dat", "0123456789");
    onWait_ = [&](size_t waitNumber) {
        if (waitNumber == 3)
            WriteFile(exportDir_ / "EXPORT.TMP", "");
    };

    ReceiveThreadProc(*ctx_);

    EXPECT_EQ(waits_, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(statuses_.Trace(), "P100 P100 DONE");
    EXPECT_FALSE(OnDevice("EXPORT.TMP"));
    EXPECT_EQ(ReadFile(local_), "0123456789");
}

TEST_F(ReceiveWorkerTest, LinkLostWhilePollingEndsSilentlyAndClearsTheRecord) {
    onWait_ = [&](size_t) { ctx_->api->LoseLink(); };

    ReceiveThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Trace(), "");
    EXPECT_FALSE(ctx_->g_bConnected);
    EXPECT_FALSE(ctx_->g_pTransferThread);
    EXPECT_EQ(ctx_->api->CeRapiGetError(), platform::S_OK) << "the connection was ended";
    EXPECT_FALSE(fs::exists(local_));
}

// Whatever goes wrong, the data files stay on the device and "end.tmp" does not appear.
TEST_F(ReceiveWorkerTest, FailuresKeepEveryDataFile) {
    struct Case {
        const char* name;
        std::function<void(BridgeContext&, platform::RemoteFaultPlan&)> setUp;
        const char* trace;
        std::vector<std::string> boxes;
        bool connected;
        bool recordKept;
    };
    const Case cases[] = {
        {"cable pulled mid-copy",
         [](BridgeContext&, platform::RemoteFaultPlan& plan) { plan.readsBeforeLinkLoss = 2; },
         "P33 P66 ERROR",
         {},
         false,
         false},
        {"cable pulled once the first file was copied",
         [](BridgeContext&, platform::RemoteFaultPlan& plan) { plan.readsBeforeLinkLoss = 4; },
         "P33 P66 P83 P83 ERROR",
         {},
         false,
         false},
        {"failed read",
         [](BridgeContext&, platform::RemoteFaultPlan& plan) { plan.readsBeforeFailure = 1; },
         "P33 ERROR",
         {},
         true,
         true},
        {"local file cannot be created",
         [](BridgeContext& ctx, platform::RemoteFaultPlan&) {
             ctx.g_szReceiveFile += ".missing/quorrin.$$$";
         },
         "ERROR",
         {},
         true,
         true},
        {"device file cannot be opened",
         [](BridgeContext&, platform::RemoteFaultPlan& plan) {
             plan.openFails = [](const std::string& path) { return path == "\\Export\\b.dat"; };
         },
         "P40 P80 P100 P100 DONE",
         {},
         true,
         true},
        {"listing of the data files fails",
         [](BridgeContext&, platform::RemoteFaultPlan& plan) {
             plan.listingFails = [](const std::string& path) { return path == "\\Export\\*.dat"; };
         },
         "ERROR",
         {"*** Fehler bei der Kommunikation! ***"},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportDir_);
        fs::remove(local_);
        statuses_.Clear();
        boxes_.clear();
        ctx_->g_szReceiveFile = local_.string();
        ctx_->g_bConnected = true;
        ctx_->g_pTransferThread = true;
        ctx_->api->CeRapiInit();
        OfferTwoFiles();
        platform::RemoteFaultPlan plan;
        c.setUp(*ctx_, plan);
        ctx_->api->SetFaultPlan(plan);

        ReceiveThreadProc(*ctx_);

        EXPECT_EQ(statuses_.Trace(), c.trace);
        EXPECT_EQ(boxes_, c.boxes);
        EXPECT_EQ(ReadFile(exportDir_ / "a.dat"), first_);
        EXPECT_EQ(ReadFile(exportDir_ / "b.dat"), second_);
        EXPECT_FALSE(OnDevice("end.tmp"));
        EXPECT_EQ(ctx_->g_bConnected, c.connected);
        EXPECT_EQ(ctx_->g_pTransferThread, c.recordKept);
        ctx_->api->CeRapiUninit();
    }
}

TEST_F(ReceiveWorkerTest, CablePulledWhileSizingIsALostLink) {
    OfferTwoFiles();
    WriteFile(local_, "earlier reception");
    const fs::path away = root_.string() + ".away";
    platform::RemoteFaultPlan plan;
    // The device goes as the first data file is opened to be sized.
    plan.openFails = [&](const std::string& path) {
        if (path != "\\Export\\a.dat" || fs::exists(away))
            return false;
        fs::rename(root_, away);
        return true;
    };
    ctx_->api->SetFaultPlan(plan);

    ReceiveThreadProc(*ctx_);
    ASSERT_TRUE(fs::exists(away));
    fs::rename(away, root_);

    EXPECT_EQ(statuses_.Trace(), "ERROR");
    EXPECT_FALSE(ctx_->g_bConnected);
    EXPECT_FALSE(ctx_->g_pTransferThread);
    EXPECT_EQ(ReadFile(local_), "earlier reception");
    EXPECT_EQ(ReadFile(exportDir_ / "a.dat"), first_);
    EXPECT_EQ(ReadFile(exportDir_ / "b.dat"), second_);
    EXPECT_FALSE(OnDevice("end.tmp"));
}

TEST_F(ReceiveWorkerTest, FiftyMegabytesRiseSteadilyTo100) {
    const size_t size = 50u * 1024 * 1024;
    const std::string data = Pattern(size, 'z');
    WriteFile(exportDir_ / "big.dat", data);
    WriteFile(exportDir_ / "export.tmp", "");

    ReceiveThreadProc(*ctx_);

    const auto entries = statuses_.Entries();
    ASSERT_EQ(entries.size(), size / 100 + 2);
    int64_t last = 0;
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        ASSERT_EQ(entries[i].first, STATUS_PROGRESS);
        ASSERT_GE(entries[i].second, last) << "at chunk " << i;
        ASSERT_LE(entries[i].second, 100);
        last = entries[i].second;
    }
    EXPECT_EQ(entries[entries.size() / 2].second, 50);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(entries.back().first, STATUS_DONE);
    EXPECT_TRUE(ReadFile(local_) == data);
    EXPECT_TRUE(OnDevice("end.tmp"));
}

} // namespace
