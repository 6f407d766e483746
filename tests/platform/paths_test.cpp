#include "platform/Paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::paths;

namespace {

// Changes the working directory for one test and puts it back.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : old_(CurrentDir().value_or("/")) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory() { (void)chdir(old_.c_str()); }

private:
    std::string old_;
};

} // namespace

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
    EXPECT_EQ(Join("/a", "/b"), "/a/b");
    EXPECT_EQ(Join("/", "b"), "/b");
    EXPECT_EQ(Join("", "b"), "b");
    EXPECT_EQ(Join("a", "b/c"), "a/b/c");
}

TEST(Paths, AbsoluteNormalisesAgainstTheCurrentDirectory) {
    QTemporaryDir tmp;
    const std::string base = std::filesystem::canonical(tmp.path().toStdString()).string();
    InDirectory cd(base);
    EXPECT_FALSE(IsAbsolute("quorrin.log"));
    EXPECT_TRUE(IsAbsolute("/x"));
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
    EXPECT_EQ(Absolute("link/.."), base);
}

TEST(Paths, CurrentDirOfTheRootIsTheRoot) {
    InDirectory cd("/");
    EXPECT_EQ(CurrentDir(), "/");
}

TEST(Paths, ProgramDirIsTheExecutablesDirectory) {
    const std::string dir = ProgramDir().value_or(std::string());
    EXPECT_EQ(dir, QCoreApplication::applicationDirPath().toStdString());
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(DirectoryExists(dir));
}

TEST(Paths, ExistenceTests) {
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    const std::string file = dir + "/f";
    std::ofstream(file) << "x";
    std::filesystem::create_symlink(file, dir + "/link");
    std::filesystem::create_symlink(dir + "/gone", dir + "/dangling");
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(dir + "/link"));
    EXPECT_FALSE(FileExists(dir + "/dangling"));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(DirectoryExists(dir + "/missing"));
}

TEST(Paths, CaseHelpersTouchAsciiOnly) {
    EXPECT_EQ(AsciiLower("ActiveSync \xC4\xE4"), "activesync \xC4\xE4");
    EXPECT_EQ(AsciiUpper("Satzl\xE4nge"), "SATZL\xE4NGE");
    EXPECT_TRUE(EqualsIgnoreCase("ACTIVESYNC", "activeSync"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
}
