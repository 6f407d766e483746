#pragma once

#include "MdeBlock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mde {

// What goes wrong on the device's side, by block: block k is the file's k-th line (from 1).
struct Faults {
    std::map<int, int> corrupt;     // k -> that many sends of block k with a wrong check
    std::map<int, int> wrongNumber; // k -> that many sends with a number that is not the previous
    std::set<int> repeatPrevious;   // k -> before block k, the previous block once more
    std::map<int, int> silence;     // k -> that many sends of block k left out
    int eotAfter = 0;               // EOT in place of block eotAfter + 1 (0: none)
    int eotInside = 0;              // block k breaks off with an EOT in its data
    struct Xoff {
        int block = 0;   // after sending this block ...
        int afterMs = 0; // ... XOFF follows this much later ...
        int holdMs = 0;  // ... and XON this much after it
    } xoff;
};

// A modem in front of the device: answers AT commands, rings and connects.
struct ModemScript {
    bool enabled = false;
    std::string initAnswer = "OK"; // answer to an AT command other than ATH; empty: silent
    int rings = 2;
    int firstRingMs = 3000; // after the answer to the initialisation
    int ringIntervalMs = 3000;
    std::string callAnswer = "CONNECT 9600"; // after the last ring; empty: none
    bool echo = false;                       // echoes command characters
};

struct DeviceConfig {
    std::vector<std::string> lines; // the file: one block per line
    int codeLength = 2;             // characters of each line sent as its record code (0 to 3)
    CheckSum sum = CheckSum::A;
    std::string fill;            // bytes between the check characters and DEL
    std::string identZ;          // device kind for a "z" identification block; empty: none
    std::string identCR;         // data of a "CR" identification block (used when identZ empty)
    bool identification = false; // send one of the two before the file
    int responseDelayMs = 0;     // from the receiver's byte to the device's answer
    int xonIntervalMs = 0;       // XON every so often while no transfer runs (0: never)
    bool eotWhenEmpty = false;   // answer a poll with EOT once every file is sent
    int files = 1;               // transfers to serve (0: any number)
    int corruptEvery = 0;        // every so many transfers one block has a wrong check once
    int cutEvery = 0;            // every so many transfers the line is cut before the EOT
    uint32_t seed = 1;           // where the cuts fall
    bool stamp = false;          // "{N}" in a line becomes the transfer's number (from 1)
    Faults faults;
    ModemScript modem;
};

// The side of the wire the device is attached to.
class DeviceHost {
public:
    virtual ~DeviceHost() = default;
    virtual void Write(const std::string& bytes) = 0;
    virtual void After(int ms, std::function<void()> action) = 0;
    virtual int64_t Now() const = 0;
};

// A data-capture device: answers the poll SYN SYN SYN ENQ with its file as blocks and reacts
// to ACK, NAK, DLE "<" and DLE DC2; optionally behind a modem.
class MdeDevice {
public:
    MdeDevice(DeviceConfig config, DeviceHost& host);

    // Starts the periodic XON and, with a modem, waits for commands.
    void Start();
    void Receive(unsigned char byte);

    int TransfersEnded() const { return transfersEnded_; }
    int TransfersComplete() const { return transfersComplete_; }
    bool Finished() const { return config_.files > 0 && transfersEnded_ >= config_.files; }
    bool Connected() const { return dataMode_; }
    // How often block k was put on the wire (faulty copies included).
    int Sends(int block) const;
    // Called when a transfer ends; `complete` after EOT, its ACK and DLE DC2.
    std::function<void(bool complete)> OnTransferEnd;

private:
    enum class Phase { Idle, IdentAck, IdentSecondAck, BlockAnswer, EotAck, EndSequence };

    void ReceiveCommandByte(unsigned char byte);
    void ReceiveDataByte(unsigned char byte);
    void Answer(const std::string& bytes);
    void StartTransfer();
    void SendBlock(int k);
    void SendNextAfterAck();
    void EndTransfer(bool complete);
    void ScheduleXon();
    void ScheduleCall();
    int NumberOf(int k) const;
    std::string BlockOf(int k, int number) const;
    std::string Line(int k) const;

    DeviceConfig config_;
    DeviceHost& host_;
    Phase phase_ = Phase::Idle;
    bool dataMode_ = true;
    bool afterDle_ = false;
    std::string lastFour_;
    std::string command_;
    int current_ = 0; // block awaiting its answer (0: the identification block)
    bool repeatingPrevious_ = false;
    int transfersEnded_ = 0;
    int transfersComplete_ = 0;
    int lastFaultedTransfer_ = 0; // the transfer that last got a block of --corrupt-every
    int cutBlock_ = 0;            // this transfer's line is cut inside this block (0: not at all)
    uint64_t epoch_ = 0;          // a call scheduled before a newer command or hang-up does nothing
    std::map<int, int> sends_;
    Faults faults_; // what is left of the scripted faults
    std::mt19937 random_;
};

} // namespace mde
