#pragma once

#include "receiver/common/StoringState.h"

#include <bitset>
#include <string>
#include <vector>

class ConversionCalls;
struct ReceiverContext;

using CharSet = std::bitset<256>;

// What the analysis gathers from the lines of at least two characters (the counted lines).
struct LineSets {
    CharSet FirstChars;
    CharSet SecondChars;
    std::string Prefix; // first two characters of the first counted line; empty without one

    void Add(const std::string& line);
};

// The signature a device type's data must show.
struct TypeSignature {
    const char* Prefix;
    const char* KindCode;   // types 1 to 3 only, else empty
    CharSet FirstAllowed;   // every first character must be in it
    CharSet SecondRequired; // each of these must occur as a second character
    CharSet SecondAllowed;  // every second character must be in it
};

// The signature of device type 1 to 7.
const TypeSignature& SignatureOf(TDeviceType type);
bool SignaturePasses(const TypeSignature& signature, const LineSets& sets);

// The tests for the prefixes "0A" (types 1 to 3 by the device's kind code, else 4), "KA", "0F"
// and "00"; 0 when the data fail.
TDeviceType MatchTypes1To4(const LineSets& sets, const std::string& deviceKindCode);
TDeviceType MatchType5(const LineSets& sets);
TDeviceType MatchType6(const LineSets& sets);
TDeviceType MatchType7(const LineSets& sets);

// The device type of data with these sets; 0 when none fits.
TDeviceType DeviceTypeOf(const LineSets& sets, const std::string& deviceKindCode);

// Finds the device type of the received data in the temp file (ctx.storing.DeviceType) and,
// when one fits, stores them. When none fits, says so in the status line for 3000 ms and in the
// receive log. A file failure is shown and logged; the cycle then goes on. Nothing is stored
// once the program is closing, unless `storeWhileClosing` (data that no longer exist anywhere
// else). True when the data were stored.
bool AnalyseData(ReceiverContext& ctx, ConversionCalls& conversion, bool storeWhileClosing = false);
