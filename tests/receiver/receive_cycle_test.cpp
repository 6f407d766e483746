#include "FakePortDevice.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "receiver/ReceiveCycle.h"
#include "receiver/common/BridgeLink.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/BlockProtocol.h"
#include "receiver/settings/SettingsLoad.h"
#include "receiver/storing/ReceiveTempFile.h"
#include "receiver/storing/StoreFailures.h"
#include "support/FakeMainView.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const auto ReadAll = testfiles::Get;

namespace fs = std::filesystem;
using namespace ctl;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The files beside the temp file that hold kept data ("quorrin.$$$.<yyyymmdd-hhmmss>[.n]").
std::vector<std::string> KeptFiles(const std::string& root) {
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("quorrin.$$$.", 0) == 0 && name != "quorrin.$$$.stored" &&
            name != "quorrin.$$$.taken")
            kept.push_back(entry.path().string());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::vector<QString> BoxTexts() {
    std::vector<QString> texts;
    for (const auto& record : platform::DialogHook::Records())
        texts.push_back(record.text);
    return texts;
}

const std::string kPoll = {char(SYN), char(SYN), char(SYN), char(ENQ)};

// The receive cycle over a fake port in virtual time, with a settings file in a temporary
// program directory and the main window's close handler played by the view.
struct CycleRig {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    platform::VirtualPump pump;
    platform::FakeSerialPort port{pump};
    FakeMainView view;
    ReceiverContext ctx;
    std::unique_ptr<mde::FakePortDevice> device;

    explicit CycleRig(const std::string& settings) {
        platform::DialogHook::Install();
        platform::DialogHook::Clear();
        fs::create_directories(root + "/Daten");
        std::ofstream(root + "/QUORRIN.INI", std::ios::binary)
            << "[Quorrin]\r\nFilename=ZEMREC\r\nReceivelog=" << root << "/quorrin.log\r\n"
            << settings;
        ctx.dirs.ProgramDir = root;
        ctx.dirs.StartDir = root + "/";
        ctx.dirs.SettingsPath = root + "/QUORRIN.INI";
        ctx.view = &view;
        ctx.pump = &pump;
        ctx.port = &port;
        view.onClose = [this] {
            if (ctx.state.Closing)
                return;
            port.Close();
            if (ctx.log.IsOpen()) {
                ctx.log.WriteEndLine();
                ctx.log.Close();
            }
            ctx.state.Closing = true;
        };
        LoadSettings(ctx, 1000);
    }
    ~CycleRig() { platform::DialogHook::Uninstall(); }

    void Attach(mde::DeviceConfig config) {
        device = std::make_unique<mde::FakePortDevice>(port, pump, std::move(config));
    }
    void CloseAt(int64_t ms) {
        pump.At(ms, [this] { view.CloseMainWindow(); });
    }
    // Closes once the device has ended `transfers` transfers and the cycle has left the last.
    void CloseAfterTransfers(int transfers) {
        pump.SetOnDispatch([this, transfers] {
            if (device->device().TransfersEnded() == transfers && !ctx.state.InTransfer)
                view.CloseMainWindow();
        });
    }
    std::string Temp() const { return ReadAll(root + "/quorrin.$$$"); }
    std::string Log() const { return ReadAll(root + "/quorrin.log"); }
};

TEST(ReceiveCycle, SilentDeviceIsPolledAboutEverySecondAndNothingElseIsSent) {
    CycleRig rig("");
    rig.CloseAt(10500);
    ReceiveCycle(rig.ctx);

    std::string sent;
    std::vector<int64_t> pollTimes;
    for (const auto& w : rig.port.written()) {
        if (w.byte == ENQ)
            pollTimes.push_back(w.time);
        sent += char(w.byte);
    }
    ASSERT_GE(pollTimes.size(), 9u);
    EXPECT_EQ(sent, [&] {
        std::string polls;
        for (size_t i = 0; i < pollTimes.size(); ++i)
            polls += kPoll;
        return polls;
    }());
    for (size_t i = 1; i < pollTimes.size(); ++i) {
        EXPECT_GT(pollTimes[i] - pollTimes[i - 1], 1000);
        EXPECT_LT(pollTimes[i] - pollTimes[i - 1], 1100);
    }
    EXPECT_EQ(rig.view.State(), ResStr(65311));
    EXPECT_TRUE(platform::DialogHook::Records().empty());
}

TEST(ReceiveCycle, FileAfterIdentificationIsReceivedStoredAndTheProgramEnds) {
    CycleRig rig("Receivemode=automatisch nach Empfang\r\n");
    mde::DeviceConfig config;
    config.lines = {"ADINVENTUR", "AB4711 0012", "AB4712 0003"};
    config.identification = true;
    config.identZ = "AD";
    rig.Attach(config);
    rig.CloseAt(60000); // only if the cycle fails to end by itself
    ReceiveCycle(rig.ctx);

    EXPECT_EQ(rig.view.closeRequests, 1);
    EXPECT_LT(rig.pump.Now(), 60000);
    EXPECT_EQ(rig.ctx.state.DeviceKindCode, "AD");
    EXPECT_EQ(rig.Temp(), "ADINVENTUR\r\nAB4711 0012\r\nAB4712 0003\r\n");
    EXPECT_EQ(rig.device->device().TransfersComplete(), 1);
    // Identification answered twice, three blocks, EOT, then the end of the transfer.
    const std::string wire = rig.port.WrittenBytes();
    const std::string tail = {char(ACK), char(ACK), char(ACK), char(ACK),
                              char(ACK), char(ACK), char(DLE), char(DC2)};
    EXPECT_EQ(wire.substr(wire.size() - tail.size()), tail);
    EXPECT_EQ(Count(wire, std::string(1, char(NAK))), 0);
    // A type-8 file stored under the first free ZEMREC number.
    EXPECT_EQ(ReadAll(rig.root + "/Daten/ZEMREC.001"), rig.Temp());
    EXPECT_EQ(Count(rig.Log(), "\r\nF "), 1);
}

TEST(ReceiveCycle, EotAloneEndsAfterReceptionModeWithoutAnalysis) {
    CycleRig rig("Receivemode=automatisch nach Empfang\r\n");
    std::ofstream(rig.root + "/quorrin.$$$", std::ios::binary) << "ADold\r\n";
    rig.port.OnDeviceReceives = [&](unsigned char byte, int64_t) {
        if (byte == ENQ)
            rig.port.DeliverAfter(5, std::string(1, char(EOT)));
    };
    rig.CloseAt(60000);
    ReceiveCycle(rig.ctx);

    EXPECT_EQ(rig.view.closeRequests, 1);
    EXPECT_EQ(rig.port.WrittenBytes(), kPoll);
    EXPECT_EQ(rig.Temp(), "");
    EXPECT_TRUE(fs::is_empty(rig.root + "/Daten"));
}

TEST(ReceiveCycle, ManualModeGoesOnPollingAfterEachReceptionWithAStartLineEach) {
    CycleRig rig("");
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx"};
    config.files = 2;
    rig.Attach(config);
    rig.CloseAfterTransfers(2);
    rig.CloseAt(120000);
    ReceiveCycle(rig.ctx);

    EXPECT_EQ(rig.device->device().TransfersComplete(), 2);
    EXPECT_TRUE(fs::exists(rig.root + "/Daten/ZEMREC.001"));
    EXPECT_TRUE(fs::exists(rig.root + "/Daten/ZEMREC.002"));
    const std::string log = rig.Log();
    EXPECT_EQ(Count(log, "R "), 3); // start and one re-initialisation per reception
    EXPECT_EQ(Count(log, "Fehler"), 0);
    EXPECT_TRUE(rig.view.MenuEnabled(MenuItem::Info));
    // Stored data are not kept when the next reception writes the temp file.
    EXPECT_TRUE(platform::DialogHook::Records().empty());
    EXPECT_TRUE(KeptFiles(rig.root).empty());
}

TEST(ReceiveCycle, StopRequestDuringTheWaitReloadsTheSettingsAndReopensThePort) {
    // The poll's block wait, and the wait for a device's XON that never comes.
    for (const bool xon : {false, true}) {
        CycleRig rig(xon ? "Handshake=Xon/Xoff\r\n" : "");
        const int opensBefore = rig.port.opens();
        rig.pump.At(2500, [&] {
            // What the settings menu does before its dialog.
            rig.ctx.log.Close();
            rig.ctx.state.StopRequest = true;
            rig.port.Close();
            std::ofstream(rig.root + "/QUORRIN.INI", std::ios::binary | std::ios::app)
                << "Baudrate=9600\r\n";
        });
        rig.CloseAt(8000);
        ReceiveCycle(rig.ctx);

        EXPECT_EQ(rig.port.opens(), opensBefore + 1) << xon;
        EXPECT_EQ(rig.port.Baudrate(), 9600) << xon;
        EXPECT_EQ(Count(rig.Log(), "R "), 2) << xon;
        EXPECT_FALSE(rig.ctx.state.StopRequest) << xon;
        if (xon) {
            // Still waiting for the XON after the re-initialisation.
            EXPECT_TRUE(rig.port.written().empty());
            continue;
        }
        // Polls went on after the re-initialisation.
        int lateEnq = 0;
        for (const auto& w : rig.port.written())
            lateEnq += (w.byte == ENQ && w.time > 4000);
        EXPECT_GE(lateEnq, 2);
    }
}

TEST(ReceiveCycle, ClosingDuringTheReinitialisationWaitLoadsNoSettings) {
    CycleRig rig("");
    rig.port.OnDeviceReceives = [&](unsigned char byte, int64_t) {
        if (byte == ENQ)
            rig.port.DeliverAfter(5, std::string(1, char(EOT)));
    };
    // EOT at once ends the first cycle: 500 ms closing steps, then the 1000 ms wait.
    rig.CloseAt(1000);
    const int opensBefore = rig.port.opens();
    ReceiveCycle(rig.ctx);
    EXPECT_EQ(rig.port.opens(), opensBefore);
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_EQ(Count(rig.Log(), "R "), 1);
}

TEST(ReceiveCycle, TempFileFailureIsShownAndTheCycleGoesOn) {
    CycleRig rig("");
    fs::create_directory(rig.root + "/quorrin.$$$"); // cannot be created as a file
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx"};
    config.files = 0;
    rig.Attach(config);
    rig.CloseAt(20000);
    ReceiveCycle(rig.ctx);

    const auto& boxes = platform::DialogHook::Records();
    ASSERT_GE(boxes.size(), 2u); // one per cycle that tried
    EXPECT_EQ(boxes[0].kind, platform::MsgKind::Error);
    EXPECT_GE(Count(rig.Log(), "R "), 3);
    EXPECT_TRUE(rig.view.MenuEnabled(MenuItem::Info));
    // The device is told at once, and the failure is in the log as well.
    EXPECT_GE(Count(rig.port.WrittenBytes(), {char(DLE), '<'}), 2);
    EXPECT_EQ(rig.device->device().TransfersComplete(), 0);
    EXPECT_EQ(Count(rig.Log(), "  Fehler:  " + platform::QStringToAnsi(boxes[0].text) + "\r\n"),
              static_cast<int>(boxes.size()));
}

// The port goes away during the polls (an adapter pulled out) and can be opened again later.
TEST(ReceiveCycle, LostPortIsShownLoggedOnceAndReopenedUntilThePollsGoOn) {
    CycleRig rig("");
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx"};
    // A silent line, gone at 2500 ms; back with its device at 8000 ms.
    rig.pump.At(2500, [&] {
        rig.port.HangUp();
        rig.port.FailNextOpen();
    });
    QStringList shownWhileAway;
    rig.pump.At(7000, [&] { shownWhileAway << rig.view.State(); });
    rig.pump.At(8000, [&] {
        rig.port.FailNextOpen(false);
        rig.Attach(config);
    });
    rig.CloseAt(30000);
    ReceiveCycle(rig.ctx);

    EXPECT_EQ(shownWhileAway, QStringList{ResStr(65296)});
    EXPECT_EQ(ReadAll(rig.root + "/Daten/ZEMREC.001"), "ADONE\r\nABx\r\n");
    EXPECT_EQ(Count(rig.Log(), "  Fehler:  " + platform::QStringToAnsi(ResStr(65296)) + "\r\n"), 1);
    EXPECT_FALSE(rig.ctx.state.PortFailed);
}

TEST(ReceiveCycle, XonXoffWaitsForTheDevicesXonAndAnswersItBeforeThePoll) {
    CycleRig rig("Handshake=Xon/Xoff\r\nReceivemode=automatisch nach Empfang\r\n");
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx"};
    config.xonIntervalMs = 2500;
    rig.Attach(config);
    rig.CloseAt(60000);
    ReceiveCycle(rig.ctx);

    ASSERT_FALSE(rig.port.written().empty());
    // Nothing goes out before the device's first XON; then XON, then the poll.
    EXPECT_GE(rig.port.written().front().time, 2500);
    EXPECT_EQ(rig.port.WrittenBytes().substr(0, 5), std::string(1, char(XON)) + kPoll);
    EXPECT_EQ(rig.device->device().TransfersComplete(), 1);
    EXPECT_EQ(rig.Temp(), "ADONE\r\nABx\r\n");
    // The XON is out on the line before the poll's purge.
    EXPECT_EQ(rig.port.drains(), 1);
}

TEST(ReceiveCycle, ModemCallWhoseDeviceNeverAnswersIsHungUpAfterSevenSecondsOfPolls) {
    CycleRig rig("Methode=Modem\r\n");
    std::string command;
    int64_t connectedAt = -1;
    // A modem that answers the initialisation, rings once and connects; nothing behind it.
    rig.port.OnDeviceReceives = [&](unsigned char byte, int64_t now) {
        if (byte != '\r') {
            command += char(byte);
            return;
        }
        if (command == "ATX3S0=2") {
            rig.port.DeliverAfter(10, "\r\nOK\r\n");
            rig.port.DeliverAfter(2500, "\r\nRING\r\n");
            rig.port.DeliverAfter(4000, "\r\nCONNECT 9600\r\n");
            if (connectedAt < 0)
                connectedAt = now + 4000;
        }
        command.clear();
    };
    rig.CloseAt(45000);
    ReceiveCycle(rig.ctx);

    std::string wire;
    int polls = 0;
    int64_t hangUpAt = -1;
    for (const auto& w : rig.port.written()) {
        wire += char(w.byte);
        if (w.byte == ENQ && hangUpAt < 0 && w.time > connectedAt)
            ++polls;
        if (hangUpAt < 0 && wire.size() >= 4 && wire.substr(wire.size() - 4) == "ATH\r")
            hangUpAt = w.time;
    }
    ASSERT_GT(hangUpAt, 0) << wire;
    EXPECT_GE(polls, 7);
    EXPECT_LE(polls, 8);
    // After the hang-up and the re-initialisation the modem is initialised anew.
    const size_t hangUp = wire.find("ATH\r");
    EXPECT_LT(wire.find("ATX3S0=2\r"), hangUp);
    EXPECT_NE(wire.find("ATX3S0=2\r", hangUp), std::string::npos);
    EXPECT_TRUE(rig.view.stateHistory.contains("RING"));
    EXPECT_TRUE(rig.view.stateHistory.contains("CONNECT"));
    EXPECT_TRUE(rig.view.stateHistory.contains("Modem wird aufgelegt..."));
}

TEST(ReceiveCycle, ClosingStepsGiveTheMenuBackWithTheCOptionInEitherPlace) {
    struct Case {
        std::vector<std::string> params;
        bool unlocked;
    };
    const Case cases[] = {{{}, false}, {{"/C"}, true}, {{"/S", "/C"}, true}};
    for (const Case& c : cases) {
        CycleRig rig("");
        rig.ctx.params = c.params;
        rig.port.OnDeviceReceives = [&](unsigned char byte, int64_t) {
            if (byte == ENQ)
                rig.port.DeliverAfter(5, std::string(1, char(EOT)));
        };
        rig.view.SetCounter("left by the transfer");
        // EOT at once: transfer start, closing steps at about 505 ms, then the 1000 ms wait.
        rig.CloseAt(1000);
        ReceiveCycle(rig.ctx);

        const std::string what = c.params.empty() ? "none" : c.params.back();
        EXPECT_EQ(rig.view.MenuEnabled(MenuItem::Optionen), c.unlocked) << what;
        EXPECT_EQ(rig.view.MenuEnabled(MenuItem::Konvertierung1), c.unlocked) << what;
        EXPECT_TRUE(rig.view.MenuEnabled(MenuItem::Info)) << what;
        EXPECT_EQ(rig.view.counter, QString(20, ' ')) << what;
    }
}

// Bridge mode without a bridge client: the test plays the bridge, which writes the temp file
// and reports.
TEST(ReceiveCycle, BridgeWaitAnalysesOnlyAFileThatADoneBridgeLeft) {
    struct Case {
        const char* what;
        int status;
        bool tempFile;
        bool taken; // the bridge deleted a data file on the handheld
        bool stored;
    };
    const Case cases[] = {{"done with a file", 1, true, true, true},
                          {"done without a file", 1, false, false, false},
                          {"error before anything left the handheld", 4, true, false, false},
                          {"error once a file left the handheld", 4, true, true, false}};
    const QString failure = QStringLiteral("Fehler bei der Übretragung!");
    const std::string data = "ADbridge\r\nAB0001\r\n";
    for (const Case& c : cases) {
        CycleRig rig("Comaddress=ActiveSync\r\n");
        rig.pump.At(3000, [&] {
            if (c.tempFile)
                testfiles::Put(rig.root + "/quorrin.$$$", data);
            if (c.taken)
                testfiles::Put(rig.root + "/quorrin.$$$.taken", "");
            rig.ctx.state.BridgeStatus = c.status;
        });
        int64_t failureShownUntil = -1;
        rig.pump.SetOnDispatch([&] {
            if (rig.view.State() == failure)
                failureShownUntil = rig.pump.Now();
        });
        rig.CloseAt(12000);
        ReceiveCycle(rig.ctx);

        EXPECT_EQ(fs::exists(rig.root + "/Daten/ZEMREC.001"), c.stored) << c.what;
        EXPECT_EQ(rig.view.stateHistory.contains(ResStr(65289)), c.stored) << c.what;
        EXPECT_EQ(rig.view.stateHistory.contains(failure), c.status == 4) << c.what;
        if (c.status == 4) {
            EXPECT_GE(failureShownUntil - 3000, 2000) << c.what;
        }
        // What a failed transfer left in the temp file is kept, not stored, once the handheld
        // may no longer hold it; before that it comes again.
        const bool kept = c.taken && !c.stored;
        const std::vector<std::string> keptFiles = KeptFiles(rig.root);
        ASSERT_EQ(keptFiles.size(), kept ? 1u : 0u) << c.what;
        if (kept) {
            EXPECT_EQ(ReadAll(keptFiles[0]), data) << c.what;
            EXPECT_EQ(BoxTexts(), std::vector<QString>{KeptText(keptFiles[0])}) << c.what;
        } else {
            EXPECT_TRUE(BoxTexts().empty()) << c.what;
        }
        EXPECT_EQ(Count(rig.Log(), "Fehler"), kept ? 1 : 0) << c.what;
        EXPECT_EQ(fs::exists(rig.root + "/quorrin.$$$.stored"), c.stored) << c.what;
        // Closing steps and one re-initialisation, after which the wait begins anew.
        EXPECT_EQ(Count(rig.Log(), "R "), 2) << c.what;
        EXPECT_EQ(rig.ctx.state.BridgeStatus, 0) << c.what;
        EXPECT_TRUE(rig.port.written().empty()) << c.what;
    }
}

// The settings asked for while a bridge reports done (its report handled inside the closing of
// the bridge), or the program closed at that moment: the data it took off the handheld are
// stored all the same.
TEST(ReceiveCycle, DataOfADoneBridgeAreStoredEvenWhenTheSettingsOrTheCloseWereAskedFor) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "settings");
        CycleRig rig("Comaddress=ActiveSync\r\n");
        rig.pump.At(3000, [&] {
            testfiles::Put(rig.root + "/quorrin.$$$", "ADbridge\r\nAB0001\r\n");
            if (close)
                rig.view.CloseMainWindow();
            else
                rig.ctx.state.StopRequest = true;
            rig.ctx.state.BridgeStatus = 1;
        });
        rig.CloseAt(12000);
        ReceiveCycle(rig.ctx);

        EXPECT_EQ(testfiles::Get(rig.root + "/Daten/ZEMREC.001"), "ADbridge\r\nAB0001\r\n");
        EXPECT_TRUE(fs::exists(rig.root + "/quorrin.$$$.stored"));
        EXPECT_FALSE(rig.ctx.state.StopRequest);
        EXPECT_EQ(Count(rig.Log(), "R "), close ? 1 : 2);
        if (close) {
            EXPECT_LT(rig.pump.Now(), 3100);
        }
        EXPECT_TRUE(KeptFiles(rig.root).empty());
    }
}

// A store that fails in bridge mode: the handheld no longer holds the data, so they are kept
// beside the temp file and named; the cycle goes on with a new bridge.
TEST(ReceiveCycle, DataABridgeBroughtThatCannotBeStoredAreKeptAndTheCycleGoesOn) {
    struct Case {
        const char* what;
        std::function<void(CycleRig&)> setUp;
        QString failure; // empty: an input/output error of the platform
    };
    const Case cases[] = {
        {"receive directory cannot be written",
         [](CycleRig& rig) {
             fs::remove_all(rig.root + "/Daten");
             testfiles::Put(rig.root + "/Daten", "a file in the way");
         },
         {}},
        {"ZEMREC numbers exhausted",
         [](CycleRig& rig) {
             for (int n = 1; n <= 255; ++n)
                 rig.ctx.storing.UsedNumbers.insert(n);
         },
         "exhausted"},
    };
    const std::string data = "ADbridge\r\nAB0001\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleRig rig("Comaddress=ActiveSync\r\n");
        c.setUp(rig);
        rig.pump.At(3000, [&] {
            testfiles::Put(rig.root + "/quorrin.$$$", data);
            testfiles::Put(rig.root + "/quorrin.$$$.taken", "");
            rig.ctx.state.BridgeStatus = 1;
        });
        rig.CloseAt(12000);
        ReceiveCycle(rig.ctx);

        const std::vector<std::string> kept = KeptFiles(rig.root);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadAll(kept[0]), data);
        EXPECT_FALSE(fs::exists(rig.root + "/quorrin.$$$.stored"));
        const std::vector<QString> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 2u);
        if (c.failure.isEmpty())
            EXPECT_TRUE(boxes[0].startsWith("E/A-Fehler ")) << boxes[0].toStdString();
        else
            EXPECT_EQ(boxes[0], NumbersExhaustedText(rig.ctx));
        EXPECT_EQ(boxes[1], KeptText(kept[0]));
        const std::string log = rig.Log();
        EXPECT_EQ(Count(log, "  Fehler:  "), 2);
        EXPECT_NE(log.find(platform::QStringToAnsi(KeptText(kept[0]))), std::string::npos);
        // Not closed by the failure: the cycle re-initialised and waits for the next bridge.
        EXPECT_EQ(rig.view.closeRequests, 1);
        EXPECT_EQ(Count(log, "R "), 2);
    }
}

// Whatever a run left in the temp file without storing it is kept when the next run starts;
// data that were stored are not.
TEST(ReceiveCycle, TempFileAnEarlierRunDidNotStoreIsKeptAtStart) {
    struct Case {
        const char* what;
        std::string content;
        enum { None, Matching, Stale } marker;
        bool taken; // the device was told "done"
        bool kept;
    };
    const Case cases[] = {
        {"never stored", "ADlast\r\n", Case::None, true, true},
        {"broke off before the device let it go", "ADlast\r\n", Case::None, false, false},
        {"stored", "ADlast\r\n", Case::Matching, true, false},
        {"written again after the store", "ADlast\r\n", Case::Stale, true, true},
        {"empty", "", Case::None, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleRig rig("");
        const std::string temp = rig.root + "/quorrin.$$$";
        testfiles::Put(temp, c.marker == Case::Stale ? "ADold\r\n" : c.content);
        if (c.marker != Case::None)
            MarkTempFileStored(temp);
        if (c.marker == Case::Stale)
            testfiles::Put(temp, c.content);
        if (c.taken)
            MarkTempFileTaken(temp);
        rig.CloseAt(500);
        ReceiveCycle(rig.ctx);

        const std::vector<std::string> kept = KeptFiles(rig.root);
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(ReadAll(kept[0]), c.content);
            EXPECT_FALSE(fs::exists(temp));
            EXPECT_EQ(BoxTexts(), std::vector<QString>{KeptText(kept[0])});
            EXPECT_EQ(Count(rig.Log(), "Fehler"), 1);
        } else {
            EXPECT_EQ(ReadAll(temp), c.content);
            EXPECT_TRUE(BoxTexts().empty());
        }
    }
}

// Serial receptions that cannot be stored: each is kept under a name of its own before the next
// transfer writes the temp file.
TEST(ReceiveCycle, SerialReceptionsThatAreNotStoredAreEachKept) {
    CycleRig rig("");
    mde::DeviceConfig config;
    config.lines = {"AXno such device", "AXtype"}; // no device type fits
    config.files = 2;
    rig.Attach(config);
    rig.pump.SetOnDispatch([&] {
        if (rig.device->device().TransfersEnded() == 2 && !rig.ctx.state.InTransfer &&
            KeptFiles(rig.root).size() == 2)
            rig.view.CloseMainWindow();
    });
    rig.CloseAt(120000);
    ReceiveCycle(rig.ctx);

    const std::vector<std::string> kept = KeptFiles(rig.root);
    ASSERT_EQ(kept.size(), 2u);
    for (const std::string& file : kept)
        EXPECT_EQ(ReadAll(file), "AXno such device\r\nAXtype\r\n");
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{KeptText(kept[0]), KeptText(kept[1])}));
    EXPECT_EQ(Count(rig.Log(), "Fehler"), 4); // each: the analysis, then where the data went
    EXPECT_TRUE(fs::is_empty(rig.root + "/Daten"));
}

// A transfer that broke off before the device was told "done": its data are still on the
// device and come with the next transfer, so the partial temp file is not kept and no box stops
// the unattended cycle; the protocol's log lines stay.
TEST(ReceiveCycle, TransferThatBrokeOffIsNotKeptAndTheNextOneIsStored) {
    CycleRig rig("Receivemode=manuell\r\n");
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx", "ABy"};
    config.files = 2;
    config.faults.silence[2] = 12; // a pulled cable: the receiver gives up
    rig.Attach(config);
    rig.CloseAfterTransfers(2);
    rig.CloseAt(300000);
    ReceiveCycle(rig.ctx);

    EXPECT_EQ(rig.device->device().TransfersComplete(), 1);
    EXPECT_EQ(testfiles::Get(rig.root + "/Daten/ZEMREC.001"), "ADONE\r\nABx\r\nABy\r\n");
    EXPECT_FALSE(fs::exists(rig.root + "/Daten/ZEMREC.002"));
    EXPECT_TRUE(KeptFiles(rig.root).empty());
    EXPECT_TRUE(BoxTexts().empty());
    const std::string log = rig.Log();
    EXPECT_EQ(Count(log, platform::QStringToAnsi(ResStr(65287))), 1);
    EXPECT_EQ(Count(log, platform::QStringToAnsi(ResStr(65284))), 1);
    EXPECT_EQ(Count(log, "Fehler"), 2);
}

// The device hears "done" only once the temp file's mark says that its data are no longer on
// the device: a mark that cannot be written aborts the transfer on the wire instead.
TEST(ReceiveCycle, TransferWhoseMarkCannotBeWrittenIsAbortedOnTheWire) {
    CycleRig rig("");
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx"};
    config.responseDelayMs = 10;
    rig.Attach(config);
    const std::string mark = rig.root + "/quorrin.$$$.taken";
    rig.pump.SetOnDispatch([&] {
        // Put in the way once the temp file was readied, which would have removed it.
        if (rig.ctx.state.InTransfer && !fs::is_symlink(mark))
            fs::create_symlink(rig.root + "/elsewhere", mark);
        if (rig.device->device().TransfersEnded() == 1 && !rig.ctx.state.InTransfer)
            rig.view.CloseMainWindow();
    });
    rig.CloseAt(60000);
    ReceiveCycle(rig.ctx);

    EXPECT_EQ(rig.device->device().TransfersEnded(), 1);
    EXPECT_EQ(rig.device->device().TransfersComplete(), 0);
    EXPECT_EQ(Count(rig.port.WrittenBytes(), {char(DLE), char(DC2)}), 0);
    EXPECT_FALSE(fs::exists(rig.root + "/elsewhere"));
    EXPECT_TRUE(fs::is_empty(rig.root + "/Daten"));
    // The failure is shown and logged; a link is no mark, so nothing is kept.
    EXPECT_TRUE(KeptFiles(rig.root).empty());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(BoxTexts()[0].contains("quorrin.$$$.taken")) << BoxTexts()[0].toStdString();
}

// The bridge as the cycle sees it: started by each settings load, and ending without a final
// status when the test says so.
class FakeBridge : public BridgeLink {
public:
    explicit FakeBridge(ReceiverContext& ctx) : ctx_(ctx) {}
    void StartBridge() override {
        ++starts;
        ctx_.state.BridgeStatus = 0;
    }
    void RestoreWindowProc() override {}
    void CloseBridge() override {}
    bool EndedWithoutStatus() override { return std::exchange(ended, false); }

    int starts = 0;
    bool ended = false;

private:
    ReceiverContext& ctx_;
};

// A bridge killed before its final status: the cycle ends as after STATUS_ERROR, with one log
// line, keeps what it wrote only when a data file had left the handheld, and starts a new one.
TEST(ReceiveCycle, BridgeThatEndsWithoutAFinalStatusEndsTheCycleAndANewOneStarts) {
    const QString failure = QStringLiteral("Fehler bei der Übretragung!");
    const std::string data = "ADbridge\r\nAB00";
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "after a file left the handheld" : "before anything left it");
        CycleRig rig("Comaddress=ActiveSync\r\n");
        FakeBridge bridge(rig.ctx);
        rig.ctx.bridge = &bridge;
        rig.pump.At(3000, [&] {
            testfiles::Put(rig.root + "/quorrin.$$$", data);
            if (taken)
                testfiles::Put(rig.root + "/quorrin.$$$.taken", "");
            bridge.ended = true;
        });
        rig.CloseAt(12000);
        ReceiveCycle(rig.ctx);

        EXPECT_EQ(bridge.starts, 1);
        EXPECT_TRUE(rig.view.stateHistory.contains(failure));
        EXPECT_TRUE(fs::is_empty(rig.root + "/Daten"));
        const std::string log = rig.Log();
        EXPECT_EQ(Count(log, "  Fehler:  Brenlo wurde ohne Abschlussmeldung beendet\r\n"), 1);
        const std::vector<std::string> kept = KeptFiles(rig.root);
        ASSERT_EQ(kept.size(), taken ? 1u : 0u);
        if (taken) {
            EXPECT_EQ(ReadAll(kept[0]), data);
            EXPECT_EQ(BoxTexts(), std::vector<QString>{KeptText(kept[0])});
        } else {
            EXPECT_TRUE(BoxTexts().empty());
        }
        EXPECT_EQ(Count(log, "Fehler"), taken ? 2 : 1);
        EXPECT_EQ(Count(log, "R "), 2);
    }
}

// A temp file that cannot be readied for a transfer (its stored-marker cannot go) is not
// overwritten: the transfer is refused and the device keeps its data.
TEST(ReceiveCycle, TransferIsRefusedWhenTheTempFileCannotBeReadied) {
    CycleRig rig("");
    fs::create_directories(rig.root + "/quorrin.$$$.stored/in the way");
    mde::DeviceConfig config;
    config.lines = {"ADONE", "ABx"};
    rig.Attach(config);
    rig.CloseAt(5000);
    ReceiveCycle(rig.ctx);

    EXPECT_FALSE(fs::exists(rig.root + "/quorrin.$$$"));
    EXPECT_EQ(rig.device->device().TransfersComplete(), 0);
    EXPECT_TRUE(fs::is_empty(rig.root + "/Daten"));
    const std::vector<QString> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    for (const QString& box : boxes)
        EXPECT_TRUE(box.contains("quorrin.$$$.stored")) << box.toStdString();
    // One box and one log line per refused transfer.
    EXPECT_EQ(static_cast<int>(boxes.size()), Count(rig.Log(), "  Fehler:  "));
}

TEST(ReceiveCycle, BridgeModeEndsAtTheEndTimeOnlyInTheClosingSteps) {
    CycleRig rig("Comaddress=ActiveSync\r\nReceivemode=automatisch um:\r\n");
    // Reached at every test, whatever the clock says.
    rig.ctx.settings.EndTime = -1;
    rig.pump.At(30000, [&] { rig.ctx.state.BridgeStatus = 1; });
    int64_t closedAt = -1;
    rig.view.onClose = [&, close = rig.view.onClose] {
        if (closedAt < 0)
            closedAt = rig.pump.Now();
        close();
    };
    rig.CloseAt(120000);
    ReceiveCycle(rig.ctx);

    EXPECT_GE(closedAt, 30500);
    EXPECT_LT(closedAt, 120000);
    // No settings load after it, so no new bridge: the status of the last one stays.
    EXPECT_EQ(Count(rig.Log(), "R "), 1);
    EXPECT_EQ(Count(rig.Log(), "\r\nF "), 1);
    EXPECT_EQ(rig.ctx.state.BridgeStatus, 1);
    EXPECT_FALSE(rig.ctx.log.IsOpen());
}

} // namespace
