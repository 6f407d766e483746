/*
 * Checks the path helpers: splitting and joining, absolute paths, existence, ASCII case, and the
 * conversion between the CP1252 names held in memory and the UTF-8 names on disk. Purely textual
 * rules are tables of inputs and results, while the other cases work on real files, mostly in a
 * temporary directory. InDirectory switches the working directory, which the whole process shares,
 * for the length of a scope. Names with umlauts are also sent through IniFile and the text readers
 * and writers, and std::filesystem looks at the result independently.
 */
#include "platform/Paths.h"

#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::paths;

namespace {

// Changes the working directory for one test and puts it back.
class InDirectory {
public:
    // The old directory is read before chdir runs. CurrentDir gives nothing for a directory CP1252
    // cannot express, and the destructor then returns to "/".
    explicit InDirectory(const std::string& dir) : old_(CurrentDir().value_or("/")) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory() { (void)chdir(old_.c_str()); }

private:
    std::string old_;
};

} // namespace

// The directory comes without its trailing separator except for the root, so "/file.x" gives "/".
// The extension includes its dot and starts at the last one, ".gz" for "arch.tar.gz", and a dot in
// the directory does not count: "a.d/name" has none. A path ending in a separator has an empty
// name.
TEST(Paths, PartsOfAPath) {
    const struct {
        std::string path, dir, name, ext;
    } cases[] = {
        {"/a/b/file.txt", "/a/b", "file.txt", ".txt"},
        {"file", "", "file", ""},
        {"/file.x", "/", "file.x", ".x"},
        {"dir/ZEMREC.001", "dir", "ZEMREC.001", ".001"},
        {"a.d/name", "a.d", "name", ""},
        {"a/arch.tar.gz", "a", "arch.tar.gz", ".gz"},
        {"a/b/", "a/b", "", ""},
        {"quorrin.$$$", "", "quorrin.$$$", ".$$$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryPart(c.path), c.dir) << c.path;
        EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(Extension(c.path), c.ext) << c.path;
    }
}

TEST(Paths, JoinPutsOneSeparator) {
    EXPECT_EQ(Join("/a", "b"), "/a/b");
    EXPECT_EQ(Join("/a/", "b"), "/a/b");
    // A leading separator in the second part does not make it absolute; it is merged with the
    // first part.
    EXPECT_EQ(Join("/a", "/b"), "/a/b");
    EXPECT_EQ(Join("/", "b"), "/b");
    // An empty first part adds no separator, otherwise the relative "b" would turn into "/b".
    EXPECT_EQ(Join("", "b"), "b");
    EXPECT_EQ(Join("a", "b/c"), "a/b/c");
}

TEST(Paths, AbsoluteNormalisesAgainstTheCurrentDirectory) {
    QTemporaryDir tmp;
    // The system reports the working directory with links resolved, so the expected base must be
    // resolved as well in case the temporary directory is reached through a link.
    const std::string base = std::filesystem::canonical(tmp.path().toStdString()).string();
    // Declared after the temporary directory and so destroyed first: the process has left the
    // directory before it is deleted.
    InDirectory cd(base);
    EXPECT_FALSE(IsAbsolute("quorrin.log"));
    EXPECT_TRUE(IsAbsolute("/x"));
    // In "./a//b/../c/" the "." and the empty part are dropped, ".." cancels "b" and the last
    // separator goes, leaving "a/c" under the base. At the root ".." has nothing to cancel, so
    // "/../.." stays "/".
    const struct {
        std::string in, out;
    } cases[] = {
        {"quorrin.log", base + "/quorrin.log"},
        {"./a//b/../c/", base + "/a/c"},
        {"/x/./y/..", "/x"},
        {"/../..", "/"},
        {"/", "/"},
        {"", ""}, // "no file" stays "no file"
    };
    for (const auto& c : cases)
        EXPECT_EQ(Absolute(c.in), c.out) << c.in;
    EXPECT_EQ(CurrentDir(), base);
    // Lexical only: a link in the path is not resolved.
    std::filesystem::create_directory_symlink("/usr", base + "/link");
    // Following the link to /usr would make this "/"; treating the path as text cancels "link" and
    // leaves the base.
    EXPECT_EQ(Absolute("link/.."), base);
}

TEST(Paths, CurrentDirOfTheRootIsTheRoot) {
    InDirectory cd("/");
    EXPECT_EQ(CurrentDir(), "/");
}

TEST(Paths, ProgramDirIsTheExecutablesDirectory) {
    const std::string dir = ProgramDir().value_or(std::string());
    EXPECT_EQ(dir, QCoreApplication::applicationDirPath().toStdString());
    // Stops the test here because back() on an empty string is undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(DirectoryExists(dir));
}

TEST(Paths, ExistenceTests) {
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    const std::string file = dir + "/f";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // checks.
    std::ofstream(file) << "x";
    std::filesystem::create_symlink(file, dir + "/link");
    std::filesystem::create_symlink(dir + "/gone", dir + "/dangling");
    EXPECT_TRUE(FileExists(file));
    // Links are followed: one to a file counts as a file, and one whose target is missing counts
    // as nothing.
    EXPECT_TRUE(FileExists(dir + "/link"));
    EXPECT_FALSE(FileExists(dir + "/dangling"));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(DirectoryExists(dir + "/missing"));
}

TEST(Paths, CaseHelpersTouchAsciiOnly) {
    // The two bytes are "Ä" and "ä" in CP1252. They stay different, as only A to Z are mapped.
    EXPECT_EQ(AsciiLower("ActiveSync \xC4\xE4"), "activesync \xC4\xE4");
    EXPECT_EQ(AsciiUpper("Satzl\xE4nge"), "SATZL\xE4NGE");
    EXPECT_TRUE(EqualsIgnoreCase("ACTIVESYNC", "activeSync"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
}

// CP1252 inside, UTF-8 on disk; "Au\xDF" is what a settings file holds for "Auß".
TEST(Paths, AnsiAndTheFileSystemsNames) {
    // The literals are split after some bytes because a hex escape takes in all hex digits that
    // follow: "\xDFe" would be read as one escape.
    const struct {
        std::string ansi, onDisk;
    } held[] = {
        {"/srv/Au\xDF"
         "endienst",
         "/srv/Au\u00dfendienst"},
        {"Donn\xE9"
         "es/Gr\xF6\xDF"
         "e.kfg",
         "Donn\u00e9es/Gr\u00f6\u00dfe.kfg"},
        {"5\x80.dat", "5\u20ac.dat"},
        {"\x81\x9D", "\u0081\u009d"}, // bytes CP1252 leaves unused keep their own value
        {"ZEMREC.001", "ZEMREC.001"},
        {"", ""},
    };
    for (const auto& c : held) {
        EXPECT_EQ(FromAnsi(c.ansi), c.onDisk) << c.ansi;
        EXPECT_EQ(ToAnsi(c.onDisk), c.ansi) << c.onDisk;
    }
    // Bytes 1 to 255 must survive the way there and back, so no two of them may share a character.
    // Zero is left out, as it cannot occur in a file name.
    std::string every;
    for (int b = 1; b < 256; ++b)
        every.push_back(static_cast<char>(b));
    EXPECT_EQ(ToAnsi(FromAnsi(every)), every);
    // Names CP1252 cannot hold: a character outside it, the decomposed form of "ö", bytes that
    // are no UTF-8 (the raw CP1252 byte among them), an overlong "/".
    for (const std::string name : {"\u03a9.due", "Gro\u0308\u00dfe.kfg",
                                   "Gr\xF6\xDF"
                                   "e.kfg",
                                   "a\xC0\xAF"
                                   "b"})
        EXPECT_EQ(ToAnsi(name), std::nullopt) << name;
}

TEST(Paths, FileOperationsNameTheFileByItsUtf8Name) {
    QTemporaryDir tmp;
    const std::string base = tmp.path().toStdString();
    const std::string dir = base + "/Au\xDF"
                                   "endienst";
    const std::string onDisk = base + "/Au\u00dfendienst";
    // Created through std::filesystem with the UTF-8 name, so the check below fails unless the
    // helper converts its CP1252 argument.
    std::filesystem::create_directory(onDisk);
    EXPECT_TRUE(DirectoryExists(dir));

    platform::IniFile ini(dir + "/Gr\xF6\xDF"
                                "e.ini");
    ASSERT_TRUE(ini.WriteString("Quorrin", "Receivepath", dir));
    EXPECT_EQ(ini.ReadString("Quorrin", "Receivepath", ""), dir);
    EXPECT_TRUE(FileExists(dir + "/Gr\xF6\xDF"
                                 "e.ini"));
    std::ifstream written(onDisk + "/Gr\u00f6\u00dfe.ini", std::ios::binary);
    std::string line;
    // The second call overwrites the section line with the key's line. getline removes only the
    // "\n", so the CRLF ending leaves the "\r" expected below.
    std::getline(written, line);
    std::getline(written, line);
    // The value stays CP1252 in the file.
    EXPECT_EQ(line, "Receivepath=" + dir + "\r");

    {
        platform::TextWriter writer(dir + "/Donn\xE9"
                                          "es.txt",
                                    platform::TextWriter::Mode::Create);
        writer.WriteLine("eins");
        writer.Close();
        platform::ReplacingTextWriter replacing(dir + "/Donn\xE9"
                                                      "es.neu");
        replacing.WriteLine("zwei");
        // Committed before the file is read back under its final name.
        replacing.Commit();
    }
    for (const auto& [ansi, text] : {std::pair<std::string, std::string>{"es.txt", "eins"},
                                     std::pair<std::string, std::string>{"es.neu", "zwei"}}) {
        platform::TextReader reader(dir + "/Donn\xE9" + ansi);
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_EQ(line, text);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(onDisk))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order. Comparing the complete list also shows that the
    // replacing writer left no extra file behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Donn\u00e9es.neu", "Donn\u00e9es.txt",
                                               "Gr\u00f6\u00dfe.ini"}));

    // A name written byte for byte by the CP1252 text is another file.
    std::ofstream(base + "/raw\xE9") << "x";
    // The name is converted before the lookup, so the file searched for has "é" in UTF-8, not the
    // single byte just written.
    EXPECT_FALSE(FileExists(base + "/raw\xE9"));
}

TEST(Paths, CurrentDirectoryCp1252CannotHoldIsNothing) {
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString() + "/\u03a9";
    std::filesystem::create_directory(dir);
    // chdir receives the UTF-8 bytes as they are, so it can enter a directory that has no CP1252
    // name.
    InDirectory cd(dir);
    EXPECT_EQ(CurrentDir(), std::nullopt);
    // A relative path cannot be made absolute there; an absolute one needs no current directory.
    EXPECT_EQ(Absolute("quorrin.log"), "");
    EXPECT_EQ(Absolute("/a/./b"), "/a/b");
}
