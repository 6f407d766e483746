// The device descriptions as the configuration editor's model reads them: record types into
// the source list, fields of one record type.
#include "conversion/KonfigModel.h"
#include "platform/InOutError.h"
#include "support/ConfigLines.h"
#include "support/Files.h"
#include "support/InventurExample.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <ostream>

void PrintTo(const ExtractedField& field, std::ostream* os) {
    *os << "{\"" << field.name << "\", \"" << field.start << "\", " << field.length << "}";
}

namespace {

using configlines::Entry;

// A ".due" field line: start in columns 6-8, the name filled with full stops to column 29, the
// terminator in 30, a placeholder of `length` characters from column 32.
std::string DueField(const std::string& start, const std::string& name, int length) {
    return "Pos  " + start + "  " + name + std::string(19 - name.size(), '.') + ": " +
           std::string(static_cast<size_t>(length), 'X');
}

class DescriptionTest : public testing::Test {
protected:
    // Writes the description under `name` (CR LF line ends) and points the model at it.
    void Use(const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = dir_.path().toStdString() + "/" + name;
        testfiles::Put(path, testfiles::Crlf(lines));
        model.SetDescriptionPath(path);
    }

    QTemporaryDir dir_;
    KonfigModel model;
};

TEST_F(DescriptionTest, ExampleGivesTwoRecordTypesWithTheirFields) {
    Use("inventur.due", inventur::kDescription);
    model.ListBox1.Items = {"left over"};
    model.ListBox4.Items = {"left over"};
    model.LoadRecordTypes();
    EXPECT_TRUE(model.ListBox1.Items.empty());
    EXPECT_TRUE(model.ListBox4.Items.empty());
    ASSERT_EQ(model.ListBox3.Items,
              (std::vector<std::string>{Entry("Kopf", 1, "AD"), Entry("Artikel", 2, "AR")}));
    EXPECT_EQ(model.ListBox3.Items[0].size(), 72u);

    EXPECT_EQ(model.ExtractFields(model.ListBox3.Items[0]),
              (std::vector<ExtractedField>{{"Datum", "  1", 6}, {"Bearbeiter", "  7", 8}}));
    // The last line of the file is a field like the others.
    EXPECT_EQ(model.ExtractFields(model.ListBox3.Items[1]),
              (std::vector<ExtractedField>{{"Nummer", "  1", 5}, {"Menge", "  6", 4}}));
}

TEST_F(DescriptionTest, FieldLinesByLayoutAndTerminator) {
    struct Case {
        const char* file;
        std::string line;
        std::vector<ExtractedField> fields;
    };
    const std::string longName = "Pos    1  " + std::string(40, 'N') + ": X";
    const Case cases[] = {
        // ".due": the start as it stands, the length from column 32 on.
        {"a.due", "Pos    7  Name...............: XXXXXX", {{"Name", "  7", 6}}},
        {"a.due", "Pos    7  Name...............: ", {{"Name", "  7", 0}}}, // 31 characters
        {"a.due", "Pos    7  Name...............: X", {{"Name", "  7", 1}}},
        {"a.due", "Pos    7  Name..............: X", {{"Name", "  7", 0}}}, // placeholder too early
        {"a.due", "Pos  abc  Name", {{"Name", "abc", 0}}},
        {"a.DUE", "Pos    7  Name: rest", {{"Name", "  7", 0}}},
        // Without terminator and "..", the name runs to the end of the line, blanks kept.
        {"a.due", "Pos    7  Long name    ", {{"Long name    ", "  7", 0}}},
        {"a.due", "Pos    7  Name    : XX", {{"Name    ", "  7", 0}}},
        {"a.due", "Pos    7  Nam.e: XX", {{"Nam.e", "  7", 0}}},
        {"a.due", longName, {{std::string(30, 'N'), "  1", 22}}},
        // A name that is empty yields no field.
        {"a.due", "Pos    7  : XX", {}},
        {"a.due", "Pos    7  ..Name:", {}},
        {"a.due", "Pos    7", {}},
        // ".dts": the number of columns 6-8 plus 1, the length from column 44 on, "." ends.
        {"a.dts", "Pos    0  Datum............................XXXXXX", {{"Datum", "1", 6}}},
        {"a.dts", "Pos   12  Menge: x", {{"Menge: x", "13", 0}}},
        {"a.dts", "Pos       Leer", {{"Leer", "1", 0}}},
        {"a.dts", "Pos   x9  Text", {{"Text", "1", 0}}},
        // Another ending: the ".dts" columns, the ":" terminator.
        {"a.txt", "Pos    4  Na.me:" + std::string(27, ' ') + "XX", {{"Na.me", "5", 2}}},
        {"a.txt", "Pos    4  Name:" + std::string(28, ' ') + "XXX", {{"Name", "5", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.line);
        Use(c.file, {"Titel", "Programm", "Satz", "\"AB\"", c.line});
        EXPECT_EQ(model.ExtractFields("Satz"), c.fields);
    }
}

TEST_F(DescriptionTest, RecordNamesAndCodes) {
    Use("codes.due", {
                         "Titel erste",
                         "\"T1\" the title's first word names it",
                         "",
                         "\"E1\" after an empty line",
                         " eingerueckt",
                         "\"E2\" after a line beginning with a blank",
                         "Lager",
                         "\"LG\"x",
                         "\"LGX\" a three-character code",
                         "\"L\"",
                         "\"",
                         "Pos    1  Feld: X",
                         "\"PO\" named by the field line before it",
                     });
    model.LoadRecordTypes();
    EXPECT_EQ(model.ListBox3.Items, (std::vector<std::string>{
                                        Entry("Titel", 1, "T1"),
                                        Entry("", 2, "E1"),
                                        Entry("", 3, "E2"),
                                        Entry("Lager", 4, "LG"),
                                        Entry("Lager", 5, "LGX"),
                                        Entry("Lager", 6, "L\""),
                                        Entry("Lager", 7, ""),
                                        Entry("Pos", 8, "PO"),
                                    }));
}

TEST_F(DescriptionTest, FieldsAreFoundByTheRecordName) {
    Use("find.due", {
                        "Titel",
                        "Programm",
                        "Kopf",
                        "\"AD\"",
                        "Artikel",
                        "\"AR\"",
                        DueField("  1", "Nummer", 5),
                        "Pos    6  : XXXX",
                        DueField(" 10", "Menge", 3),
                        "Artikel direkt nach dem Lauf",
                        DueField(" 11", "Extra", 1),
                        "Zwischen",
                        "Artikel zweiter Lauf",
                        DueField(" 13", "Preis", 2),
                    });
    // Kopf has no field line of its own before Artikel's: it takes those.
    EXPECT_EQ(model.ExtractFields(Entry("Kopf", 1, "AD")),
              (std::vector<ExtractedField>{{"Nummer", "  1", 5}, {"Menge", " 10", 3}}));
    // Every line whose first word is the name starts a search, except the line that ends a run:
    // both runs are collected, Extra is not.
    EXPECT_EQ(model.ExtractFields(Entry("Artikel", 2, "AR")),
              (std::vector<ExtractedField>{
                  {"Nummer", "  1", 5}, {"Menge", " 10", 3}, {"Preis", " 13", 2}}));
    EXPECT_TRUE(model.ExtractFields(Entry("Fehlt", 3, "XX")).empty());
}

TEST_F(DescriptionTest, WhereASearchForTheNameStartsAndEnds) {
    const std::string a = DueField("  1", "A", 1);
    const std::string b = DueField("  2", "B", 1);
    const std::string c = DueField("  3", "C", 1);
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string name;
        std::vector<std::string> fields;
    } cases[] = {
        {"the name again before its run starts no second search",
         {"Titel", "Programm", "Kopf", "Kopf nochmal", "\"AD\"", a, b},
         "Kopf",
         {"A", "B"}},
        {"the title line is searched too", {"Kopf", "Programm", a}, "Kopf", {"A"}},
        {"a name after the last run finds nothing more",
         {"Titel", "Programm", "Kopf", "\"AD\"", a, "Kopf", "\"AD\""},
         "Kopf",
         {"A"}},
        {"a record named after a field line: each run is its own search",
         {"Titel", "Programm", "Kopf", "\"AD\"", a, "\"PO\"", b, c},
         "Pos",
         {"A", "B", "C"}},
        {"runs of other names are collected when they come first",
         {"Titel", "Programm", "Kopf", "\"AD\"", "Artikel", "\"AR\"", a, "Lager", "\"LG\"", b,
          "Kopf", c},
         "Kopf",
         {"A", "C"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Use("search.due", t.lines);
        std::vector<std::string> names;
        for (const ExtractedField& field : model.ExtractFields(Entry(t.name, 1, "AD")))
            names.push_back(field.name);
        EXPECT_EQ(names, t.fields);
    }
}

// Record type i is named Satz<i % 1000> and has the field F<i>: the search for a name collects
// the runs after each of its three lines.
TEST_F(DescriptionTest, EveryRecordTypeOfALargeDescriptionGetsTheFieldsOfItsName) {
    std::vector<std::string> lines = {"Titel", "Programm"};
    for (int i = 0; i < 3000; ++i)
        lines.insert(lines.end(), {"Satz" + std::to_string(i % 1000), "\"SA\"",
                                   DueField("  1", "F" + std::to_string(i), 2)});
    Use("large.due", lines);
    model.StartDir = dir_.path().toStdString() + "/";
    model.LoadRecordTypes();
    ASSERT_EQ(model.ListBox3.Items.size(), 3000u);
    model.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
    std::vector<std::string> expected = {"source: " + model.DescriptionPath(), " list2"};
    expected.insert(expected.end(), model.ListBox3.Items.begin(), model.ListBox3.Items.end());
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("ds: " + Entry("Satz" + std::to_string(i % 1000), i + 1, "SA"));
        for (int run = 0; run < 3; ++run)
            expected.push_back(" fz: " +
                               configlines::Field("F" + std::to_string(i % 1000 + 1000 * run),
                                                  run + 1, "  1", "2"));
    }
    EXPECT_TRUE(testfiles::Get(model.WorkingCopyPath()) == testfiles::Crlf(expected));
}

TEST_F(DescriptionTest, OemNamesReachTheListsAsAnsiAndLongLinesStayWhole) {
    const std::string longTitle(1500, 'T');
    Use("oem.due", {longTitle, "Programm",
                    "Gr\x94\xE1"
                    "e",
                    "\"GR\"", "Pos    1  Gew\x84hlt: " + std::string(1200, 'X')});
    model.LoadRecordTypes();
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{Entry("Gr\xF6\xDF"
                                                                   "e",
                                                                   1, "GR")});
    EXPECT_EQ(model.ExtractFields(model.ListBox3.Items[0]),
              (std::vector<ExtractedField>{{"Gew\xE4hlt", "  1", 1219 - 31}}));
}

TEST_F(DescriptionTest, EmptyFileAndEndOfFileByte) {
    Use("empty.due", {});
    model.ListBox3.Items = {"old"};
    model.LoadRecordTypes();
    EXPECT_TRUE(model.ListBox3.Items.empty());
    EXPECT_TRUE(model.ExtractFields("Kopf").empty());

    Use("cut.due", {"Titel", "Programm", "Kopf", "\"AD\"", "Pos    1  Datum: X",
                    "\x1A"
                    "Artikel",
                    "\"AR\""});
    model.LoadRecordTypes();
    EXPECT_EQ(model.ListBox3.Items, std::vector<std::string>{Entry("Kopf", 1, "AD")});
}

TEST_F(DescriptionTest, AMissingDescriptionFailsAfterTheListsWereEmptied) {
    model.SetDescriptionPath(dir_.path().toStdString() + "/missing.due");
    model.ListBox3.Items = {"old"};
    EXPECT_THROW(model.LoadRecordTypes(), platform::InOutError);
    EXPECT_TRUE(model.ListBox3.Items.empty());
    EXPECT_THROW(model.ExtractFields("Kopf"), platform::InOutError);
}

TEST(DescriptionKind, ByTheLastThreeCharactersOfThePath) {
    KonfigModel model;
    const std::pair<const char*, bool> cases[] = {
        {"/p/a.dts", true}, {"/p/A.DTS", true}, {"/p/a.Dts", true}, {"/p/a.due", false},
        {"/p/adts", true},  {"/p/a.dt", false}, {"", false}};
    for (const auto& [path, dts] : cases) {
        model.SetDescriptionPath(path);
        EXPECT_EQ(model.IsDts(), dts) << path;
        EXPECT_EQ(model.DescriptionPath(), path);
    }
    EXPECT_EQ(LayoutOf("/p/a.DuE"), DescriptionLayout::Due);
    EXPECT_EQ(LayoutOf("/p/a.txt"), DescriptionLayout::Dts);
}

} // namespace
