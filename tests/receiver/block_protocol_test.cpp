/*
 * Drives the receiver's block protocol over a fake serial port on a virtual clock. ProtocolRig
 * ties context, link, protocol and simulated device together, and its Transfer plays the receive
 * cycle: poll, first block, perhaps an identification block, then ReceiveFile into a temp file.
 * Tests either deliver hand-made bytes to a single ReceiveBlock or run a whole transfer, often
 * with faults set in the device. They judge the bytes sent back, their times, the temp file and
 * the log; answers are mostly compared whole, so one ACK too many or too few shows.
 */
#include "FakePortDevice.h"
#include "MdeBlock.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/InOutError.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/BlockProtocol.h"
#include "receiver/link/SerialLink.h"
#include "support/DiskFull.h"
#include "support/FakeMainView.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testfiles::Crlf;

namespace fs = std::filesystem;
using namespace ctl;

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Four bytes; Answers() cuts exactly this prefix off what was written.
const std::string kPoll = Bytes({SYN, SYN, SYN, ENQ});

// The data line whose program name the INVENT.DUE fixture describes.
const std::string kInventHeader = "AD000000000000000000INVENTUR 1.0         0615";
// With a two-character code, a line travels split: "AR4711 0012" as second block has the header
// "AR2" (code and block number) and the data "4711 0012". Four lines therefore make four blocks,
// which is where the ACK counts below come from.
const std::vector<std::string> kInventory = {kInventHeader, "AR4711 0012", "AR4712 0003",
                                             "AR4713 0150"};

struct View : FakeMainView {
    std::vector<bool> counterVisibility;
    std::function<void(const QString&)> onState;
    void SetCounterVisible(bool visible) override { counterVisibility.push_back(visible); }
    void SetState(const QString& text) override {
        // The base stores the text first, so a hook that looks at `state` already sees the new
        // one.
        FakeMainView::SetState(text);
        if (onState)
            onState(text);
    }
};

// A receiver's protocol over a fake port, with the poll and the identification block handled
// here the way the receive cycle handles them.
struct ProtocolRig {
    // The order of the members matters: the port is built from the pump, and destruction runs
    // backwards, so device, protocol and link go before the port, pump and context they were built
    // on.
    platform::VirtualPump pump;
    platform::FakeSerialPort port{pump};
    View view;
    ReceiverContext ctx;
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<BlockProtocol> protocol;
    std::unique_ptr<mde::FakePortDevice> device;
    QTemporaryDir dir;
    std::string tempPath;
    std::string logPath;
    // The read end of the FIFO in the sync failure case, -1 otherwise. The rig does not close it;
    // the test that opens it does.
    int fifoReader = -1;

    ProtocolRig() {
        ctx.pump = &pump;
        ctx.port = &port;
        ctx.view = &view;
        const std::string root = dir.path().toStdString();
        // Neither directory is created here, so a rig has no presets until a test calls
        // UseFixturePresets or fills the directory itself.
        ctx.dirs.PresetDir = root + "/Vorgaben/";
        ctx.dirs.ConvertDir = root + "/Konvert/";
        tempPath = root + "/quorrin.$$$";
        logPath = root + "/quorrin.log";
        port.Open();
        link = std::make_unique<SerialLink>(ctx);
        protocol = std::make_unique<BlockProtocol>(ctx, *link);
    }

    void Attach(mde::DeviceConfig config) {
        device = std::make_unique<mde::FakePortDevice>(port, pump, std::move(config));
    }
    void Attach(const std::vector<std::string>& lines) {
        mde::DeviceConfig config;
        config.lines = lines;
        Attach(config);
    }
    void UseFixturePresets() {
        ctx.dirs.PresetDir = QUORRIN_TEST_DATA "/mde/presets/";
        ctx.dirs.ConvertDir = QUORRIN_TEST_DATA "/mde/konvert/";
    }
    void OpenLog() {
        ctx.settings.LogPath = logPath;
        ASSERT_TRUE(ctx.log.Open(logPath));
    }
    // The log's lines after its start line.
    std::vector<std::string> LogLines() {
        // Closed before reading, so the file is complete; what a test does after this call is no
        // longer logged.
        ctx.log.Close();
        std::vector<std::string> lines;
        platform::TextReader reader(logPath);
        std::string line;
        // Drops the start line, which the tests do not compare.
        reader.ReadLine(line);
        while (reader.ReadLine(line))
            lines.push_back(line);
        return lines;
    }

    void Poll() {
        link->ClearRxQueue();
        // While this is false, silence ends ReceiveBlock without an answer; once it is true,
        // silence is answered with NAK.
        ctx.state.InTransfer = false;
        for (unsigned char b : kPoll)
            link->SendChar(b);
        // Starts the numbering anew, so that the block numbered 1 is the next one expected.
        protocol->BlockCounter = 0;
        protocol->RetryCount = 0;
        ctx.state.DtsLayout = false;
    }
    // Poll and receive one file; true when it ended with EOT.
    bool Transfer() {
        Poll();
        bool received = false;
        protocol->ReceiveBlock(received);
        // Nothing came after the poll: leaves before a temp file is created.
        if (!received)
            return false;
        ctx.state.InTransfer = true;
        // ReceiveBlock has already acknowledged this block; the cycle sends a second ACK and then
        // fetches the real first block. That is why an identification block costs two ACKs in the
        // expected answers.
        if (IsIdentificationBlock(protocol->BlockText, protocol->HeaderLength)) {
            link->SendChar(ACK);
            protocol->ReceiveBlock(received);
        }
        // An EOT in place of a block counts as received, with BlockText holding just the EOT. At
        // this point it means that there is no file to store.
        if (!received || protocol->BlockText == Bytes({EOT}))
            return false;
        // Create empties what an earlier transfer left, and the file exists from here on even if
        // the header is refused.
        platform::TextWriter file(tempPath, platform::TextWriter::Mode::Create);
        protocol->ReceiveFile(received, file);
        file.Close();
        return received;
    }
    // What the receiver sent after its poll.
    std::string Answers() const {
        // Tests that deliver bytes without polling get the written bytes unchanged.
        const std::string all = port.WrittenBytes();
        return all.compare(0, 4, kPoll) == 0 ? all.substr(4) : all;
    }
    // An empty string stands for a missing file as well as an empty one, so comparing with ""
    // shows that nothing was stored, not whether the file was made.
    std::string TempFile() const { return fs::exists(tempPath) ? testfiles::Get(tempPath) : ""; }
};

std::string Acks(int n) {
    return std::string(static_cast<size_t>(n), static_cast<char>(ACK));
}

// The two closing sequences: kEnd finishes a transfer, kAbort breaks it off. A failed transfer can
// show both.
const std::string kEnd = Bytes({DLE, DC2});
const std::string kAbort = Bytes({DLE, '<'});

TEST(BlockProtocolPieces, CheckValuesRecordCodesAndBlockKinds) {
    // The first character counts sixteen times: '7' and 'B' give 7 * 16 + 11 = 123. A lower-case
    // 'b' is not folded but gives 98 - 55 = 43, hence 7 * 16 + 43 = 155, and ':' gives 58 - 48 =
    // 10, hence 160.
    EXPECT_EQ(CheckValue('7', 'B'), 123);
    EXPECT_EQ(CheckValue('D', '2'), 210);
    EXPECT_EQ(CheckValue('7', 'b'), 155);
    EXPECT_EQ(CheckValue(':', '0'), 160);

    const std::string stx = Bytes({STX});
    // The length passed in includes the block number, which is not part of the code. What remains
    // is filled with "0" when shorter than two characters: "" becomes "0", "F" becomes "0F", while
    // "KAB" stays.
    EXPECT_EQ(RecordCode("1" + stx, 1), "0");
    EXPECT_EQ(RecordCode("F1" + stx, 2), "0F");
    EXPECT_EQ(RecordCode("0F2" + stx, 3), "0F");
    EXPECT_EQ(RecordCode("KAB3" + stx, 4), "KAB");

    // The accepted ones start with KA, A or T, or have 0 or F as third character. Position counts:
    // the F of "0F2" is second and the K of "xK" is not in front, so both are refused.
    for (const char* header : {"KA", "A", "T", "xx0", "xxF"})
        EXPECT_TRUE(IsHeaderBlock(std::string(header) + "1" + stx)) << header;
    for (const char* other : {"0F2", "B", "xK"})
        EXPECT_FALSE(IsHeaderBlock(std::string(other) + stx)) << other;

    EXPECT_TRUE(IsIdentificationBlock("CR1" + stx, 3));
    EXPECT_FALSE(IsIdentificationBlock("CRX1" + stx, 4));
    EXPECT_TRUE(IsIdentificationBlock("z1" + stx, 2));
    // An empty block must give false without a look at its first character.
    EXPECT_FALSE(IsIdentificationBlock("", 0));
}

TEST(BlockProtocolBlock, WorkedExampleAcceptsEitherSumButNotLowerCase) {
    struct Case {
        const char* check;
        bool accepted;
    };
    // The sum over the block from SOH to ETX is 379, modulo 256 123, written "7B"; from STX to ETX
    // it is 210, written "D2". Either is accepted.
    for (const Case c : {Case{"7B", true}, Case{"D2", true}, Case{"7b", false}}) {
        ProtocolRig rig;
        rig.ctx.state.InTransfer = true;
        rig.ctx.settings.TestPause = 40;
        // Block 1 counts as received, so the number 2 in the header "0F2" is the one expected.
        rig.protocol->BlockCounter = 1;
        const std::string block = mde::MakeBlockWithCheck("0F2", "4711", c.check);
        EXPECT_EQ(block, Bytes({SOH, '0', 'F', '2', STX, '4', '7', '1', '1', ETX,
                                static_cast<unsigned char>(c.check[0]),
                                static_cast<unsigned char>(c.check[1]), DEL}));
        rig.port.Deliver(block);
        // After the NAK the receiver waits for a repeat; a good copy 100 ms later lets the call
        // return.
        if (!c.accepted)
            rig.port.DeliverAfter(100, mde::MakeBlock("0F2", "4711"));
        bool received = false;
        rig.protocol->ReceiveBlock(received);

        EXPECT_TRUE(received);
        EXPECT_EQ(rig.port.WrittenBytes(), c.accepted ? Acks(1) : Bytes({NAK, ACK})) << c.check;
        // The pause is waited out before the ACK: 0 + 40 ms for the accepted block, 100 + 40 ms
        // for the repeat.
        EXPECT_EQ(rig.port.written().back().time, (c.accepted ? 0 : 100) + 40) << c.check;
        EXPECT_EQ(rig.protocol->BlockText, "0F2" + Bytes({STX}) + "4711" + Bytes({ETX}));
        // The header length counts the block number too: "0F2" is three.
        EXPECT_EQ(rig.protocol->HeaderLength, 3);
    }
}

TEST(BlockProtocolFile, WholeFileWithIdentificationBlock) {
    ProtocolRig rig;
    mde::DeviceConfig config;
    config.lines = kInventory;
    config.identification = true;
    config.identZ = "AD";
    rig.Attach(config);

    EXPECT_TRUE(rig.Transfer());
    EXPECT_EQ(rig.TempFile(), Crlf(kInventory));
    // Identification twice, then each block and the EOT once, then the end of the transfer.
    EXPECT_EQ(rig.Answers(), Acks(2) + Acks(4) + Acks(1) + kEnd);
    EXPECT_EQ(rig.device->device().TransfersComplete(), 1);
}

TEST(BlockProtocolFile, CorruptedOrSilentBlockIsAnsweredWithNakAndRepeated) {
    for (bool silent : {false, true}) {
        ProtocolRig rig;
        mde::DeviceConfig config;
        config.lines = kInventory;
        (silent ? config.faults.silence : config.faults.corrupt)[2] = 1;
        rig.Attach(config);

        EXPECT_TRUE(rig.Transfer()) << silent;
        EXPECT_EQ(rig.TempFile(), Crlf(kInventory)) << silent;
        // One ACK for the header, the NAK for the first try of block 2, then four: blocks 2, 3 and
        // 4 and the EOT.
        EXPECT_EQ(rig.Answers(), Acks(1) + Bytes({NAK}) + Acks(4) + kEnd) << silent;
        if (silent) {
            // The NAK follows 1000 ms of silence.
            const auto& written = rig.port.written();
            // The first four written bytes are the poll, so index 4 is the header's ACK and index
            // 5 the NAK.
            EXPECT_GT(written[5].time - written[4].time, 1000);
        }
    }
}

TEST(BlockProtocolFile, TwelveCorruptedCopiesAbortAndLogOnlyInManualMode) {
    for (TReceiveMode mode : {rmManual, rmAfterReception, rmAtTime}) {
        ProtocolRig rig;
        rig.ctx.settings.ReceiveMode = mode;
        rig.OpenLog();
        mde::DeviceConfig config;
        config.lines = kInventory;
        config.faults.corrupt[2] = 12;
        rig.Attach(config);

        EXPECT_FALSE(rig.Transfer());
        // Twelve failed copies give eleven NAKs: the twelfth is answered with the abort, so the
        // device is not asked for a thirteenth.
        EXPECT_EQ(rig.Answers(), Acks(1) + std::string(11, static_cast<char>(NAK)) + kAbort +
                                     Acks(1) + kAbort + kEnd);
        EXPECT_EQ(rig.device->device().Sends(2), 12);
        // The header was stored before the trouble began and stays in the temp file; a failed
        // transfer does not empty it.
        EXPECT_EQ(rig.TempFile(), Crlf({kInventHeader}));
        EXPECT_EQ(rig.view.state, ResStr(65311));

        std::vector<std::string> expected;
        // Manual mode logs one line more, and it comes before the line common to the three modes.
        if (mode == rmManual)
            expected.push_back("  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65287)));
        expected.push_back("  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65284)));
        EXPECT_EQ(rig.LogLines(), expected) << mode;
    }
}

TEST(BlockProtocolFile, SixWrongNumbersEndInTheCounterError) {
    ProtocolRig rig;
    rig.OpenLog();
    mde::DeviceConfig config;
    config.lines = kInventory;
    config.faults.wrongNumber[3] = 6;
    rig.Attach(config);

    EXPECT_FALSE(rig.Transfer());
    // The limit is lower than for spoilt blocks: five NAKs, and the sixth wrong number brings the
    // abort.
    EXPECT_EQ(rig.Answers(),
              Acks(2) + std::string(5, static_cast<char>(NAK)) + kAbort + Acks(1) + kAbort + kEnd);
    EXPECT_TRUE(rig.view.stateHistory.contains(ResStr(65310) + ResStr(65286)));
    EXPECT_EQ(rig.LogLines(), (std::vector<std::string>{
                                  "  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65286)),
                                  "  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65284))}));
    EXPECT_EQ(rig.TempFile(), Crlf({kInventory[0], kInventory[1]}));
}

TEST(BlockProtocolFile, RepeatedPreviousBlockIsAcknowledgedAfter10MsAndStoredOnce) {
    ProtocolRig rig;
    mde::DeviceConfig config;
    config.lines = kInventory;
    // The device sends block 2 again where block 3 is due, as it would after losing an ACK. A NAK
    // would keep it repeating, and storing the block would double the line AR4711, so it is
    // acknowledged and dropped.
    config.faults.repeatPrevious.insert(3);
    rig.Attach(config);

    EXPECT_TRUE(rig.Transfer());
    EXPECT_EQ(rig.TempFile(), Crlf(kInventory));
    EXPECT_EQ(rig.Answers(), Acks(2) + Acks(1) + Acks(3) + kEnd);
    // Answers after the poll: header, block 2, the repeat of block 2 (10 ms later), block 3 ...
    const auto& written = rig.port.written();
    // Indices 0 to 3 are the poll, 4 is the header's ACK, 5 that of block 2 and 6 that of its
    // repeat.
    EXPECT_EQ(written[6].time - written[5].time, 10);
    EXPECT_EQ(rig.device->device().Sends(2), 2);
}

TEST(BlockProtocolFile, HeaderTestGetsOneMoreBlock) {
    struct Case {
        int codeLength;
        std::vector<std::string> lines;
        bool accepted;
    };
    // The first block is no header in these cases. It is passed over, not stored, and the second
    // one decides; with "QR0" the third character of the code makes it a header.
    const std::vector<Case> cases = {
        {2, {"XY", "KA-first", "AR1"}, true},   // the second block starts with "KA"
        {3, {"XYZ", "QR0second", "AR1"}, true}, // its third character is "0"
        {2, {"XY", "QRst", "AR1"}, false},
    };
    for (const Case& c : cases) {
        ProtocolRig rig;
        rig.OpenLog();
        mde::DeviceConfig config;
        config.codeLength = c.codeLength;
        config.lines = c.lines;
        rig.Attach(config);
        const bool received = rig.Transfer();
        EXPECT_EQ(received, c.accepted) << c.lines[1];
        if (c.accepted) {
            EXPECT_EQ(rig.TempFile(), Crlf({c.lines[1], c.lines[2]}));
            EXPECT_EQ(rig.LogLines(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(rig.TempFile(), "");
            // Both blocks arrived intact and are acknowledged; the refusal is the abort after
            // them, not a NAK that would bring the same block again.
            EXPECT_EQ(rig.Answers(), Acks(2) + kAbort);
            EXPECT_TRUE(rig.view.stateHistory.contains(ResStr(65285)));
            EXPECT_EQ(rig.LogLines(),
                      (std::vector<std::string>{
                          "  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65285))}));
        }
    }
}

TEST(BlockProtocolFile, PresetsMissingForTheModeRefuseTheTransfer) {
    // The program name starts at offset 29 in a TD header (2 + 27) and at offset 20 in an AD
    // header (2 + 18), so the layout has to be known before a description can be looked up.
    const std::string dtsHeader = "TD" + std::string(27, '0') + "LAGER 2.0";
    const std::string unknown = "AD" + std::string(18, '0') + "UNBEKANNT";
    struct Case {
        MenuItem checked; // keine1 for no conversion
        std::string header;
        bool refused;
    };
    // Without conversion even an unknown program passes. The first automatic mode needs a
    // description; the user-defined one also needs an assigned configuration, which is why the
    // same TD header passes in one and is refused in the other.
    const std::vector<Case> cases = {
        {MenuItem::keine1, unknown, false},
        {MenuItem::automatischHarnveld1, kInventHeader, false},
        {MenuItem::automatischHarnveld1, dtsHeader, false},
        {MenuItem::automatischHarnveld1, unknown, true},
        {MenuItem::automatischbenutzerdefiniert1, kInventHeader, false},
        {MenuItem::automatischbenutzerdefiniert1, dtsHeader, true}, // no configuration assigned
        {MenuItem::automatischbenutzerdefiniert1, unknown, true},
    };
    for (const Case& c : cases) {
        ProtocolRig rig;
        rig.UseFixturePresets();
        rig.view.SetMenuChecked(c.checked, true);
        rig.OpenLog();
        rig.Attach({c.header, "AR1"});

        EXPECT_EQ(rig.Transfer(), !c.refused) << c.header;
        if (!c.refused) {
            EXPECT_EQ(rig.TempFile(), Crlf({c.header, "AR1"}));
            continue;
        }
        EXPECT_EQ(rig.TempFile(), "");
        EXPECT_EQ(rig.Answers(), Acks(1) + kAbort);
        EXPECT_TRUE(rig.view.stateHistory.contains(ResStr(65291)));
        EXPECT_EQ(rig.view.state, ResStr(65311));
        // The counter is hidden once and then shown again, so it is back in place after the
        // refusal.
        EXPECT_EQ(rig.view.counterVisibility, (std::vector<bool>{false, true}));
        EXPECT_EQ(rig.LogLines(),
                  (std::vector<std::string>{
                      "  " + platform::QStringToAnsi(ResStr(65310) + ResStr(65291))}));
    }
}

// One description that cannot be read (a dangling link, a directory of that name) is passed
// over: the one after it in name order still lets the transfer through.
TEST(BlockProtocolFile, UnreadableDescriptionIsPassedOverForTheNextOne) {
    ProtocolRig rig;
    // Also creates PresetDir itself, which the rig leaves out. BROKEN and DANGLING sort before
    // INVENT, so both obstacles are met before the usable description.
    fs::create_directories(rig.ctx.dirs.PresetDir + "BROKEN.DUE");
    fs::create_symlink(rig.ctx.dirs.PresetDir + "gone", rig.ctx.dirs.PresetDir + "DANGLING.DUE");
    fs::copy_file(QUORRIN_TEST_DATA "/mde/presets/INVENT.DUE",
                  rig.ctx.dirs.PresetDir + "INVENT.DUE");
    rig.view.SetMenuChecked(MenuItem::automatischHarnveld1, true);
    rig.Attach({kInventHeader, "AR1"});
    platform::DialogHook::Install();
    platform::DialogHook::Clear();

    EXPECT_TRUE(rig.Transfer());
    const auto records = platform::DialogHook::Records();
    platform::DialogHook::Uninstall();
    // Passing over must be silent too: a message box would hold up an unattended transfer.
    EXPECT_TRUE(records.empty());
}

TEST(BlockProtocolFile, UniformLengthFillsOrCutsEveryLine) {
    ProtocolRig rig;
    rig.ctx.settings.UniformLength = true;
    // The record length includes CR LF, so 10 leaves 8 characters of text: "AD1234" gets two
    // blanks and "AR12345678X" is cut to "AR123456".
    rig.ctx.settings.RecordLength = 10;
    rig.Attach({"AD1234", "AR12345678X"});
    EXPECT_TRUE(rig.Transfer());
    EXPECT_EQ(rig.TempFile(), Crlf({"AD1234  ", "AR123456"}));
}

TEST(BlockProtocolFile, HeaderLengthsGiveTheirRecordCodes) {
    struct Case {
        int codeLength; // header length minus one
        std::vector<std::string> sent;
        std::vector<std::string> stored;
    };
    // With code length 0 the header is the bare block number, so the code is empty and stored as
    // "0": "F-data" becomes "0F-data". With length 1 the code "A" becomes "0A" in front of
    // "B-data". Three characters are stored as sent.
    const std::vector<Case> cases = {
        {0, {"F-data", "x"}, {"0F-data", "0x"}},
        {1, {"AB-data", "xy"}, {"0AB-data", "0xy"}},
        {3, {"KAB-data", "xyz-more"}, {"KAB-data", "xyz-more"}},
    };
    for (const Case& c : cases) {
        ProtocolRig rig;
        mde::DeviceConfig config;
        config.codeLength = c.codeLength;
        config.lines = c.sent;
        rig.Attach(config);
        EXPECT_TRUE(rig.Transfer()) << c.codeLength;
        EXPECT_EQ(rig.TempFile(), Crlf(c.stored)) << c.codeLength;
    }
}

TEST(BlockProtocolFile, EotInPlaceOfABlockEndsTheFileInsideABlockItFailsTheAttempt) {
    {
        ProtocolRig rig;
        mde::DeviceConfig config;
        config.lines = kInventory;
        config.faults.eotAfter = 2;
        rig.Attach(config);
        EXPECT_TRUE(rig.Transfer());
        EXPECT_EQ(rig.TempFile(), Crlf({kInventory[0], kInventory[1]}));
        // Two blocks, then the ACK for the EOT and the end sequence: a file cut short between
        // blocks counts as complete.
        EXPECT_EQ(rig.Answers(), Acks(2) + Acks(1) + kEnd);
    }
    {
        // The device breaks block 3 off with an EOT: the silence after it fails the attempt.
        ProtocolRig rig;
        mde::DeviceConfig config;
        config.lines = kInventory;
        config.faults.eotInside = 3;
        rig.Attach(config);
        EXPECT_TRUE(rig.Transfer());
        EXPECT_EQ(rig.TempFile(), Crlf(kInventory));
        // The NAK is for the broken block 3; after it come the ACKs for blocks 3 and 4 and the one
        // for the EOT.
        EXPECT_EQ(rig.Answers(), Acks(2) + Bytes({NAK}) + Acks(2) + Acks(1) + kEnd);
        EXPECT_EQ(rig.device->device().Sends(3), 2);
    }
    // A noise byte turned a byte of the block into EOT; the block runs on to its end as sent,
    // and fails: a data byte, or the SOH, when sum B (which starts at STX) would pass.
    const struct {
        const char* why;
        // Counted from SOH at index 0, so 6 is the '7' of "4711".
        size_t at;
        mde::CheckSum sum;
    } spoilings[] = {{"data byte", 6, mde::CheckSum::A}, {"SOH", 0, mde::CheckSum::B}};
    for (const auto& c : spoilings) {
        SCOPED_TRACE(c.why);
        ProtocolRig rig;
        rig.ctx.state.InTransfer = true;
        std::string spoilt = mde::MakeBlock("AR1", "4711", c.sum);
        spoilt[c.at] = static_cast<char>(EOT);
        rig.port.Deliver(spoilt);
        rig.port.DeliverAfter(50, mde::MakeBlock("AR1", "4711"));
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        EXPECT_TRUE(received);
        EXPECT_EQ(rig.port.WrittenBytes(), Bytes({NAK, ACK}));
        // Time 0 shows that the block's own end was recognised. Had the EOT cut the block off, the
        // answer would have waited for the silence to run out.
        EXPECT_EQ(rig.port.written()[0].time, 0) << "answered at the block's end";
        EXPECT_EQ(rig.protocol->BlockText, "AR1" + Bytes({STX}) + "4711" + Bytes({ETX}));
    }
}

// A device sends nothing after its EOT until it is answered: an EOT that a block follows at once
// is noise on the line, and the file goes on to the device's own EOT.
TEST(BlockProtocolFile, EotFollowedAtOnceByABlockIsNoiseAndTheFileGoesOn) {
    ProtocolRig rig;
    const std::vector<std::string> lines = {kInventHeader, "AB0002", "AB0003", "AB0004"};
    const std::vector<std::string> sends = {
        mde::MakeBlock("AD1", lines[0].substr(2)), mde::MakeBlock("AB2", "0002"),
        Bytes({EOT}) + mde::MakeBlock("AB3", "0003"), mde::MakeBlock("AB4", "0004"), Bytes({EOT})};
    size_t next = 0;
    // Stands in for a device: the poll's ENQ fetches the first entry and an ACK the next one. A
    // NAK fetches nothing, so a refused block would stall the transfer instead of being repeated
    // unnoticed.
    rig.port.OnDeviceReceives = [&](unsigned char byte, int64_t) {
        if ((byte == ENQ || byte == ACK) && next < sends.size())
            rig.port.Deliver(sends[next++]);
    };
    EXPECT_TRUE(rig.Transfer());
    EXPECT_EQ(rig.TempFile(), Crlf(lines));
    EXPECT_EQ(rig.Answers(), Acks(4) + Acks(1) + kEnd);
}

// The wait after an EOT in place of a block: at least 20 ms and three character times at the
// line's rate and frame. A byte within it makes the EOT noise; after it the EOT ends the file.
TEST(BlockProtocolBlock, EotEndsTheFileOnlyAfterTheLineStaysQuiet) {
    struct Case {
        int rate;
        platform::SerialParity parity;
        int stopBits;
        int followsAfterMs;
        bool ends;
    };
    const auto even = platform::SerialParity::Even;
    const auto none = platform::SerialParity::None;
    // At 300 baud a character of 10 bits makes three character times 100 ms, so 95 is noise and
    // 105 the end; parity and a second stop bit make it 12 bits and 120 ms. At 1200 baud it is 25
    // ms. At 38400 baud it is under 1 ms, so the floor of 20 ms applies.
    const Case cases[] = {
        {38400, none, 1, 0, false}, {38400, none, 1, 18, false}, {38400, none, 1, 25, true},
        {300, none, 1, 95, false},  {300, none, 1, 105, true},   {300, even, 2, 115, false},
        {300, even, 2, 125, true},  {1200, none, 1, 23, false},  {1200, none, 1, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " baud, byte after " +
                     std::to_string(c.followsAfterMs) + " ms");
        ProtocolRig rig;
        rig.port.SetBaudrate(c.rate);
        rig.port.SetParity(c.parity);
        rig.port.SetStopbits(c.stopBits);
        rig.ctx.state.InTransfer = true;
        // Two blocks count as received, so the "AB3" that follows carries the expected number.
        rig.protocol->BlockCounter = 2;
        rig.port.Deliver(Bytes({EOT}));
        rig.port.DeliverAfter(c.followsAfterMs, mde::MakeBlock("AB3", "0003"));
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        EXPECT_TRUE(received);
        if (c.ends) {
            EXPECT_EQ(rig.protocol->BlockText, Bytes({EOT}));
            EXPECT_EQ(rig.port.WrittenBytes(), "") << "the EOT is answered by the file's end";
        } else {
            EXPECT_EQ(rig.protocol->BlockText, "AB3" + Bytes({STX}) + "0003" + Bytes({ETX}));
            EXPECT_EQ(rig.port.WrittenBytes(), Acks(1));
        }
    }
}

// A writer of the temp file whose descriptor was swapped for `device`'s: the writer itself
// opens regular files only, but a device makes the write or the sync fail.
std::unique_ptr<platform::TextWriter> TempWriterOnto(const std::string& tempPath, int device) {
    // open() takes the lowest free descriptor: the one the writer is about to get.
    const int next = ::dup(0);
    ::close(next);
    // Has to follow the close directly: a descriptor opened in between would take the number, and
    // dup2 would then replace the wrong one.
    auto writer =
        std::make_unique<platform::TextWriter>(tempPath, platform::TextWriter::Mode::Create);
    ::dup2(device, next);
    ::close(device);
    return writer;
}

TEST(BlockProtocolFile, TempFileFailureIsNeverAcknowledgedAndAbortsTheTransfer) {
    const auto lineSize = [](const std::string& line) {
        // The two extra bytes are the CR LF, so the sums below are file sizes that end exactly at
        // a line's end.
        return static_cast<rlim_t>(line.size() + 2);
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<platform::TextWriter>(ProtocolRig&)> open;
        rlim_t limit; // 0: none
        std::string answers;
    };
    const std::vector<Case> cases = {
        {"no room for the first line",
         [](ProtocolRig& rig) {
             // Writing to /dev/full fails with "no space left". The one ACK in the answers is the
             // header's, sent by ReceiveBlock before ReceiveFile gets the writer.
             return TempWriterOnto(rig.tempPath, ::open("/dev/full", O_WRONLY | O_CLOEXEC));
         },
         0, Acks(1) + kAbort},
        // Block 2 is never acknowledged: its line did not reach the file.
        {"disk full after the first line",
         [](ProtocolRig& rig) {
             return std::make_unique<platform::TextWriter>(rig.tempPath,
                                                           platform::TextWriter::Mode::Create);
         },
         lineSize(kInventory[0]), Acks(1) + kAbort},
        {"disk full after the third line",
         [&](ProtocolRig& rig) {
             return std::make_unique<platform::TextWriter>(rig.tempPath,
                                                           platform::TextWriter::Mode::Create);
         },
         lineSize(kInventory[0]) + lineSize(kInventory[1]) + lineSize(kInventory[2]),
         Acks(3) + kAbort},
        // Every line went through, but the file cannot be made safe: no end of the transfer.
        {"file cannot be synced",
         [](ProtocolRig& rig) {
             // A FIFO takes writes but cannot be synced, so the failure comes at the sync and not
             // at a line. Its reader is opened first and without blocking, since opening the write
             // end waits for a reader and writing without one fails.
             const std::string fifo = rig.tempPath + ".fifo";
             mkfifo(fifo.c_str(), 0600);
             rig.fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
             return TempWriterOnto(rig.tempPath, ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
         },
         0, Acks(4) + kAbort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolRig rig;
        // The size limit would hit the log as well, so the cases with a limit run without one.
        const bool logged = c.limit == 0; // the log is a file as well
        if (logged)
            rig.OpenLog();
        rig.Attach(kInventory);
        // Transfer() is played by hand here, because the case supplies the temp file's writer.
        rig.Poll();
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        ASSERT_TRUE(received);
        rig.ctx.state.InTransfer = true;
        std::unique_ptr<platform::TextWriter> temp = c.open(rig);
        std::string error;
        {
            // The limit lasts for ReceiveFile alone and is lifted before the checks; the optional
            // stays empty for cases without one.
            std::optional<DiskFull> full;
            if (c.limit != 0)
                full.emplace(c.limit);
            try {
                rig.protocol->ReceiveFile(received, *temp);
            } catch (const platform::InOutError& e) {
                error = e.what();
            }
        }
        EXPECT_FALSE(error.empty());
        // ReceiveFile has to clear the flag although it leaves by an exception, because it was
        // true on entry.
        EXPECT_FALSE(received);
        EXPECT_EQ(rig.Answers(), c.answers);
        EXPECT_EQ(rig.device->device().TransfersComplete(), 0);
        // Ended but not complete: the device was told to stop, so it does not take its data as
        // delivered.
        EXPECT_EQ(rig.device->device().TransfersEnded(), 1) << "the device heard the abort";
        if (logged) {
            EXPECT_EQ(rig.LogLines(), (std::vector<std::string>{
                                          "  " + platform::QStringToAnsi(ResStr(65310)) + error}));
        }
        if (rig.fifoReader >= 0)
            ::close(rig.fifoReader);
    }
}

TEST(BlockProtocolFile, UniformLengthStaysWithinTheBlockBound) {
    const struct {
        int recordLength;
        // Two is taken off for CR LF and the result held between 0 and 65536: 65538 just reaches
        // the bound, 65539 would pass it by one. INT_MIN stands for the low end, where a plain
        // subtraction would overflow.
        size_t lineLength;
    } cases[] = {{INT_MAX, 65536}, {65538, 65536}, {65539, 65536}, {2, 0}, {0, 0}, {INT_MIN, 0}};
    for (const auto& c : cases) {
        ProtocolRig rig;
        rig.ctx.settings.UniformLength = true;
        rig.ctx.settings.RecordLength = c.recordLength;
        rig.Attach({"AD1234", "AR1"});
        EXPECT_TRUE(rig.Transfer()) << c.recordLength;
        // Cut or filled, depending on the length. The two branches also keep the unsigned
        // lineLength - 6 from wrapping to a huge number.
        const std::string padded = c.lineLength < 6 ? std::string("AD1234", c.lineLength)
                                                    : "AD1234" + std::string(c.lineLength - 6, ' ');
        const std::string second = c.lineLength < 3 ? std::string("AR1", c.lineLength)
                                                    : "AR1" + std::string(c.lineLength - 3, ' ');
        EXPECT_EQ(rig.TempFile(), Crlf({padded, second})) << c.recordLength;
    }
}

TEST(BlockProtocolBlock, BlockLongerThanTheQueueArrivingAtOncePasses) {
    ProtocolRig rig;
    rig.ctx.state.InTransfer = true;
    // The 3000 bytes arrive at one instant, so the receiver has no pause in which to catch up.
    const std::string data(3000, 'd');
    rig.port.Deliver(mde::MakeBlock("AR1", data));
    bool received = false;
    rig.protocol->ReceiveBlock(received);
    EXPECT_TRUE(received);
    EXPECT_EQ(rig.port.WrittenBytes(), Bytes({ACK}));
    EXPECT_EQ(rig.protocol->BlockText, "AR1" + Bytes({STX}) + data + Bytes({ETX}));
}

TEST(BlockProtocolBlock, EndlessStreamWithSohAmongItIsAnsweredAfter64KiB) {
    for (bool inTransfer : {true, false}) {
        ProtocolRig rig;
        rig.ctx.state.InTransfer = inTransfer;
        // 1000 bytes a millisecond, a block start every hundred bytes, never an ETX.
        std::string chunk;
        // Ten times 1 + 3 + 1 + 95 = 100 bytes make the 1000 of a chunk.
        for (int i = 0; i < 10; ++i)
            chunk += Bytes({SOH}) + "AR1" + Bytes({STX}) + std::string(95, 'x');
        for (int i = 0; i < 200; ++i)
            rig.port.DeliverAfter(i, chunk);
        // No good block follows the stream, so closing gives the call an end; its result is not
        // checked.
        rig.pump.At(3000, [&] { rig.ctx.state.Closing = true; });
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        ASSERT_FALSE(rig.port.written().empty()) << inTransfer;
        EXPECT_EQ(rig.port.WrittenBytes().substr(0, 1), Bytes({NAK})) << inTransfer;
        // One chunk a millisecond from time 0: 65000 bytes at 64 ms, 66000 at 65 ms, the first
        // total above 65536. A new SOH must not start the count again, or the limit would not be
        // reached.
        EXPECT_EQ(rig.port.written()[0].time, 65) << inTransfer;
    }
}

TEST(BlockProtocolBlock, SilenceDuringThePollEndsWithoutAnAnswer) {
    ProtocolRig rig;
    rig.Poll();
    // Starts as true to show that the call clears it.
    bool received = true;
    rig.protocol->ReceiveBlock(received);
    EXPECT_FALSE(received);
    EXPECT_EQ(rig.Answers(), "");
    // The receiver gives up in the first millisecond beyond its 1000 ms wait.
    EXPECT_EQ(rig.pump.Now(), 1001);
}

// Fill bytes that never reach DEL are noise like an endless block: the attempt fails.
TEST(BlockProtocolBlock, EndlessFillAfterTheCheckFailsTheAttempt) {
    ProtocolRig rig;
    rig.ctx.state.InTransfer = true;
    std::string block = mde::MakeBlock("AD1", "123456");
    block.pop_back(); // no DEL
    rig.port.Deliver(block);
    // 100000 bytes, 500 each 5 ms, well above 64 KiB. The stream runs until 1000 ms and closing
    // comes at 1500, so no silence of a full second occurs and the NAK can come from the bound
    // alone.
    for (int i = 1; i <= 200; ++i)
        rig.port.DeliverAfter(i * 5, std::string(500, 'x'));
    rig.pump.At(1500, [&] { rig.ctx.state.Closing = true; });
    bool received = true;
    rig.protocol->ReceiveBlock(received);
    EXPECT_EQ(rig.port.WrittenBytes().substr(0, 1), std::string(1, char(NAK)));
}

TEST(BlockProtocolBlock, ClosingInTheMiddleOfABlockSendsNothing) {
    ProtocolRig rig;
    rig.ctx.state.InTransfer = true;
    const std::string block = mde::MakeBlock("AD1", "123456");
    rig.port.Deliver(block.substr(0, 5));
    rig.pump.At(300, [&] { rig.ctx.state.Closing = true; });
    bool received = false;
    rig.protocol->ReceiveBlock(received);
    EXPECT_FALSE(received);
    EXPECT_EQ(rig.port.WrittenBytes(), "");
    // Closing is noticed at once; the wait for the missing rest is not run to its end.
    EXPECT_EQ(rig.pump.Now(), 300);
}

TEST(BlockProtocolBlock, BlockWithoutStxIsLoggedWithItsTextAndRefused) {
    ProtocolRig rig;
    rig.OpenLog();
    rig.ctx.state.InTransfer = true;
    // The data run straight on from the header, so nothing marks where the header ends.
    const std::string noStx = Bytes({SOH}) + "AD1data" + Bytes({ETX}) + "00" + Bytes({DEL});
    rig.port.Deliver(noStx);
    rig.port.DeliverAfter(50, mde::MakeBlock("AD1", "data"));
    bool received = false;
    rig.protocol->ReceiveBlock(received);

    EXPECT_TRUE(received);
    EXPECT_EQ(rig.port.WrittenBytes(), Bytes({NAK, ACK}));
    // One line, with the refused block's text up to its ETX; the good repeat logs nothing.
    EXPECT_EQ(rig.LogLines(),
              (std::vector<std::string>{"     0 AD1data" + Bytes({ETX}) + " TRUE"}));
}

TEST(BlockProtocolBlock, ABlockBegunInAnEarlierAttemptNeverPasses) {
    // The start of a block, a silence (NAK), then its rest with the check characters of sum A
    // or sum B of the whole block, or of the rest alone: the rest lacks SOH and STX of its own.
    for (const char* check : {"56", "9F", "D8"}) {
        ProtocolRig rig;
        rig.ctx.state.InTransfer = true;
        rig.port.Deliver(Bytes({SOH}) + "AD1" + Bytes({STX}) + "da");
        rig.port.DeliverAfter(1100, "ta" + Bytes({ETX}) + check + Bytes({DEL}));
        rig.port.DeliverAfter(1200, mde::MakeBlock("AD1", "data"));
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        EXPECT_TRUE(received);
        // The first NAK answers the silence after "da", the second the rest arriving at 1100 ms,
        // and the ACK the complete block at 1200 ms.
        EXPECT_EQ(rig.port.WrittenBytes(), Bytes({NAK, NAK, ACK})) << check;
    }
}

TEST(BlockProtocolBlock, AFailedAttemptLendsNoBytesToTheNext) {
    // A block with a wrong check (NAK), then its repeat without SOH that passes by sum B: the
    // line is the repeat's alone, not the failed block's bytes in front of it.
    ProtocolRig rig;
    rig.ctx.state.InTransfer = true;
    rig.protocol->BlockCounter = 0;
    rig.port.Deliver(mde::MakeBlockWithCheck("AD1", "data", "00"));
    const std::string repeat = mde::MakeBlock("AD1", "data", mde::CheckSum::B);
    // substr(1) drops the SOH. Sum B starts at STX, so the check characters still fit.
    rig.port.DeliverAfter(100, repeat.substr(1));
    bool received = false;
    rig.protocol->ReceiveBlock(received);
    EXPECT_TRUE(received);
    EXPECT_EQ(rig.port.WrittenBytes(), Bytes({NAK, ACK}));
    EXPECT_EQ(rig.protocol->BlockText, "AD1" + Bytes({STX}) + "data" + Bytes({ETX}));
}

TEST(BlockProtocolBlock, SumBVouchesOnlyForABlockWithOneStx) {
    // Sum B of the bytes after a second STX leaves the data before it unchecked: refused; the
    // same check characters by sum A, over the whole block, pass.
    const std::string text = "AD1" + Bytes({STX}) + "da" + Bytes({STX}) + "ta";
    // The value a receiver gets when it starts sum B again at the second STX. The "AD1" and "da"
    // in front could then be garbled without notice.
    const unsigned sumB = mde::SumB("ta");
    const unsigned sumA = mde::SumA("AD1", "da" + Bytes({STX}) + "ta");
    for (const bool byA : {false, true}) {
        ProtocolRig rig;
        rig.ctx.state.InTransfer = true;
        rig.protocol->BlockCounter = 0;
        rig.port.Deliver(Bytes({SOH}) + text + Bytes({ETX}) + mde::CheckChars(byA ? sumA : sumB) +
                         Bytes({DEL}));
        rig.port.DeliverAfter(100, mde::MakeBlock("AD1", "data"));
        bool received = false;
        rig.protocol->ReceiveBlock(received);
        EXPECT_TRUE(received);
        // With sum A the first block ends the call, so the copy due at 100 ms is never needed.
        EXPECT_EQ(rig.port.WrittenBytes(), byA ? Acks(1) : Bytes({NAK, ACK})) << byA;
    }
}

TEST(BlockProtocolBlock, TdBlockSetsTheDtsLayout) {
    ProtocolRig rig;
    rig.ctx.state.InTransfer = true;
    rig.port.Deliver(mde::MakeBlock("TD1", "x"));
    bool received = false;
    rig.protocol->ReceiveBlock(received);
    EXPECT_TRUE(received);
    // Poll() resets this flag, so the layout holds for the transfer whose block set it.
    EXPECT_TRUE(rig.ctx.state.DtsLayout);
}

TEST(BlockProtocolBlock, EndlessBlockFailsAfter64KiB) {
    ProtocolRig rig;
    rig.ctx.state.InTransfer = true;
    // 1000 bytes a millisecond without ETX; the queue never overflows at this pace.
    for (int i = 0; i < 70; ++i)
        rig.port.DeliverAfter(i, std::string(1000, 'x'));
    // Four chunks still arrive between the NAK at 65 ms and this block; they must not spoil it.
    rig.port.DeliverAfter(80, mde::MakeBlock("AD1", "ok"));
    bool received = false;
    rig.protocol->ReceiveBlock(received);
    EXPECT_TRUE(received);
    ASSERT_FALSE(rig.port.written().empty());
    EXPECT_EQ(rig.port.WrittenBytes().substr(0, 1), Bytes({NAK}));
    // 65 ms is where the total passes 65536 bytes: 66 chunks of 1000 have arrived by then.
    EXPECT_EQ(rig.port.written()[0].time, 65);
    // None of the fill bytes is left in front of the accepted block.
    EXPECT_EQ(rig.protocol->BlockText, "AD1" + Bytes({STX}) + "ok" + Bytes({ETX}));
}

TEST(BlockProtocolFile, ClosingWhileAFailureShowsLogsNothingMoreAndEndsNothingOnTheWire) {
    // Only the refusal for missing presets logs before its text is shown.
    struct Case {
        const char* name;
        QString shown;
        std::function<void(mde::DeviceConfig&)> fault;
        std::string answers;
        bool logged;
    };
    // Eleven, as twelve corrupted copies are set: the last is answered with the abort.
    const std::string naks(11, static_cast<char>(NAK));
    const std::vector<Case> cases = {
        {"broken off", ResStr(65284), [](mde::DeviceConfig& c) { c.faults.corrupt[2] = 12; },
         Acks(1) + naks + kAbort + Acks(1) + kAbort, false},
        {"header refused", ResStr(65285),
         [](mde::DeviceConfig& c) {
             c.lines = {"XY", "QRst", "AR1"};
         },
         Acks(2) + kAbort, false},
        {"counter error", ResStr(65310) + ResStr(65286),
         [](mde::DeviceConfig& c) { c.faults.wrongNumber[3] = 6; },
         Acks(2) + std::string(5, static_cast<char>(NAK)) + kAbort, false},
        {"presets missing", ResStr(65291),
         [](mde::DeviceConfig& c) { c.lines = {"AD" + std::string(18, '0') + "UNBEKANNT"}; },
         Acks(1) + kAbort, true},
    };
    for (const Case& c : cases) {
        ProtocolRig rig;
        rig.UseFixturePresets();
        rig.view.SetMenuChecked(MenuItem::automatischHarnveld1, true);
        // Not manual, as manual mode would log an extra line for the broken-off transfer.
        rig.ctx.settings.ReceiveMode = rmAfterReception;
        rig.OpenLog();
        // Closing is set 1000 ms after the case's text appears, while the receiver is still
        // showing it. The comparison is exact, so `shown` must be the whole text, prefix included.
        rig.view.onState = [&](const QString& text) {
            if (text == c.shown)
                rig.pump.After(1000, [&] { rig.ctx.state.Closing = true; });
        };
        mde::DeviceConfig config;
        config.lines = kInventory;
        c.fault(config);
        rig.Attach(config);

        rig.Transfer();
        // Compared with the same faults left to run on, the closing sequences that follow the
        // display are missing: the counter error stops after its first abort, and no case has a
        // kEnd.
        EXPECT_EQ(rig.Answers(), c.answers) << c.name;
        // The failure text is still the last one set; the usual text after a failure did not
        // replace it.
        EXPECT_EQ(rig.view.state, c.shown) << c.name;
        std::vector<std::string> expected;
        if (c.logged)
            expected.push_back("  " + platform::QStringToAnsi(ResStr(65310) + c.shown));
        EXPECT_EQ(rig.LogLines(), expected) << c.name;
    }
}

TEST(BlockProtocolFile, LineCounterBlanksForLinesStartingWithAOrT) {
    struct Case {
        std::vector<std::string> lines;
        QString counter;
    };
    // The last stored line decides what remains: "0F13" as third line leaves the count 3, while
    // "TX3" in the same place leaves twenty blanks. The header "AD1" alone still shows 1 although
    // it starts with A.
    const std::vector<Case> cases = {
        {{"AD1"}, ResStr(65324) + "1     "},
        {{"AD1", "0F12", "0F13"}, ResStr(65324) + "3     "},
        {{"AD1", "0F12", "TX3"}, QString(20, ' ')},
    };
    for (const Case& c : cases) {
        ProtocolRig rig;
        rig.Attach(c.lines);
        EXPECT_TRUE(rig.Transfer());
        EXPECT_EQ(rig.view.counter, c.counter) << c.lines.size();
    }
}

} // namespace
