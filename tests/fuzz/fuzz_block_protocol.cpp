// Whole receptions over the block protocol from a device that answers each turn of the
// receiver (its poll, every ACK and NAK) with bytes of the fuzzer's choosing, early or late: a
// reception reported complete holds exactly the lines of the blocks that were acknowledged, each
// of them a block that really came with good check characters; the device hears the end of a
// transfer (DLE DC2) without an abort exactly when the reception is complete.
#include "FuzzInput.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/link/BlockProtocol.h"
#include "receiver/link/SerialLink.h"
#include "support/FakeMainView.h"

#include <QCoreApplication>
#include <deque>
#include <memory>

namespace {

using namespace ctl;

// One answer of the device: its bytes and when they come after the receiver's turn.
struct Chunk {
    int delayMs;
    std::string bytes;
};

std::deque<Chunk> Script(fuzzinput::Reader& in) {
    static constexpr int kDelays[4] = {2, 300, 1100, 3500};
    std::deque<Chunk> chunks;
    while (!in.Empty()) {
        const uint8_t head = in.Byte();
        Chunk chunk{kDelays[head >> 6], {}};
        int n = head & 63;
        if (n == 63)
            n += in.Byte(); // a long block in one answer
        for (; n > 0 && !in.Empty(); --n)
            chunk.bytes.push_back(static_cast<char>(in.Byte()));
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// An acknowledgement the receiver sent, with the block it had at that moment.
struct Ack {
    std::string blockText;
    int headerLength;
    int blockCounter;
};

void RemoveFirstCrAndLf(std::string& text) {
    for (const char c : {'\r', '\n'}) {
        const size_t at = text.find(c);
        if (at != std::string::npos)
            text.erase(at, 1);
    }
}

// The line of a block: record code and data. The file's first line loses its first CR and LF
// before it is cut into them, every later line after.
std::string Line(const Ack& ack, bool firstLine) {
    std::string text = ack.blockText;
    if (firstLine)
        RemoveFirstCrAndLf(text);
    const size_t from = static_cast<size_t>(ack.headerLength) + 1;
    const std::string data =
        text.size() < from + 1 ? "" : text.substr(from, text.size() - from - 1);
    std::string line = RecordCode(text, ack.headerLength) + data;
    if (!firstLine)
        RemoveFirstCrAndLf(line);
    return line;
}

unsigned Sum(const std::string& bytes) {
    unsigned sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    return sum;
}

// The acknowledged block came, its bytes in one piece, with check characters that fit one of the
// sums: A from SOH to ETX (so only after an SOH), B from STX to ETX (so only with one STX).
bool CameWithGoodCheck(const std::string& delivered, const std::string& text) {
    const size_t stx = text.find(static_cast<char>(STX));
    const bool oneStx =
        stx != std::string::npos && text.find(static_cast<char>(STX), stx + 1) == std::string::npos;
    const unsigned sumA = (SOH + Sum(text)) % 256;
    const unsigned sumB = oneStx ? (STX + Sum(text.substr(stx + 1))) % 256 : 256;
    for (size_t at = delivered.find(text); at != std::string::npos;
         at = delivered.find(text, at + 1)) {
        const size_t check = at + text.size();
        if (check + 2 > delivered.size())
            continue;
        const auto value =
            static_cast<unsigned>(CheckValue(static_cast<unsigned char>(delivered[check]),
                                             static_cast<unsigned char>(delivered[check + 1])));
        const bool soh = at > 0 && static_cast<unsigned char>(delivered[at - 1]) == SOH;
        if ((soh && value == sumA) || value == sumB)
            return true;
    }
    return false;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    platform::TextReader reader(path, false, platform::TextReader::EndMark::Ignored);
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_block_protocol";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    fuzzinput::Reader in(data, size);
    std::deque<Chunk> script = Script(in);

    platform::VirtualPump pump;
    platform::FakeSerialPort port(pump);
    FakeMainView view;
    ReceiverContext ctx;
    ctx.pump = &pump;
    ctx.port = &port;
    ctx.view = &view;
    ctx.dirs.PresetDir = (fuzzinput::ScratchDir() / "no-presets/").string();
    ctx.dirs.ConvertDir = ctx.dirs.PresetDir;
    port.Open();
    SerialLink link(ctx);
    BlockProtocol protocol(ctx, link);

    std::string delivered;
    std::string written;
    std::vector<Ack> acks;
    port.OnDeviceReceives = [&](unsigned char byte, int64_t) {
        written.push_back(static_cast<char>(byte));
        if (byte == ACK)
            acks.push_back({protocol.BlockText, protocol.HeaderLength, protocol.BlockCounter});
        if ((byte == ENQ || byte == ACK || byte == NAK) && !script.empty()) {
            Chunk chunk = std::move(script.front());
            script.pop_front();
            // A late answer may arrive after an earlier one: what arrived is kept in its order.
            pump.After(chunk.delayMs, [&, bytes = std::move(chunk.bytes)] {
                port.Deliver(bytes);
                // The link drops 0 bytes (they end its queue's content); they are no data.
                for (const char c : bytes) {
                    if (c != 0)
                        delivered.push_back(c);
                }
            });
        }
    };
    // A device that never stops talking is cut off in the end, as closing the program would.
    pump.At(30 * 60 * 1000, [&] { ctx.state.Closing = true; });

    // The receive cycle's poll and transfer start.
    for (unsigned char b : {SYN, SYN, SYN, ENQ})
        link.SendChar(b);
    protocol.BlockCounter = 0;
    protocol.RetryCount = 0;
    bool received = false;
    protocol.ReceiveBlock(received);
    if (!received || ctx.state.Closing)
        return 0;
    ctx.state.InTransfer = true;
    size_t fileAcks = 0;
    if (IsIdentificationBlock(protocol.BlockText, protocol.HeaderLength)) {
        link.SendChar(ACK);
        fileAcks = acks.size();
        protocol.ReceiveBlock(received);
    }
    if (!received || protocol.BlockText.empty() || protocol.BlockText[0] == EOT)
        return 0;
    const std::string tempPath = (fuzzinput::ScratchDir() / "quorrin.$$$").string();
    {
        platform::TextWriter temp(tempPath, platform::TextWriter::Mode::Create);
        protocol.ReceiveFile(received, temp);
        temp.Close();
    }
    if (ctx.state.Closing)
        return 0;

    // The device learns the outcome: complete ends with DLE DC2 and no abort before it; every
    // other ending carries the abort (DLE "<"), whatever follows it.
    const std::string end = {static_cast<char>(DLE), static_cast<char>(DC2)};
    const std::string abort = {static_cast<char>(DLE), static_cast<char>(Abort)};
    const bool aborted = written.find(abort) != std::string::npos;
    if (received) {
        FUZZ_CHECK(!aborted);
        FUZZ_CHECK(written.size() >= 2 && written.compare(written.size() - 2, 2, end) == 0);
    } else {
        FUZZ_CHECK(aborted);
    }
    if (!received)
        return 0;

    // Acknowledgements of new blocks: not the repeat of the previous block, not the EOT's.
    std::vector<std::string> expected;
    bool first = true;
    for (size_t i = fileAcks; i < acks.size(); ++i) {
        const Ack& ack = acks[i];
        if (ack.blockText.empty() || static_cast<unsigned char>(ack.blockText[0]) == EOT)
            continue;
        const int number =
            static_cast<unsigned char>(ack.blockText[static_cast<size_t>(ack.headerLength - 1)]) -
            48;
        if (number != ack.blockCounter)
            continue;
        FUZZ_CHECK(ack.headerLength >= 1 && ack.headerLength <= 4);
        FUZZ_CHECK(static_cast<unsigned char>(ack.blockText.back()) == ETX);
        FUZZ_CHECK(CameWithGoodCheck(delivered, ack.blockText));
        // A first block that is no file header is acknowledged and dropped.
        if (first && !IsHeaderBlock(ack.blockText)) {
            first = false;
            continue;
        }
        first = false;
        expected.push_back(Line(ack, expected.empty()));
    }
    // The temp file is a text file: a CR or LF left inside a block's data (only the first of
    // each is taken out) cannot stay part of its line there.
    std::vector<std::string> asText;
    for (const std::string& line : expected) {
        std::string piece;
        for (const char c : line) {
            if (c == '\n') {
                asText.push_back(piece);
                piece.clear();
            } else if (c != '\r') {
                piece.push_back(c);
            }
        }
        asText.push_back(piece);
    }
    FUZZ_CHECK(ReadLines(tempPath) == asText);
    return 0;
}
