#pragma once

#include "conversion/ConvertedFileName.h"

#include <cstdint>
#include <optional>
#include <string>

struct ReceiverContext;

// Pure parts of the naming.
// The name carried in a header line, with blanks, '*', path characters and NUL removed; empty
// when nothing usable is left (also for "." and "..").
std::string QalnameFromHeader(const std::string& header, bool dtsLayout);
std::string ZemrecName(int number);     // "ZEMREC.007"
std::string CounterName(int64_t value); // at least eight digits + ".MDE"

// Names the StoredFiles of one reception by ReceiverSettings.FileNaming. Each name is relative
// to the receive path, with the device subdirectory and "/" in front when subdirectories are on.
// The number schemes never pick a name that already exists where the file goes. Every name given
// joins the reception's names (ctx.conversion.ReceptionFiles), and no name is given that the
// reception has taken already, for a stored or for a converted file.
class StoredFileNamer {
public:
    explicit StoredFileNamer(ReceiverContext& ctx) : ctx_(ctx) {}

    // Name for the StoredFile that the header line `line` starts; nothing when the ZEMREC
    // numbers are used up.
    std::optional<std::string> NameFor(const std::string& line);

    std::optional<std::string> ZemrecFileName(const std::string& line);
    std::string DataFileName(const std::string& line);
    std::string CounterFileName(const std::string& line);

    // The ZEMREC number of the last name given; the search goes on from it.
    int Number() const { return n_; }

private:
    // The device subdirectory and "/" when subdirectories are on, else empty.
    std::string SubdirPrefix(const std::string& line);
    std::string Target(const std::string& relative) const;
    // Taken by an earlier stored or converted file of this reception, a directory, or one of the
    // program's own.
    bool Taken(const std::string& target) const;
    bool IsOwnFile(const std::string& target) const;

    ReceiverContext& ctx_;
    int n_ = 1;
};
