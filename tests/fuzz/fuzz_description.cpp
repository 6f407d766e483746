// Device descriptions of any content, through the editor's model: the record types and fields
// found survive a fresh working copy, and a record type's chosen fields survive a save and a
// reload of its field lists.
#include "FuzzInput.h"
#include "conversion/KonfigModel.h"
#include "text/TextHelpers.h"

#include <cstdlib>

namespace {

// The working copy's readers skip list headers and the lines of other kinds; an entry that
// looks like one of them cannot come back as a list item.
bool ReadsBackAsEntry(const std::string& entry) {
    for (const char* kind : {" list", "ds:", "butt:", " fq:", " fz:"}) {
        if (entry.rfind(kind, 0) == 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    fuzzinput::Reader in(data, size);
    const bool dts = in.Byte() & 1;
    const std::filesystem::path dir = fuzzinput::ScratchDir();
    const std::string description = (dir / (dts ? "fuzz.dts" : "fuzz.due")).string();
    fuzzinput::PutFile(description, in.Rest());

    KonfigModel model;
    model.StartDir = dir.string() + "/";
    model.SetDescriptionPath(description);
    model.LoadRecordTypes();
    const std::vector<std::string> recordTypes = model.ListBox3.Items;
    // Record types that share a name each collect the fields of every run after that name, so a
    // configuration can grow with the square of its description: such inputs are passed over,
    // what is tried is that the work grows with what is written.
    const DescriptionFields descriptionFields =
        DescriptionFields::Read(description, LayoutOf(description), model.IsDts() ? '.' : ':');
    size_t fieldLines = 0;
    for (const std::string& entry : recordTypes) {
        fieldLines += descriptionFields.Of(FirstWord(entry)).size();
        if (fieldLines > 100000)
            return 0;
    }

    model.WriteNewConfig(KonfigModel::NewConfigMode::NothingChosen);
    model.ReadRecordLists();
    FUZZ_CHECK(model.DescriptionPath() == description);
    std::vector<std::string> expected;
    for (const std::string& entry : recordTypes) {
        if (ReadsBackAsEntry(entry))
            expected.push_back(entry);
    }
    FUZZ_CHECK(model.ListBox3.Items == expected);
    FUZZ_CHECK(model.ListBox4.Items.empty());
    if (expected.empty())
        return 0;

    // The first record type chosen with its fields in reverse order: saved, then loaded back.
    const std::string entry = expected.front();
    model.ListBox4.Items = {entry};
    model.ListBox3.Items.erase(model.ListBox3.Items.begin());
    model.ListBox1.Clear();
    model.ListBox2.Clear();
    model.LoadFieldLists(entry);
    std::vector<std::string> fields = model.ListBox1.Items;
    FUZZ_CHECK(model.ListBox2.Items.empty());
    std::vector<std::string> chosen(fields.rbegin(), fields.rend());
    model.ListBox1.Items.clear();
    model.ListBox2.Items = chosen;
    model.SaveFieldLists(entry);
    model.ListBox1.Clear();
    model.ListBox2.Clear();
    model.LoadFieldLists(entry);
    FUZZ_CHECK(model.ListBox1.Items.empty());
    FUZZ_CHECK(model.ListBox2.Items == chosen);
    model.ReadRecordLists();
    FUZZ_CHECK(model.ListBox4.Items == std::vector<std::string>{entry});
    return 0;
}
