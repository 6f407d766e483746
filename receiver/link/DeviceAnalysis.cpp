/*
 * Recognises which kind of device sent the data in the temp file and passes recognised data on for
 * storing. AnalyseData reduces the file to a LineSets, and DeviceTypeOf chooses a type by the
 * first two characters of the first counted line; for four of the prefixes the character sets must
 * also fit a signature. The result travels in ctx.storing.DeviceType, where 0 means that no type
 * fits.
 */
#include "receiver/link/DeviceAnalysis.h"

#include "platform/EventPump.h"
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/storing/StoreFailures.h"
#include "receiver/storing/StoreReceivedData.h"

#include <cstring>

namespace {

// A set written as characters separated by blanks, "a..b" for a range in code order.
CharSet Chars(const char* written) {
    CharSet set;
    for (const char* p = written; *p != '\0';) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        const auto from = static_cast<unsigned char>(*p);
        unsigned char to = from;
        // strncmp stops at the terminating 0, so p[3] is read only once two dots have been found.
        // In "0..9 A" the range takes '0' to '9' and p moves 4 on to the blank; the next pass
        // takes 'A' alone.
        if (std::strncmp(p + 1, "..", 2) == 0 && p[3] != '\0' && p[3] != ' ') {
            to = static_cast<unsigned char>(p[3]);
            p += 4;
        } else {
            ++p;
        }
        // The counter is wider than a byte, so a range ending at 255 would end too.
        for (unsigned c = from; c <= to; ++c)
            set.set(c);
    }
    return set;
}

// The position is the type: row 0 is type 1, row 6 is type 7, so rows must not be reordered.
const TypeSignature kSignatures[] = {
    {"0A", "AD", Chars("0"), Chars("! A E d"), Chars("! 0..9 A B E F M N R S a..y")},
    {"0A", "CD", Chars("0"), Chars("! A E d"), Chars("! 0..9 A B E F K..N P R S a..y")},
    {"0A", "DD", Chars("0"), Chars("! A E d"), Chars("! 0..9 A B E F K..N P R..U a..y")},
    {"0A", "", Chars("0"), Chars("! A Z"), Chars("! # % 1..9 A..Z g h m p r s u v x y")},
    {"KA", "", Chars("E H K S T Z"), Chars("! A B Z"), Chars("! A..S U..Z g h m n p r s u v x y")},
    {"0F", "", Chars("0"), Chars("A F"), Chars("1..7 A B D F Z")},
    {"00", "", Chars("0"), Chars("0 1"), Chars("0..2 4..7 A..E L Q")},
};

bool Subset(const CharSet& part, const CharSet& whole) {
    return (part & ~whole).none();
}

// Dispatches window messages until `ms` have passed or the program is closing; at least once.
void Delay(ReceiverContext& ctx, int ms) {
    const int64_t start = ctx.pump->TickCount();
    for (;;) {
        // The rest is worked out anew in each pass, because a wait may end before its time is up.
        const int64_t passed = ctx.pump->TickCount() - start;
        ctx.pump->WaitForEvents(passed < ms ? static_cast<int>(ms - passed) : 0);
        if (ctx.state.Closing || ctx.pump->TickCount() - start >= ms)
            return;
    }
}

LineSets ReadLineSets(const std::string& path) {
    LineSets sets;
    // Received data are read to their real end: a line starting with byte 26 is data.
    platform::TextReader file(path, false, platform::TextReader::EndMark::Ignored);
    std::string line;
    while (file.ReadLine(line))
        sets.Add(line);
    file.Close();
    return sets;
}

} // namespace

void LineSets::Add(const std::string& line) {
    // In a line of one character, line[1] would be the string's terminating 0, which no signature
    // allows as a second character.
    if (line.size() < 2)
        return;
    // Where char is signed, a byte of 128 or more would be a negative index without the cast.
    FirstChars.set(static_cast<unsigned char>(line[0]));
    SecondChars.set(static_cast<unsigned char>(line[1]));
    if (Prefix.empty())
        Prefix = line.substr(0, 2);
}

const TypeSignature& SignatureOf(TDeviceType type) {
    // Holds for types 1 to 7 only; type 0 has no row.
    return kSignatures[type - 1];
}

bool SignaturePasses(const TypeSignature& signature, const LineSets& sets) {
    return Subset(sets.FirstChars, signature.FirstAllowed) &&
           Subset(signature.SecondRequired, sets.SecondChars) &&
           Subset(sets.SecondChars, signature.SecondAllowed);
}

TDeviceType MatchTypes1To4(const LineSets& sets, const std::string& deviceKindCode) {
    // Data that fit type 1 also fit types 2 and 3, whose sets are wider, so the kind code has to
    // decide. With "CD" only type 2 is tried here; if its signature fails, type 4 still gets its
    // chance.
    for (TDeviceType type = 1; type <= 3; ++type)
        if (deviceKindCode == SignatureOf(type).KindCode &&
            SignaturePasses(SignatureOf(type), sets))
            return type;
    return SignaturePasses(SignatureOf(4), sets) ? 4 : 0;
}

TDeviceType MatchType5(const LineSets& sets) {
    return SignaturePasses(SignatureOf(5), sets) ? 5 : 0;
}

TDeviceType MatchType6(const LineSets& sets) {
    return SignaturePasses(SignatureOf(6), sets) ? 6 : 0;
}

TDeviceType MatchType7(const LineSets& sets) {
    return SignaturePasses(SignatureOf(7), sets) ? 7 : 0;
}

TDeviceType DeviceTypeOf(const LineSets& sets, const std::string& deviceKindCode) {
    const std::string& p = sets.Prefix;
    if (p == "0A")
        return MatchTypes1To4(sets, deviceKindCode);
    if (p == "KA")
        return MatchType5(sets);
    if (p == "00")
        return MatchType7(sets);
    if (p == "0F")
        return MatchType6(sets);
    static const struct {
        const char* prefix;
        TDeviceType type;
    } kByPrefix[] = {{"AD", 8}, {"AE", 9}, {"AC", 10}, {"AF", 11}, {"TD", 12}, {"RE", 12}};
    // These prefixes decide alone, without a look at the character sets. An empty prefix matches
    // none of them and ends at 0.
    for (const auto& entry : kByPrefix)
        if (p == entry.prefix)
            return entry.type;
    return 0;
}

bool AnalyseData(ReceiverContext& ctx, ConversionCalls& conversion, bool storeWhileClosing) {
    ctx.view->SetState(ResStr(65289));
    // Reset before the file is read, so a failed read cannot leave the type of an earlier transfer
    // behind.
    ctx.storing.DeviceType = 0;
    LineSets sets;
    try {
        sets = ReadLineSets(ctx.settings.TempFilePath);
    } catch (const platform::InOutError& error) {
        ReportFileError(ctx, error);
        return false;
    }
    ctx.storing.DeviceType = DeviceTypeOf(sets, ctx.state.DeviceKindCode);
    if (ctx.storing.DeviceType == 0) {
        ctx.view->SetState(ResStr(65283));
        Delay(ctx, 3000);
        // Closing can be set while Delay handles messages; the log line is then not written.
        if (ctx.state.Closing)
            return false;
        ctx.log.WriteErrorLine(ResStr(65283));
        ctx.view->SetState(ResStr(65311));
        return false;
    }
    if (ctx.state.Closing && !storeWhileClosing)
        return false;
    ctx.view->SetState(ResStr(65290));
    return StoreReceivedData(ctx, conversion, sets.Prefix);
}
