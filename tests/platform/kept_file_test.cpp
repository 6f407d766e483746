/*
 * Checks how a file is set aside under a dated name without ever overwriting another. KeptFileName
 * builds the candidate names, RenameWithoutReplacing moves a file only onto a free name, and
 * KeepBeside is expected to go through the candidates until one is free. The time is passed in, so
 * the expected names are fixed.
 */
#include "platform/InOutError.h"
#include "platform/KeptFile.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

namespace fs = std::filesystem;

class KeptFileTest : public testing::Test {
protected:
    // The trailing slash lets the tests append a bare file name.
    void SetUp() override { root_ = dir_.path().toStdString() + "/"; }

    QTemporaryDir dir_;
    std::string root_;
};

TEST(KeptFileName, CarriesTheTimeAndAFurtherNumber) {
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 2));
    // The time is padded to two digits per part, so 9:05:02 becomes 090502. The attempt number
    // appears from 2 on; the first attempt has no suffix.
    const struct {
        std::string path;
        QDateTime when;
        int attempt;
        std::string kept;
    } cases[] = {
        {"/d/ZEMREC.TXT", when, 1, "/d/ZEMREC.TXT.20240307-090502"},
        {"/d/ZEMREC.TXT", when, 2, "/d/ZEMREC.TXT.20240307-090502.2"},
        {"/p/quorrin.$$$", when, 1, "/p/quorrin.$$$.20240307-090502"},
        {"/p/quorrin.$$$", when, 2, "/p/quorrin.$$$.20240307-090502.2"},
        {"A", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), 10, "A.19991231-235959.10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptFileName(c.path, c.when, c.attempt), c.kept);
}

TEST_F(KeptFileTest, RenameWithoutReplacingLeavesWhatIsThere) {
    testfiles::Put(root_ + "from", "from");
    testfiles::Put(root_ + "taken", "taken");
    EXPECT_EQ(RenameWithoutReplacing(root_ + "from", root_ + "taken"), EEXIST);
    fs::create_symlink(root_ + "nowhere", root_ + "link");
    // A dangling link occupies its name, although a check that follows links would report that
    // nothing is there.
    EXPECT_EQ(RenameWithoutReplacing(root_ + "from", root_ + "link"), EEXIST) << "a dangling link";
    EXPECT_EQ(testfiles::Get(root_ + "taken"), "taken");
    EXPECT_EQ(RenameWithoutReplacing(root_ + "from", root_ + "free"), 0);
    EXPECT_EQ(testfiles::Names(root_), (std::vector<std::string>{"free", "link", "taken"}));
    EXPECT_EQ(testfiles::Get(root_ + "free"), "from");
    // Failures come back as an errno value, not as an exception; 0 means renamed.
    EXPECT_EQ(RenameWithoutReplacing(root_ + "missing", root_ + "other"), ENOENT);
}

TEST_F(KeptFileTest, KeepBesideTakesTheFirstFreeNameAndNeverReplacesOne) {
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 2));
    const std::string target = root_ + "quorrin.$$$";
    testfiles::Put(target, "received");
    // With the name of attempt 1 taken, attempt 2 must be used and the earlier file left alone.
    testfiles::Put(KeptFileName(target, when, 1), "kept earlier");
    EXPECT_EQ(KeepBeside(target, when), KeptFileName(target, when, 2));
    EXPECT_EQ(testfiles::Get(KeptFileName(target, when, 1)), "kept earlier");
    EXPECT_EQ(testfiles::Get(KeptFileName(target, when, 2)), "received");
    EXPECT_FALSE(fs::exists(target));
    try {
        // The first call has moved the file away, so this one finds nothing and must throw, naming
        // the file it was asked to keep.
        KeepBeside(target, when);
        ADD_FAILURE() << "nothing to keep";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_NE(std::string(error.what()).find(target), std::string::npos);
    }
}
} // namespace
