// Conversion configurations of any content (a hand-edited ".kfg"): the editor's readers and the
// record conversion's readers take what stands in their columns without fault, and the options
// the editor reads come back from the options line it writes.
#include "FuzzInput.h"
#include "conversion/KonfigModel.h"
#include "conversion/RecordConversion.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path dir = fuzzinput::ScratchDir();
    const std::string config = (dir / "ini.txt").string();
    fuzzinput::PutFile(config, std::string(reinterpret_cast<const char*>(data), size));

    (void)LoadConversionFlags(config);
    (void)ReadSeparator(config);
    const std::vector<std::string> lines =
        fuzzinput::SplitLines(std::string(reinterpret_cast<const char*>(data), size));
    for (const TDescriptionKind kind : {dkDue, dkDts}) {
        const RecordTypes types = RecordTypes::Read(config, kind);
        // Every line of the file as a data line: the section it selects is one of the file's.
        for (const std::string& line : lines) {
            const RecordTypes::Section* section = types.SectionFor(line);
            FUZZ_CHECK(section == nullptr ||
                       (section >= types.Sections().data() &&
                        section < types.Sections().data() + types.Sections().size()));
        }
    }

    KonfigModel model;
    model.StartDir = dir.string() + "/";
    model.ReadRecordLists();
    model.CheckCompleteMarker();
    model.ReadOptionsLine();
    // Each load reads the whole file; a few record types show what the reader does.
    const std::vector<std::string> chosen = model.ListBox4.Items;
    for (size_t i = 0; i < chosen.size() && i < 8; ++i)
        model.LoadFieldLists(chosen[i]);

    // What the options line now says is what the controls show after writing and reading it.
    const ConversionOptions shown = model.Options;
    model.WriteOptionsLine();
    model.ReadOptionsLine();
    ConversionOptions reread = model.Options;
    // An empty other separator is written as the blank that fills its column.
    if (shown.OtherSeparator.empty() && reread.OtherSeparator == " ")
        reread.OtherSeparator.clear();
    FUZZ_CHECK(reread == shown);
    return 0;
}
