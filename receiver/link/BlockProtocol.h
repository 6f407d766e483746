#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

struct ReceiverContext;
class SerialLink;
namespace platform {
class TextWriter;
}

// Control bytes of the link.
namespace ctl {
constexpr unsigned char SOH = 1, STX = 2, ETX = 3, EOT = 4, ENQ = 5, ACK = 6, DLE = 16, XON = 17,
                        DC2 = 18, XOFF = 19, NAK = 21, SYN = 22, Abort = '<', DEL = 127;
}

// The value of two check characters: v(c) = code - 48, and 7 less above 10, so "0"-"9" and
// "A"-"F" are the hexadecimal digits (lower-case letters are none).
int CheckValue(unsigned char high, unsigned char low);
// The characters put in front of a block's data in its line, by the header length 1 to 4.
std::string RecordCode(const std::string& blockText, int headerLength);
// A file's first block: third character "0" or "F", first "A" or "T", or starting with "KA".
bool IsHeaderBlock(const std::string& blockText);
// The block a device may send before its file: "CR" with header length 3, or "z" with 2.
bool IsIdentificationBlock(const std::string& blockText, int headerLength);

// The block protocol: one block with its answers and retries, and a whole file written line by
// line to the receive temp file. State between the calls is public because the receive cycle
// resets it before every poll and reads the block after it.
class BlockProtocol {
public:
    BlockProtocol(ReceiverContext& ctx, SerialLink& link);

    // Receives one block into BlockText and HeaderLength and answers it. received: true for a
    // good block with the expected number (acknowledged) and for EOT (not acknowledged); false
    // when nothing arrived outside a transfer, and after an abort.
    void ReceiveBlock(bool& received);
    // The file whose first block is in BlockText, each line written to `receiveTempFile`; ends
    // the transfer on the wire. received: true only when the file ended with EOT.
    // Every line is in the file (written and checked) before the block that brought it is
    // acknowledged, and the file is closed and checked before the device hears the end of the
    // transfer. A failure of the temp file aborts the transfer on the wire instead (the device
    // keeps its data), is written to the receive log and is raised as InOutError.
    void ReceiveFile(bool& received, platform::TextWriter& receiveTempFile);
    // The temp file could not be created for a transfer that has begun: the same abort and log
    // line as a failure while writing it.
    void TempFileFailed(const std::exception& error);

    // Runs once the file is whole on the disk, right before the device hears that it was
    // received (ACK, DLE DC2). Raising InOutError aborts the transfer instead.
    std::function<void()> BeforeEndAcknowledged;

    std::string BlockText;
    int HeaderLength = 0;
    int BlockCounter = 0; // the number the next block must carry, after ReceiveBlock's advance
    int RetryCount = 0;

private:
    enum class Arrival { Closing, Nothing, Eot, Failed, Complete };
    struct Sums {
        bool afterSoh = false;
        bool afterStx = false;
        bool spoiled = false; // an EOT in the block text: noise the check characters do not cover
        unsigned a = 0;
        unsigned b = 0;
        unsigned char high = 0;
        unsigned char low = 0;
    };

    Arrival ReadAttempt(Sums& sums);
    // How long the line must stay silent after an EOT in place of a block for it to end the file.
    int EotQuietMs() const;
    // Sends the bytes in order; false as soon as Closing is set.
    bool Send(std::initializer_list<unsigned char> bytes);
    // Shows a failure text for 3000 ms, then logs it and shows the waiting text; false when
    // the program began closing meanwhile.
    bool ShowFailure(const QString& shown, int loggedId);
    bool LogOn() const;
    std::string FinishLine(std::string line) const;
    bool PresetsMissing(const std::string& firstLine) const;

    ReceiverContext& ctx_;
    SerialLink& link_;
    // Set by ReceiveFile while it receives: keeps a good block's line before its ACK.
    std::function<void()> keepBlock_;
};
