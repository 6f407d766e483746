/*
 * Checks that text written through a FileReplacement stays apart from the target until Commit
 * swaps it in by a rename, and that giving up or failing leaves the old target and no scratch
 * file. Each test works in its own temporary directory, so a listing of that directory shows every
 * leftover. Tests that look at the state after destruction put the object in an inner block,
 * because the clean-up without Commit happens in the destructor.
 */
#include "conversion/FileReplacement.h"
#include "platform/InOutError.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public testing::Test {
protected:
    void SetUp() override { root_ = dir_.path().toStdString() + "/"; }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(FileReplacementTest, CommitPutsTheNewVersionInPlaceWithTheOldPermissions) {
    testfiles::Put(root_ + "a.kfg", "old\r\n");
    // 0640 differs from the usual 0644 of a new file, so the later check shows that the mode came
    // from the old one.
    chmod((root_ + "a.kfg").c_str(), 0640);
    {
        FileReplacement file(root_ + "a.kfg");
        file.WriteLine("new");
        file.Write("end");
        EXPECT_EQ(testfiles::Get(root_ + "a.kfg"), "old\r\n") << "nobody sees half a file";
        file.Commit();
    }
    EXPECT_EQ(testfiles::Get(root_ + "a.kfg"), "new\r\nend");
    struct stat st {};
    ASSERT_EQ(stat((root_ + "a.kfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"a.kfg"});
}

TEST_F(FileReplacementTest, WithoutCommitTheOldFileStays) {
    testfiles::Put(root_ + "a.kfg", "old\r\n");
    {
        FileReplacement file(root_ + "a.kfg");
        file.WriteLine("new");
    }
    EXPECT_EQ(testfiles::Get(root_ + "a.kfg"), "old\r\n");
    EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"a.kfg"});
}

TEST_F(FileReplacementTest, AFailedRenameLeavesTheTargetAndNoScratchFile) {
    // A plain file cannot be renamed over a directory, which makes Commit fail at its last step.
    fs::create_directories(root_ + "a.kfg/inside");
    FileReplacement file(root_ + "a.kfg");
    file.WriteLine("new");
    try {
        file.Commit();
        ADD_FAILURE() << "the rename over a directory succeeded";
    } catch (const platform::InOutError& error) {
        EXPECT_NE(std::string(error.what()).find(root_ + "a.kfg"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(root_ + "a.kfg/inside"));
    // The object is still alive here, so the failed Commit itself has removed the scratch file.
    EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"a.kfg"});
}

TEST_F(FileReplacementTest, ALinkAtTheTargetIsReplacedNotFollowed) {
    testfiles::Put(root_ + "outside.txt", "keep\r\n");
    fs::create_symlink(root_ + "outside.txt", root_ + "NAME.TXT");
    FileReplacement file(root_ + "NAME.TXT");
    file.WriteLine("converted");
    file.Commit();
    // is_symlink looks at the entry itself, not at what it points to.
    EXPECT_FALSE(fs::is_symlink(root_ + "NAME.TXT"));
    EXPECT_EQ(testfiles::Get(root_ + "NAME.TXT"), "converted\r\n");
    EXPECT_EQ(testfiles::Get(root_ + "outside.txt"), "keep\r\n");
}

TEST_F(FileReplacementTest, AMissingDirectoryFailsAtOnce) {
    EXPECT_THROW(FileReplacement(root_ + "missing/a.kfg"), platform::InOutError);
}

} // namespace
