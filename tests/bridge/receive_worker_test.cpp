#include "BridgeFixture.h"

#include "bridge/ReceiveWorker.h"

#include <chrono>
#include <sstream>

using namespace bridge;
using namespace bridgetest;

namespace {

class ReceiveWorkerTest : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        ctx_->g_nMode = MODE_RECEIVE;
    }
    void OfferTwoFiles() {
        WriteFile(exportDir_ / "a.dat", first_);
        WriteFile(exportDir_ / "b.dat", second_);
        WriteFile(exportDir_ / "export.tmp", "");
    }
    bool OnDevice(const char* name) const { return fs::exists(exportDir_ / name); }
    // The mark beside the local file that a data file of this copy left the device.
    bool Marked() const { return fs::exists(base_ / "quorrin.$$$.taken"); }
    // The cable is pulled (the device root goes) as `path` is opened for the `nth` time; Recradle
    // brings the device back.
    void PullCableAtOpen(const std::string& path, int nth) {
        platform::RemoteFaultPlan plan;
        plan.openFails = [this, path, nth, opens = 0](const std::string& opened) mutable {
            if (opened != path || ++opens != nth)
                return false;
            fs::rename(root_, away_);
            return true;
        };
        ctx_->api->SetFaultPlan(plan);
    }
    void Recradle() {
        ASSERT_TRUE(fs::exists(away_));
        fs::rename(away_, root_);
    }

    const fs::path away_ = root_.string() + ".away";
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
    EXPECT_TRUE(Marked());
    EXPECT_EQ(waits_, std::vector<int>{1000}) << "one listing, a second after the start";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(ctx_->g_bConnected);
    EXPECT_TRUE(ctx_->g_pTransferThread) << "one transfer per connection";
}

// The receive file is the program's CP1252 path: the data go to the file of its UTF-8 name.
TEST_F(ReceiveWorkerTest, ReceiveFileBeyondAsciiIsWrittenUnderItsUtf8Name) {
    OfferTwoFiles();
    fs::create_directories(base_ / "Au\u00dfendienst");
    // 0xDF is the CP1252 byte of the sharp s. The literal is split after it because a hex escape
    // takes in all hex digits that follow, and the "e" of "endienst" is one.
    ctx_->g_szReceiveFile = base_.string() + "/Au\xDF" + "endienst/quorrin.$$$";
    EXPECT_EQ(ReceiveThreadProc(*ctx_), 0);
    EXPECT_EQ(statuses_.Trace(), "P33 P66 P83 P83 P100 P100 DONE");
    EXPECT_EQ(ReadFile(base_ / "Au\u00dfendienst" / "quorrin.$$$"), first_ + second_);
}

TEST_F(ReceiveWorkerTest, AnEmptyDataFileIsAWholeTransfer) {
    WriteFile(exportDir_ / "empty.dat", "");
    WriteFile(exportDir_ / "export.tmp", "");
    WriteFile(local_, "earlier reception");

    ReceiveThreadProc(*ctx_);

    // The only read is the empty one, and 0 of 0 bytes counts as 100 percent.
    EXPECT_EQ(statuses_.Trace(), "P100 DONE");
    EXPECT_TRUE(OnDevice("end.tmp"));
    EXPECT_FALSE(OnDevice("empty.dat"));
    EXPECT_EQ(ReadFile(local_), "");
}

// An offer without a "*.dat" file is answered with a box and a plain DONE. The local file is not
// emptied in that case, whereas an empty data file does replace it.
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
        // Waits are counted from 1 and come before the look at the device, so a marker that
        // appears during the third wait is found after exactly three. Its capitals check that case
        // is ignored.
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
    // The link goes during the first wait, before a marker was seen. No file is at stake yet, so
    // the worker reports nothing, whereas a loss in mid-copy is reported as ERROR.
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
        {"listing of the data files fails",
         [](BridgeContext&, platform::RemoteFaultPlan& plan) {
             plan.listingFails = [](const std::string& path) { return path == "\\Export\\*.dat"; };
         },
         "ERROR",
         {"*** Fehler bei der Kommunikation! ***"},
         true,
         true},
        {"the mark beside the local file cannot be written",
         [this](BridgeContext&, platform::RemoteFaultPlan&) {
             fs::create_directories(base_ / "quorrin.$$$.taken" / "in the way");
         },
         "P33 P66 P83 P83 P100 P100 ERROR",
         {},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportDir_);
        fs::remove(local_);
        fs::remove_all(base_ / "quorrin.$$$.taken");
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
        EXPECT_FALSE(fs::is_regular_file(base_ / "quorrin.$$$.taken"));
        EXPECT_EQ(ctx_->g_bConnected, c.connected);
        EXPECT_EQ(ctx_->g_pTransferThread, c.recordKept);
        ctx_->api->CeRapiUninit();
    }
}

// A copy that was not whole takes off the device exactly the files whose every byte reached the
// local file, and those only: the next transfer brings the rest, and nothing twice.
TEST_F(ReceiveWorkerTest, PartialCopyTakesOnlyTheFilesCopiedWhole) {
    struct Case {
        const char* name;
        std::function<void(platform::RemoteFaultPlan&)> setUp;
        const char* trace;
        std::string local;
        bool aLeft, bLeft, endMarker;
    };
    const std::string grown = Pattern(250, 'a') + "appended while copied";
    const Case cases[] = {
        {"second file cannot be opened",
         [](platform::RemoteFaultPlan& plan) {
             plan.openFails = [](const std::string& path) { return path == "\\Export\\b.dat"; };
         },
         "P40 P80 P100 P100 DONE", first_, false, true, false},
        {"first file cannot be opened",
         [](platform::RemoteFaultPlan& plan) {
             plan.openFails = [](const std::string& path) { return path == "\\Export\\a.dat"; };
         },
         "P100 P100 DONE", second_, true, false, false},
        {"a folder named like a data file",
         [this](platform::RemoteFaultPlan&) { fs::create_directories(exportDir_ / "folder.dat"); },
         "P33 P66 P83 P83 P100 P100 DONE", first_ + second_, false, false, true},
        {"first file grows while it is copied",
         [this](platform::RemoteFaultPlan&) {
             onStatus_ = [this](int, int64_t) {
                 if (statuses_.Entries().size() == 1)
                     std::ofstream(exportDir_ / "a.dat", std::ios::app) << "appended while copied";
             };
         },
         "P33 P66 P90 P90 P100 P100 DONE", grown + second_, false, false, true},
        {"cable pulled once every byte was copied",
         [this](platform::RemoteFaultPlan&) {
             onStatus_ = [this](int, int64_t) {
                 if (statuses_.Entries().size() == 6)
                     ctx_->api->LoseLink();
             };
         },
         "P33 P66 P83 P83 P100 P100 ERROR", first_ + second_, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportDir_);
        fs::remove(base_ / "quorrin.$$$.taken");
        statuses_.Clear();
        onStatus_ = nullptr;
        ctx_->api->CeRapiInit();
        OfferTwoFiles();
        platform::RemoteFaultPlan plan;
        c.setUp(plan);
        ctx_->api->SetFaultPlan(plan);

        ReceiveThreadProc(*ctx_);

        EXPECT_EQ(statuses_.Trace(), c.trace);
        EXPECT_TRUE(ReadFile(local_) == c.local);
        EXPECT_EQ(OnDevice("a.dat"), c.aLeft);
        EXPECT_EQ(OnDevice("b.dat"), c.bLeft);
        EXPECT_EQ(OnDevice("end.tmp"), c.endMarker);
        EXPECT_EQ(Marked(), !c.aLeft || !c.bLeft);
        if (c.aLeft) {
            EXPECT_TRUE(ReadFile(exportDir_ / "a.dat") == first_);
        }
        ctx_->api->CeRapiUninit();
    }
}

// Lines the device program appends to a data file after its last read are copied too, right
// after its earlier bytes (the files after it follow anew), before the file leaves the device.
TEST_F(ReceiveWorkerTest, LinesAppendedAfterTheLastReadAreCopiedBeforeTheFileLeaves) {
    struct Case {
        const char* name;
        const char* file;
        size_t afterStatus; // appended in this status report: the one of the file's last read
        const char* trace;
    };
    const std::string appended = "ABappended after reading\r\n";
    const Case cases[] = {
        {"first file", "a.dat", 4, "P33 P66 P83 P83 P100 P100 P84 P84 P100 P100 DONE"},
        {"last file", "b.dat", 6, "P33 P66 P83 P83 P100 P100 P100 P100 DONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportDir_);
        statuses_.Clear();
        OfferTwoFiles();
        onStatus_ = [&](int, int64_t) {
            if (statuses_.Entries().size() == c.afterStatus)
                std::ofstream(exportDir_ / c.file, std::ios::app) << appended;
        };

        ReceiveThreadProc(*ctx_);

        EXPECT_EQ(statuses_.Trace(), c.trace);
        const std::string a = first_ + (c.file == std::string("a.dat") ? appended : "");
        const std::string b = second_ + (c.file == std::string("b.dat") ? appended : "");
        EXPECT_TRUE(ReadFile(local_) == a + b);
        EXPECT_FALSE(OnDevice("a.dat"));
        EXPECT_FALSE(OnDevice("b.dat"));
        EXPECT_TRUE(OnDevice("end.tmp"));
    }
}

// A data file that is not as it was at its last read, and did not just grow, or that still grows
// after a few rounds, stays on the device for the next transfer, and "end.tmp" stays away; the
// others leave. What was copied of it is in the local file, so the peer stores it (and may store
// it again with the next transfer: twice, never lost).
TEST_F(ReceiveWorkerTest, FileThatStillChangesOrChangedOtherwiseStaysOnTheDevice) {
    const fs::path a = exportDir_ / "a.dat";
    const auto anHourEarlier = [](const fs::path& path) {
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    };
    struct Case {
        const char* name;
        std::function<void()> change; // after the last read of a.dat
    };
    const Case cases[] = {
        {"rewritten, same size", [&] { WriteFile(a, Pattern(250, 'x')); }},
        {"touched only", [&] { anHourEarlier(a); }},
        {"shorter", [&] { WriteFile(a, first_.substr(0, 100)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportDir_);
        statuses_.Clear();
        OfferTwoFiles();
        const std::string device = ReadFile(a);
        onStatus_ = [&](int, int64_t) {
            if (statuses_.Entries().size() == 4)
                c.change();
        };

        ReceiveThreadProc(*ctx_);

        EXPECT_EQ(statuses_.Trace(), "P33 P66 P83 P83 P100 P100 DONE");
        EXPECT_TRUE(ReadFile(local_) == device + second_);
        EXPECT_TRUE(OnDevice("a.dat"));
        EXPECT_FALSE(OnDevice("b.dat"));
        EXPECT_FALSE(OnDevice("end.tmp"));
    }

    // Lines keep coming after every last read: after a few rounds it stays.
    fs::remove_all(exportDir_);
    statuses_.Clear();
    OfferTwoFiles();
    uintmax_t lastLocal = 0;
    int appends = 0;
    onStatus_ = [&](int, int64_t) {
        // The report of a read that found the end: the local file did not grow with it.
        const uintmax_t local = fs::file_size(local_);
        if (local == lastLocal && ++appends < 100)
            std::ofstream(a, std::ios::app) << "ABmore\r\n";
        lastLocal = local;
    };

    ReceiveThreadProc(*ctx_);

    EXPECT_EQ(statuses_.Entries().back().first, STATUS_DONE);
    EXPECT_LT(appends, 100);
    const std::string local = ReadFile(local_);
    ASSERT_GT(local.size(), second_.size());
    const std::string copied = local.substr(0, local.size() - second_.size());
    EXPECT_TRUE(local.substr(copied.size()) == second_);
    const std::string onDevice = ReadFile(a);
    EXPECT_GT(copied.size(), first_.size());
    EXPECT_LT(copied.size(), onDevice.size());
    EXPECT_TRUE(onDevice.compare(0, copied.size(), copied) == 0);
    EXPECT_FALSE(OnDevice("b.dat"));
    EXPECT_FALSE(OnDevice("end.tmp"));
}

// The cable goes once the first file has left the device: the mark beside the local file says
// so, and the peer hears of a failure; the second file comes again.
TEST_F(ReceiveWorkerTest, LinkLostAfterAFileLeftTheDeviceLeavesTheMarkInPlace) {
    OfferTwoFiles();
    // Sized, copied, then looked at before it would leave: there the device goes.
    PullCableAtOpen("\\Export\\b.dat", 3);

    ReceiveThreadProc(*ctx_);
    Recradle();

    EXPECT_EQ(statuses_.Trace(), "P33 P66 P83 P83 P100 P100 ERROR");
    EXPECT_TRUE(Marked());
    EXPECT_TRUE(ReadFile(local_) == first_ + second_);
    EXPECT_FALSE(OnDevice("a.dat"));
    EXPECT_TRUE(ReadFile(exportDir_ / "b.dat") == second_);
    EXPECT_FALSE(OnDevice("end.tmp"));
    EXPECT_FALSE(ctx_->g_bConnected);
}

// Once the bridge has begun to end, or its peer has gone, the device keeps whatever it holds.
TEST_F(ReceiveWorkerTest, EndingOrALostPeerLeavesTheDeviceAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* trace;
        bool markerLeft;      // the device's "export.tmp"
        bool staleMarkerLeft; // an "end.tmp" of an earlier transfer
        int endRequests;
    };
    // The two markers show how far the worker got. With no peer from the start it touches neither;
    // with the peer gone during the wait, the stale "end.tmp" is already deleted but "export.tmp"
    // not yet taken; during the copy, both are gone.
    const Case cases[] = {
        {"no peer from the start", [this] { peerThere_ = false; }, "", true, true, 1},
        {"peer gone while the device is awaited",
         [this] { onWait_ = [this](size_t) { peerThere_ = false; }; }, "", true, false, 1},
        {"peer gone during the copy",
         [this] { onStatus_ = [this](int, int64_t) { peerThere_ = false; }; }, "P33", false, false,
         1},
        {"asked to end as the last byte was reported",
         [this] {
             onStatus_ = [this](int, int64_t) {
                 if (statuses_.Entries().size() == 6)
                     BeginEnding(*ctx_);
             };
         },
         "P33 P66 P83 P83 P100 P100", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportDir_);
        statuses_.Clear();
        onStatus_ = nullptr;
        onWait_ = nullptr;
        peerThere_ = true;
        endRequests_ = 0;
        // Each row leaves the flag set, so it must be lowered for the next round to test its own
        // cause of ending.
        ctx_->ending = false;
        OfferTwoFiles();
        WriteFile(exportDir_ / "end.tmp", "");

        c.setUp();
        ReceiveThreadProc(*ctx_);

        EXPECT_EQ(statuses_.Trace(), c.trace);
        EXPECT_EQ(OnDevice("export.tmp"), c.markerLeft);
        EXPECT_EQ(OnDevice("end.tmp"), c.staleMarkerLeft);
        EXPECT_TRUE(ReadFile(exportDir_ / "a.dat") == first_);
        EXPECT_TRUE(ReadFile(exportDir_ / "b.dat") == second_);
        EXPECT_EQ(endRequests_, c.endRequests);
        EXPECT_TRUE(ctx_->ending);
    }
}

TEST_F(ReceiveWorkerTest, CablePulledWhileSizingIsALostLink) {
    OfferTwoFiles();
    WriteFile(local_, "earlier reception");
    // The device goes as the first data file is opened to be sized.
    PullCableAtOpen("\\Export\\a.dat", 1);

    ReceiveThreadProc(*ctx_);
    Recradle();

    EXPECT_EQ(statuses_.Trace(), "ERROR");
    EXPECT_FALSE(ctx_->g_bConnected);
    EXPECT_FALSE(ctx_->g_pTransferThread);
    EXPECT_EQ(ReadFile(local_), "earlier reception");
    EXPECT_EQ(ReadFile(exportDir_ / "a.dat"), first_);
    EXPECT_EQ(ReadFile(exportDir_ / "b.dat"), second_);
    EXPECT_FALSE(OnDevice("end.tmp"));
}

TEST_F(ReceiveWorkerTest, FiftyMegabytesRiseSteadilyTo100) {
    // 52,428,800 times 100 does not fit in 32 bits. Such a product would wrap just after
    // 42,949,672 bytes and send the percentage back to 0, which the check for a steady rise would
    // catch.
    const size_t size = 50u * 1024 * 1024;
    const std::string data = Pattern(size, 'z');
    WriteFile(exportDir_ / "big.dat", data);
    WriteFile(exportDir_ / "export.tmp", "");

    ReceiveThreadProc(*ctx_);

    const auto entries = statuses_.Entries();
    // 524,288 full reads, the empty read at the end and DONE make 524,290 entries.
    ASSERT_EQ(entries.size(), size / 100 + 2);
    int64_t last = 0;
    // Leaves out the last entry, DONE. With ASSERTs a wrong report ends the test at once instead
    // of printing one failure per chunk.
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
