#include "receiver/link/BlockProtocol.h"

#include "conversion/DescriptionLookup.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/SerialLink.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace {

constexpr int kMaxAnswers = 10;
// No block is longer; more bytes in one attempt are noise, whatever they are.
constexpr size_t kMaxAttemptBytes = 64 * 1024;
// The longest line a uniform length can ask for: the block bound.
constexpr int64_t kMaxUniformLength = 64 * 1024;
constexpr int kFailureShowMs = 3000;
// A device sends nothing after its EOT until it is answered; a byte within this wait makes the
// EOT noise on the line. At least the longer of the two.
constexpr int kEotQuietMinMs = 20;
constexpr int kEotQuietCharacters = 3;

// Drops one occurrence only: of two line feeds the second stays.
void RemoveFirst(std::string& text, char c) {
    const size_t at = text.find(c);
    if (at != std::string::npos)
        text.erase(at, 1);
}

// The block's data: after its first STX (at index headerLength) up to the last character, ETX.
std::string BlockData(const std::string& text, int headerLength) {
    // For "CR1", STX, "abc", ETX the header length is 3, so the data start at index 4 and 8 - 4 -
    // 1 = 3 characters are taken.
    const size_t from = static_cast<size_t>(headerLength) + 1;
    if (text.size() < from + 1)
        return {};
    return text.substr(from, text.size() - from - 1);
}

} // namespace

// "3" and "F" give 16 * 3 + 15 = 63.
int CheckValue(unsigned char high, unsigned char low) {
    const auto v = [](unsigned char c) {
        const int d = c - 48;
        return d > 10 ? d - 7 : d;
    };
    return 16 * v(high) + v(low);
}

// The last header character is the block number and is left out: "CR1" gives "CR". Short headers
// get a "0" in front, so "z1" gives "0z".
std::string RecordCode(const std::string& blockText, int headerLength) {
    const std::string code =
        blockText.substr(0, static_cast<size_t>(std::max(headerLength - 1, 0)));
    return headerLength <= 2 ? "0" + code : code;
}

// The size tests guard each index, and compare from position 0 accepts an empty text, so the lone
// EOT that ReceiveBlock may leave in BlockText can be passed in; it is no header.
bool IsHeaderBlock(const std::string& blockText) {
    return (blockText.size() >= 3 && (blockText[2] == '0' || blockText[2] == 'F')) ||
           (!blockText.empty() && (blockText[0] == 'A' || blockText[0] == 'T')) ||
           blockText.compare(0, 2, "KA") == 0;
}

bool IsIdentificationBlock(const std::string& blockText, int headerLength) {
    return (blockText.compare(0, 2, "CR") == 0 && headerLength == 3) ||
           (!blockText.empty() && blockText[0] == 'z' && headerLength == 2);
}

BlockProtocol::BlockProtocol(ReceiverContext& ctx, SerialLink& link) : ctx_(ctx), link_(link) {}

// Closing is tested after a byte has gone out, so false can also mean that every byte was sent.
bool BlockProtocol::Send(std::initializer_list<unsigned char> bytes) {
    for (unsigned char byte : bytes) {
        link_.SendChar(byte);
        if (ctx_.state.Closing)
            return false;
    }
    return true;
}

bool BlockProtocol::LogOn() const {
    return !ctx_.settings.LogPath.empty();
}

// The log line follows the pause, so a program that starts closing meanwhile leaves no entry. The
// two texts are separate because the counter abort shows a prefix that is not logged.
bool BlockProtocol::ShowFailure(const QString& shown, int loggedId) {
    ctx_.view->SetState(shown);
    link_.Delay(kFailureShowMs);
    if (ctx_.state.Closing)
        return false;
    if (LogOn())
        ctx_.log.WriteErrorLine(ResStr(loggedId));
    ctx_.view->SetState(ResStr(65311));
    return true;
}

int BlockProtocol::EotQuietMs() const {
    return std::max(kEotQuietMinMs, link_.CharacterTimesMs(kEotQuietCharacters));
}

BlockProtocol::Arrival BlockProtocol::ReadAttempt(Sums& sums) {
    sums = Sums{};
    HeaderLength = 0;
    // The bytes of a failed attempt are no part of the next one: a repeat whose SOH was lost
    // would otherwise carry them into its line, unchecked.
    BlockText.clear();
    size_t read = 0;
    // The next byte of the attempt; false on silence or past the bound.
    const auto next = [&](unsigned char& byte) {
        bool got = false;
        link_.ReceiveChar(byte, got);
        return got && ++read <= kMaxAttemptBytes;
    };
    for (;;) {
        unsigned char byte = 0;
        const bool got = next(byte);
        if (ctx_.state.Closing)
            return Arrival::Closing;
        if (!got) {
            if (read > kMaxAttemptBytes) {
                BlockText.clear();
                return Arrival::Failed;
            }
            return ctx_.state.InTransfer ? Arrival::Failed : Arrival::Nothing;
        }
        BlockText += static_cast<char>(byte);
        sums.a += byte;
        sums.b += byte;
        if (byte == ctl::SOH) {
            BlockText.clear();
            sums.a = 1;
            sums.afterSoh = true;
            sums.spoiled = false;
        } else if (byte == ctl::STX) {
            sums.b = 2;
            sums.afterStx = true;
        } else if (byte == ctl::EOT) {
            // In place of a block it ends the file, unless more follows at once; inside a block,
            // or followed, it is a spoilt byte of the block text.
            if (!sums.afterSoh) {
                const bool followed = link_.ByteArrivesWithin(EotQuietMs());
                if (ctx_.state.Closing)
                    return Arrival::Closing;
                if (!followed)
                    return Arrival::Eot;
            }
            sums.spoiled = true;
        } else if (byte == ctl::ETX) {
            break;
        }
    }
    // A silence from here on fails the attempt, also before the transfer.
    const bool high = next(sums.high);
    if (ctx_.state.Closing)
        return Arrival::Closing;
    if (!high)
        return Arrival::Failed;
    const bool low = next(sums.low);
    if (ctx_.state.Closing)
        return Arrival::Closing;
    if (!low)
        return Arrival::Failed;
    if (BlockText.compare(0, 2, "TD") == 0)
        ctx_.state.DtsLayout = true;
    for (;;) {
        unsigned char fill = 0;
        const bool got = next(fill);
        if (ctx_.state.Closing)
            return Arrival::Closing;
        if (!got)
            return Arrival::Failed;
        if (fill == ctl::DEL)
            return sums.spoiled ? Arrival::Failed : Arrival::Complete;
    }
}

// Each call expects the next number in the ring 0 to 9, and repeats within the call keep it. When
// the program closes, received may still hold the caller's value, so test Closing first.
void BlockProtocol::ReceiveBlock(bool& received) {
    BlockText.clear();
    RetryCount = 0;
    if (++BlockCounter == 10)
        BlockCounter = 0;
    for (;;) {
        Sums sums;
        const Arrival arrival = ReadAttempt(sums);
        if (arrival == Arrival::Closing)
            return;
        if (arrival == Arrival::Nothing) {
            received = false;
            return;
        }
        if (arrival == Arrival::Eot) {
            BlockText = std::string(1, static_cast<char>(ctl::EOT));
            received = true;
            return;
        }
        bool failed = arrival == Arrival::Failed;
        if (!failed) {
            // The first STX ends the header, so its index is the header length. The limits 1 to 4
            // also turn away a block without STX and keep the index HeaderLength - 1 below valid.
            const size_t stx = BlockText.find(static_cast<char>(ctl::STX));
            HeaderLength = stx == std::string::npos ? 0 : static_cast<int>(stx);
            if (HeaderLength < 1 || HeaderLength > 4) {
                if (LogOn())
                    ctx_.log.WriteHeaderLine(HeaderLength, BlockText);
                failed = true;
            }
        }
        if (!failed) {
            const int check = CheckValue(sums.high, sums.low);
            // Sum B covers the bytes from the last STX on: it vouches for the data only when
            // that STX is the block's only one.
            const bool oneStx =
                std::count(BlockText.begin(), BlockText.end(), static_cast<char>(ctl::STX)) == 1;
            const bool passes =
                (sums.afterSoh && check == static_cast<int>(sums.a % 256)) ||
                (sums.afterStx && oneStx && check == static_cast<int>(sums.b % 256));
            const int number =
                static_cast<unsigned char>(BlockText[static_cast<size_t>(HeaderLength - 1)]) - 48;
            if (passes && number == BlockCounter) {
                // If keepBlock_ throws, no ACK has gone out, and ReceiveFile's handler sends the
                // abort.
                received = true;
                // Kept before the device hears that it was.
                if (keepBlock_)
                    keepBlock_();
                // Without a pause nothing waits here: the link dispatches at least every 10 ms.
                if (ctx_.settings.TestPause > 0)
                    link_.Delay(ctx_.settings.TestPause);
                if (ctx_.state.Closing || !Send({ctl::ACK}))
                    return;
                link_.ClearRxQueue();
                return;
            }
            if (passes) {
                received = false;
                if (++RetryCount > kMaxAnswers) {
                    // Counter abort.
                    if (!Send({ctl::DLE, ctl::Abort}))
                        return;
                    if (!ShowFailure(ResStr(65310) + ResStr(65286), 65286))
                        return;
                    link_.ClearRxQueue();
                    return;
                }
                // The second count for this block. With the counter at 0, a repeated block 9 gives
                // (9 + 1) % 10 = 0 and is acknowledged without being kept again.
                ++RetryCount;
                // The previous block again: the device missed its ACK.
                if ((number + 1) % 10 == BlockCounter) {
                    link_.Delay(10);
                    if (ctx_.state.Closing || !Send({ctl::ACK}))
                        return;
                } else if (!Send({ctl::NAK})) {
                    return;
                }
                link_.ClearRxQueue();
                continue;
            }
        }
        if (RetryCount > kMaxAnswers) {
            // Retry abort: no failure text, the line is logged in manual mode only.
            received = false;
            if (!Send({ctl::DLE, ctl::Abort}))
                return;
            if (LogOn() && ctx_.settings.ReceiveMode == rmManual)
                ctx_.log.WriteErrorLine(ResStr(65287));
            ctx_.view->SetState(ResStr(65311));
            link_.ClearRxQueue();
            return;
        }
        ++RetryCount;
        if (!Send({ctl::NAK}))
            return;
        link_.ClearRxQueue();
    }
}

std::string BlockProtocol::FinishLine(std::string line) const {
    if (ctx_.settings.UniformLength) {
        // A RecordLength of 80 asks for 78. Clamping in 64 bits turns a length below 2 into 0 and
        // keeps the cast to int within range.
        const int64_t length =
            std::clamp<int64_t>(int64_t{ctx_.settings.RecordLength} - 2, 0, kMaxUniformLength);
        line = PadRight(line, static_cast<int>(length));
    }
    return line;
}

void BlockProtocol::TempFileFailed(const std::exception& error) {
    // The result is not used: the log line is written even when the program is closing.
    Send({ctl::DLE, ctl::Abort});
    if (LogOn())
        ctx_.log.WriteErrorLine(platform::AnsiToQString(error.what()));
}

// The maker mode needs a device description, the user-defined mode also a configuration assigned
// to it. The maker entry wins if both are checked; with neither the answer is false, though the
// lookup still runs and may show its error.
bool BlockProtocol::PresetsMissing(const std::string& firstLine) const {
    const TConvertMode mode = ctx_.view->MenuChecked(MenuItem::automatischHarnveld1) ? cmMaker
                              : ctx_.view->MenuChecked(MenuItem::automatischbenutzerdefiniert1)
                                  ? cmUserDefined
                                  : cmNone;
    const DescriptionChoice choice = ChooseDescription(firstLine);
    try {
        const std::string description =
            FindDeviceDescription(ctx_.dirs.PresetDir, choice.mask, choice.key, choice.width);
        if (mode == cmMaker)
            return description.empty();
        if (mode == cmUserDefined)
            return description.empty() ||
                   FindAssignedConfig(ctx_.dirs.ConvertDir, description).empty();
        return false;
    } catch (const platform::InOutError& error) {
        // A preset that cannot be read is as good as a missing one.
        platform::ShowException(error);
        return mode != cmNone;
    }
}

void BlockProtocol::ReceiveFile(bool& received, platform::TextWriter& receiveTempFile) {
    MainView& view = *ctx_.view;
    view.SetState(ResStr(65288));
    if (!IsHeaderBlock(BlockText)) {
        // The first block was acknowledged already; it is dropped.
        ReceiveBlock(received);
        if (ctx_.state.Closing)
            return;
        if (!IsHeaderBlock(BlockText))
            received = false;
    }
    if (!received) {
        if (Send({ctl::DLE, ctl::Abort}))
            ShowFailure(ResStr(65285), 65285);
        return;
    }

    std::string text = BlockText;
    RemoveFirst(text, '\r');
    RemoveFirst(text, '\n');
    const std::string first =
        FinishLine(RecordCode(text, HeaderLength) + BlockData(text, HeaderLength));

    if (PresetsMissing(first)) {
        received = false;
        if (!Send({ctl::DLE, ctl::Abort}))
            return;
        if (LogOn())
            ctx_.log.WriteErrorLine(ResStr(65291));
        view.SetCounterVisible(false);
        view.SetState(ResStr(65291));
        link_.Delay(kFailureShowMs);
        view.SetCounterVisible(true);
        if (ctx_.state.Closing)
            return;
        view.SetState(ResStr(65311));
        return;
    }

    int lineNumber = 0;
    // A line is on disk, or the failure is known, before its block is acknowledged.
    const auto keep = [&](const std::string& line) {
        receiveTempFile.WriteLine(line);
        receiveTempFile.Flush();
        ++lineNumber;
    };
    const auto counterText = [&] {
        return ResStr(65324) + QString::number(lineNumber) + QStringLiteral("     ");
    };
    struct KeepOnlyWhileReceiving {
        std::function<void()>& hook;
        ~KeepOnlyWhileReceiving() { hook = nullptr; }
    } scope{keepBlock_};

    bool failed = false;
    try {
        keep(first);
        view.SetCounter(counterText());
        keepBlock_ = [&] {
            if (BlockText.empty() || static_cast<unsigned char>(BlockText[0]) == ctl::EOT)
                return;
            std::string line =
                RecordCode(BlockText, HeaderLength) + BlockData(BlockText, HeaderLength);
            const bool blank = line[0] == 'A' || line[0] == 'T';
            RemoveFirst(line, '\r');
            RemoveFirst(line, '\n');
            keep(FinishLine(line));
            view.SetCounter(blank ? QString(20, QLatin1Char(' ')) : counterText());
        };
        for (;;) {
            ReceiveBlock(received);
            if (ctx_.state.Closing)
                return;
            if (!received || BlockText.empty()) {
                failed = true;
                break;
            }
            if (static_cast<unsigned char>(BlockText[0]) == ctl::EOT)
                break;
        }
        keepBlock_ = nullptr;
        // What the device will be told is kept must be on the disk, whole.
        if (!failed) {
            receiveTempFile.Sync();
            receiveTempFile.Close();
            if (BeforeEndAcknowledged)
                BeforeEndAcknowledged();
        }
    } catch (const platform::InOutError& error) {
        received = false;
        TempFileFailed(error);
        throw;
    }

    received = !failed;
    if (!Send({ctl::ACK}))
        return;
    if (failed) {
        if (!Send({ctl::DLE, ctl::Abort}))
            return;
        if (!ShowFailure(ResStr(65284), 65284))
            return;
    }
    Send({ctl::DLE, ctl::DC2});
}
