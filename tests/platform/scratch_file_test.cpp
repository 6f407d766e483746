/*
 * Checks that a file is replaced as a whole or not at all. The first test drives the choice of
 * scratch names through a callback that touches no disk. The others take a ScratchFile through
 * Create, Write and Commit on real files, making single steps fail, and record directory syncs to
 * prove their order against the rename.
 */
#include "platform/ScratchFile.h"
#include "support/DirectorySyncs.h"
#include "support/DiskFull.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

namespace fs = std::filesystem;

class ScratchFileTest : public testing::Test {
protected:
    // The trailing slash lets tests append names directly.
    void SetUp() override { root_ = dir_.path().toStdString() + "/"; }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(ScratchFileTest, ATakenNameIsTriedAgainWithTheNextNumberAHundredTimesAtMost) {
    const std::string pid = std::to_string(getpid());
    // Plays back the given answers, one per attempt, and answers EEXIST once they run out. No file
    // is created, so targets such as /data/in need not exist.
    const auto tries = [](const std::string& target, std::vector<int> answers,
                          std::vector<std::string>& names) {
        std::string scratch;
        const int code = CreateScratchBeside(
            target,
            [&](const std::string& name) {
                names.push_back(name);
                const int answer = answers.empty() ? EEXIST : answers.front();
                if (!answers.empty())
                    answers.erase(answers.begin());
                return answer;
            },
            scratch);
        if (code == 0) {
            EXPECT_EQ(scratch, names.back());
        }
        return code;
    };

    std::vector<std::string> names;
    // Two names are taken and the third is free, so the callback runs three times.
    EXPECT_EQ(tries("/data/in/A.KFG", {EEXIST, EEXIST, 0}, names), 0);
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        // rfind with position 0 matches only at the start, so this tests for a prefix.
        EXPECT_EQ(name.rfind("/data/in/.A.KFG." + pid + ".", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u) << "a new name each";

    names.clear();
    EXPECT_EQ(tries("A.KFG", {0}, names), 0);
    EXPECT_EQ(names.at(0).rfind("./.A.KFG." + pid + ".", 0), 0u) << "beside a bare name";

    names.clear();
    // With no answers every name is taken; after 100 attempts the last error is returned instead
    // of trying forever.
    EXPECT_EQ(tries("/data/A.KFG", {}, names), EEXIST);
    EXPECT_EQ(names.size(), 100u);

    // Any other failure is not a matter of the name: no further try.
    names.clear();
    EXPECT_EQ(tries("/data/A.KFG", {EEXIST, EACCES}, names), EACCES);
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(ScratchFileTest, AFailureAtEachStepLeavesTheOldFileAndNoScratchFile) {
    const std::string target = root_ + "a.kfg";
    testfiles::Put(target, "old\r\n");

    // Creating, where there is no directory.
    {
        ScratchFile scratch;
        EXPECT_EQ(scratch.Create(root_ + "missing/a.kfg", std::nullopt), ENOENT);
        EXPECT_FALSE(scratch.IsOpen());
        // Without a successful Create there is nothing to commit, and the call says so with EBADF.
        EXPECT_EQ(scratch.Commit(), EBADF);
    }
    // Writing, on a full disk: what was written so far never takes the old file's place.
    {
        ScratchFile scratch;
        ASSERT_EQ(scratch.Create(target, std::nullopt), 0);
        // The old file and the scratch file lie side by side until the commit.
        EXPECT_EQ(testfiles::Names(root_).size(), 2u);
        {
            // The block ends the shortage before the next Write, so the EBADF there comes from the
            // closed scratch file and not from the disk.
            const DiskFull full(4);
            EXPECT_EQ(scratch.Write("new content"), EFBIG);
        }
        // The failed Write removes the scratch file at once, while the object still exists.
        EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"a.kfg"});
        EXPECT_EQ(scratch.Write("more"), EBADF);
        EXPECT_EQ(scratch.Commit(), EBADF);
    }
    EXPECT_EQ(testfiles::Get(target), "old\r\n");
    EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"a.kfg"});

    // Renaming, over what a file cannot replace.
    fs::create_directories(root_ + "sub/inside");
    // A rename cannot put a file over a directory. The scratch file has been written by then, so
    // this shows that a late failure cleans up too.
    EXPECT_EQ(ReplaceWholeFile(root_ + "sub", "new\r\n"), EISDIR);
    EXPECT_TRUE(fs::is_directory(root_ + "sub/inside"));
    EXPECT_EQ(testfiles::Names(root_), (std::vector<std::string>{"a.kfg", "sub"}));
}

TEST_F(ScratchFileTest, TheRenameIsOnTheDiskWhenCommitReturns) {
    const std::string target = root_ + "a.kfg";
    testfiles::Put(target, "old\r\n");
    ScratchFile scratch;
    ASSERT_EQ(scratch.Create(target, std::nullopt), 0);
    ASSERT_EQ(scratch.Write("new\r\n"), 0);
    // Cleared after Create and Write, so that only syncs made by Commit are counted.
    directorysyncs::Recorded().clear();
    ASSERT_EQ(scratch.Commit(), 0);
    // The directory was synced once the scratch name had gone and the new version was in place.
    const std::vector<directorysyncs::Sync>& syncs = directorysyncs::Recorded();
    ASSERT_EQ(syncs.size(), 1u);
    // The temporary directory may be reached through a link, so the resolved path is compared.
    EXPECT_EQ(fs::path(syncs[0].dir), fs::canonical(dir_.path().toStdString()));
    // A sync before the rename would have recorded two names, the scratch file's among them.
    EXPECT_EQ(syncs[0].names, std::vector<std::string>{"a.kfg"});
    EXPECT_EQ(testfiles::Get(target), "new\r\n");
}

} // namespace
