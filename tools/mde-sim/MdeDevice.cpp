#include "MdeDevice.h"

namespace mde {

namespace {

constexpr size_t kCommandLimit = 100;

const std::string& Poll() {
    static const std::string poll = {char(SYN), char(SYN), char(SYN), char(ENQ)};
    return poll;
}

bool Printable(unsigned char byte) {
    return byte >= 32 && byte <= 127;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Takes one use of a counted fault; true when it applies.
bool Use(std::map<int, int>& faults, int k) {
    auto it = faults.find(k);
    if (it == faults.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

std::string ModemLine(const std::string& text) {
    return "\r\n" + text + "\r\n";
}

} // namespace

MdeDevice::MdeDevice(DeviceConfig config, DeviceHost& host)
    : config_(std::move(config)), host_(host), dataMode_(!config_.modem.enabled),
      faults_(config_.faults), random_(config_.seed) {}

void MdeDevice::Start() {
    ScheduleXon();
}

int MdeDevice::Sends(int block) const {
    auto it = sends_.find(block);
    return it == sends_.end() ? 0 : it->second;
}

void MdeDevice::Receive(unsigned char byte) {
    if (!dataMode_) {
        ReceiveCommandByte(byte);
        return;
    }
    if (config_.modem.enabled) {
        // A connected modem still listens for the hang-up command.
        if (byte == CR) {
            const bool hangUp = Upper(command_).find("ATH") != std::string::npos;
            command_.clear();
            if (hangUp) {
                ++epoch_;
                if (phase_ != Phase::Idle)
                    EndTransfer(false);
                dataMode_ = false;
                Answer(ModemLine("OK"));
                return;
            }
        } else if (Printable(byte) && command_.size() < kCommandLimit) {
            command_ += static_cast<char>(byte);
        } else if (!Printable(byte)) {
            // A control byte breaks the text off, so characters from before and after it cannot
            // join into a command.
            command_.clear();
        }
    }
    ReceiveDataByte(byte);
}

void MdeDevice::ReceiveCommandByte(unsigned char byte) {
    if (config_.modem.echo)
        Answer(std::string(1, static_cast<char>(byte)));
    if (byte != CR) {
        if (Printable(byte) && command_.size() < kCommandLimit)
            command_ += static_cast<char>(byte);
        return;
    }
    const std::string command = Upper(command_);
    command_.clear();
    if (command.compare(0, 2, "AT") != 0)
        return;
    if (command.compare(0, 3, "ATH") == 0) {
        ++epoch_;
        Answer(ModemLine("OK"));
        return;
    }
    if (!config_.modem.initAnswer.empty())
        Answer(ModemLine(config_.modem.initAnswer));
    if (config_.modem.initAnswer == "OK")
        ScheduleCall();
}

void MdeDevice::ScheduleCall() {
    // Pending timers are not withdrawn. Each keeps the epoch it was set in and does nothing once a
    // hang-up or a new init command has raised it.
    const uint64_t epoch = ++epoch_;
    const ModemScript& modem = config_.modem;
    // With the first ring at 1000 ms, an interval of 2000 and 2 rings, RING goes out at 1000 and
    // 3000 and the answer at 5000.
    for (int i = 0; i < modem.rings; ++i) {
        host_.After(modem.firstRingMs + i * modem.ringIntervalMs, [this, epoch] {
            if (epoch == epoch_ && !dataMode_)
                host_.Write(ModemLine("RING"));
        });
    }
    if (modem.callAnswer.empty())
        return;
    host_.After(modem.firstRingMs + modem.rings * modem.ringIntervalMs, [this, epoch] {
        if (epoch != epoch_ || dataMode_)
            return;
        host_.Write(ModemLine(config_.modem.callAnswer));
        if (config_.modem.callAnswer.compare(0, 7, "CONNECT") == 0) {
            dataMode_ = true;
            lastFour_.clear();
            command_.clear();
        }
    });
}

void MdeDevice::ReceiveDataByte(unsigned char byte) {
    // The last four bytes are compared in every phase, so a poll restarts even a transfer in
    // progress.
    lastFour_ += static_cast<char>(byte);
    if (lastFour_.size() > 4)
        lastFour_.erase(0, lastFour_.size() - 4);
    if (lastFour_ == Poll()) {
        lastFour_.clear();
        afterDle_ = false;
        if (!Finished())
            StartTransfer();
        else if (config_.eotWhenEmpty)
            Answer(std::string(1, static_cast<char>(EOT)));
        return;
    }
    if (afterDle_) {
        afterDle_ = false;
        if (byte == '<' && phase_ != Phase::Idle) {
            EndTransfer(false);
            return;
        }
        if (byte == DC2 && phase_ != Phase::Idle) {
            // DLE DC2 means success only after an acknowledged EOT; in an earlier phase it ends
            // the transfer as incomplete.
            EndTransfer(phase_ == Phase::EndSequence);
            return;
        }
    }
    if (byte == DLE) {
        afterDle_ = true;
        return;
    }
    switch (phase_) {
    case Phase::Idle:
    case Phase::EndSequence:
        break;
    case Phase::IdentAck:
        if (byte == ACK)
            phase_ = Phase::IdentSecondAck;
        else if (byte == NAK)
            StartTransfer();
        break;
    case Phase::IdentSecondAck:
        if (byte == ACK)
            SendBlock(1);
        break;
    case Phase::BlockAnswer:
        if (byte == ACK) {
            SendNextAfterAck();
        } else if (byte == NAK) {
            // A repeat goes out directly, because SendBlock would apply and use up faults still
            // set for this block.
            if (repeatingPrevious_) {
                ++sends_[current_];
                Answer(BlockOf(current_, NumberOf(current_)));
            } else {
                SendBlock(current_);
            }
        }
        break;
    case Phase::EotAck:
        if (byte == ACK)
            phase_ = Phase::EndSequence;
        else if (byte == NAK)
            Answer(std::string(1, static_cast<char>(EOT)));
        break;
    }
}

void MdeDevice::Answer(const std::string& bytes) {
    if (config_.responseDelayMs <= 0) {
        host_.Write(bytes);
        return;
    }
    host_.After(config_.responseDelayMs, [this, bytes] { host_.Write(bytes); });
}

void MdeDevice::StartTransfer() {
    repeatingPrevious_ = false;
    current_ = 0;
    // A poll that restarts an unfinished transfer is the same transfer: no second fault.
    const int transfer = transfersEnded_ + 1;
    if (config_.corruptEvery > 0 && transfer % config_.corruptEvery == 0 &&
        !config_.lines.empty() && transfer != lastFaultedTransfer_) {
        // The faulty block moves through the file from one such transfer to the next.
        lastFaultedTransfer_ = transfer;
        const int lines = static_cast<int>(config_.lines.size());
        ++faults_.corrupt[(transfer / config_.corruptEvery - 1) % lines + 1];
    }
    cutBlock_ = 0;
    if (config_.cutEvery > 0 && transfer % config_.cutEvery == 0 && !config_.lines.empty()) {
        const int lines = static_cast<int>(config_.lines.size());
        cutBlock_ = std::uniform_int_distribution<int>(1, lines)(random_);
    }
    if (!config_.identification) {
        SendBlock(1);
        return;
    }
    phase_ = Phase::IdentAck;
    Answer(config_.identZ.empty() ? IdentificationCR(config_.identCR, 1, config_.sum)
                                  : IdentificationZ(config_.identZ, 1, config_.sum));
}

int MdeDevice::NumberOf(int k) const {
    // The identification block takes number 1, so block 1 is then number 2 and block 9 is number
    // 0.
    return (k + (config_.identification ? 1 : 0)) % 10;
}

std::string MdeDevice::Line(int k) const {
    std::string line = config_.lines[static_cast<size_t>(k - 1)];
    if (config_.stamp) {
        const std::string number = std::to_string(transfersEnded_ + 1);
        // The search goes on behind the inserted number. transfersEnded_ changes only when a
        // transfer ends, so a repeated block carries the same text as its first send.
        for (size_t at = line.find("{N}"); at != std::string::npos;
             at = line.find("{N}", at + number.size()))
            line.replace(at, 3, number);
    }
    return line;
}

std::string MdeDevice::BlockOf(int k, int number) const {
    const std::string line = Line(k);
    return MakeBlock(LineHeader(line, config_.codeLength, number),
                     LineData(line, config_.codeLength), config_.sum, config_.fill);
}

void MdeDevice::SendBlock(int k) {
    current_ = k;
    const bool early = faults_.eotAfter > 0 && k == faults_.eotAfter + 1;
    if (k > static_cast<int>(config_.lines.size()) || early) {
        if (early)
            faults_.eotAfter = 0;
        phase_ = Phase::EotAck;
        Answer(std::string(1, static_cast<char>(EOT)));
        return;
    }
    phase_ = Phase::BlockAnswer;
    ++sends_[k];
    if (Use(faults_.silence, k))
        return;
    int number = NumberOf(k);
    if (Use(faults_.wrongNumber, k))
        number = (number + 5) % 10;
    const std::string line = Line(k);
    const std::string header = LineHeader(line, config_.codeLength, number);
    const std::string data = LineData(line, config_.codeLength);
    std::string block = BlockOf(k, number);
    if (Use(faults_.corrupt, k)) {
        // A check that matches neither sum.
        unsigned wrong = (SumA(header, data) + 1) % 256;
        if (wrong == SumB(data))
            wrong = (wrong + 1) % 256;
        block = MakeBlockWithCheck(header, data, CheckChars(wrong), config_.fill);
    }
    if (k == cutBlock_) {
        // The cable goes: part of the block reaches the receiver, the device hears nothing more
        // of this transfer and keeps its data.
        cutBlock_ = 0;
        Answer(
            block.substr(0, std::uniform_int_distribution<size_t>(0, block.size() - 1)(random_)));
        EndTransfer(false);
        return;
    }
    if (faults_.eotInside == k) {
        faults_.eotInside = 0;
        block = std::string(1, char(SOH)) + header + char(STX) + data.substr(0, data.size() / 2) +
                char(EOT);
    }
    Answer(block);
    if (faults_.xoff.block == k) {
        const Faults::Xoff xoff = faults_.xoff;
        faults_.xoff.block = 0;
        host_.After(config_.responseDelayMs + xoff.afterMs, [this, xoff] {
            host_.Write(std::string(1, static_cast<char>(XOFF)));
            host_.After(xoff.holdMs,
                        [this] { host_.Write(std::string(1, static_cast<char>(XON))); });
        });
    }
}

void MdeDevice::SendNextAfterAck() {
    const int next = current_ + 1;
    // With 3 in repeatPrevious, the ACK for block 2 brings block 2 again. The entry is erased, and
    // the flag lets the next ACK move on to block 3.
    if (!repeatingPrevious_ && current_ >= 1 && faults_.repeatPrevious.erase(next) > 0) {
        // As if the ACK had been lost: the same block once more.
        repeatingPrevious_ = true;
        ++sends_[current_];
        Answer(BlockOf(current_, NumberOf(current_)));
        return;
    }
    repeatingPrevious_ = false;
    SendBlock(next);
}

void MdeDevice::EndTransfer(bool complete) {
    // Phase and counters change before the callback runs, so it finds the device idle and the
    // transfer counted.
    phase_ = Phase::Idle;
    ++transfersEnded_;
    if (complete)
        ++transfersComplete_;
    if (OnTransferEnd)
        OnTransferEnd(complete);
}

void MdeDevice::ScheduleXon() {
    if (config_.xonIntervalMs <= 0)
        return;
    host_.After(config_.xonIntervalMs, [this] {
        // Only the sending depends on the phase; the timer is set again in any case, so the XONs
        // resume after a transfer.
        if (phase_ == Phase::Idle && dataMode_ && !Finished())
            host_.Write(std::string(1, static_cast<char>(XON)));
        ScheduleXon();
    });
}

} // namespace mde
