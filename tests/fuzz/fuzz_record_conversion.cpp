// The record conversion on any configuration and any stored file: the converted file is what
// converting the lines one by one gives (header lines, headings when the record type changes,
// data lines), and no data line is written beyond the room reserved for it.
#include "FuzzInput.h"
#include "conversion/RecordConversion.h"
#include "text/TextHelpers.h"

#include <cstdlib>
#include <memory>

namespace {

// The same conversion built from the converter's line operations, in memory.
std::string Expected(const std::vector<std::string>& lines, const RecordTypes& types,
                     const ConversionOptions& options, const std::string& separator,
                     TDescriptionKind kind, const std::string& prefix) {
    RecordConverter converter(types, options, separator, kind);
    std::string out;
    std::string first = lines.empty() ? std::string() : lines[0];
    if (options.WindowsUmlauts)
        first = OemToAnsiLine(first);
    out += converter.HeaderLine(first) + "\r\n";
    bool headed = false;
    std::string lastHeading;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.substr(0, 2) == prefix) {
            out += converter.HeaderLine(line) + "\r\n";
            continue;
        }
        const RecordTypes::Section* section = converter.Select(line);
        if (section == nullptr)
            continue;
        if (options.UseHeadings && (!headed || converter.RecordName() != lastHeading)) {
            const std::string heading = converter.HeadingLine();
            out += (options.WindowsUmlauts ? OemToAnsiLine(heading) : heading) + "\r\n";
            lastHeading = converter.RecordName();
            headed = true;
        }
        // Exactly the reserved room, so that writing beyond it is caught.
        const size_t bound = converter.DataBound(*section, line);
        std::unique_ptr<char[]> room(new char[bound + 1]);
        const char* end = converter.WriteData(*section, line, room.get());
        FUZZ_CHECK(end >= room.get() && end <= room.get() + bound);
        std::string data(static_cast<const char*>(room.get()), end);
        FUZZ_CHECK(data == converter.ConvertLine(line));
        out += (options.WindowsUmlauts ? OemToAnsiLine(data) : data) + "\r\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const uint8_t flags = in.Byte();
    const std::string configText = in.Until('\0');
    const std::string stored = in.Rest();

    const std::filesystem::path dir = fuzzinput::ScratchDir();
    const std::string config = (dir / "conv.kfg").string();
    const std::string storedPath = (dir / "ZEMREC.001").string();
    const std::string converted = (dir / "ZEMREC.TXT").string();
    fuzzinput::PutFile(config, configText);
    fuzzinput::PutFile(storedPath, stored);

    const TDescriptionKind kind = flags & 1 ? dkDts : dkDue;
    ConversionOptions options = LoadConversionFlags(config);
    options.TrimBlanks = options.TrimBlanks != ((flags & 2) != 0);
    const std::string separator = flags & 4 ? ReadSeparator(config) : std::string(";");
    const std::vector<std::string> lines = fuzzinput::TextLines(stored, false);
    const std::string prefix = lines.empty() ? std::string() : lines[0].substr(0, 2);

    ConvertRecords(storedPath, config, kind, options, separator, prefix, converted);
    const RecordTypes types = RecordTypes::Read(config, kind);
    FUZZ_CHECK(fuzzinput::GetFile(converted) ==
               Expected(lines, types, options, separator, kind, prefix));
    return 0;
}
