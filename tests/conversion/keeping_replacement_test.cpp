#include "conversion/KeepingReplacement.h"
#include "platform/InOutError.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const QDateTime kWhen(QDate(2024, 3, 7), QTime(9, 5, 2));
const char kStamp[] = ".20240307-090502";

class KeepingReplacementTest : public testing::Test {
protected:
    void SetUp() override { root_ = dir_.path().toStdString() + "/"; }

    // Writes `content` as the new version of `target` and puts it in place; the kept names.
    std::vector<std::string> Replace(const std::string& content) {
        std::vector<std::string> kept;
        KeepingReplacement file(target_);
        testfiles::Put(file.Fresh(), content);
        file.PutInPlace([&](const std::string& path) { kept.push_back(path); }, kWhen);
        return kept;
    }

    QTemporaryDir dir_;
    std::string root_;
    std::string target_ = dir_.path().toStdString() + "/KUNDE.TXT";
};

TEST_F(KeepingReplacementTest, WhatIsThereIsKeptUnlessItHoldsTheNewContents) {
    const std::string kept = target_ + kStamp;
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> kept;
        std::vector<std::string> names; // in the directory afterwards
    };
    const Case cases[] = {
        {"nothing", [] {}, {}, {"KUNDE.TXT"}},
        {"the same contents", [&] { testfiles::Put(target_, "new\r\n"); }, {}, {"KUNDE.TXT"}},
        {"other contents",
         [&] { testfiles::Put(target_, "old\r\n"); },
         {kept},
         {"KUNDE.TXT", std::string("KUNDE.TXT") + kStamp}},
        {"other contents, the kept name taken",
         [&] {
             testfiles::Put(target_, "old\r\n");
             testfiles::Put(kept, "kept before\r\n");
         },
         {kept + ".2"},
         {"KUNDE.TXT", std::string("KUNDE.TXT") + kStamp,
          std::string("KUNDE.TXT") + kStamp + ".2"}},
        {"a link, to the same contents as well",
         [&] {
             testfiles::Put(root_ + "other", "new\r\n");
             fs::create_symlink(root_ + "other", target_);
         },
         {kept},
         {"KUNDE.TXT", std::string("KUNDE.TXT") + kStamp, "other"}},
        {"a FIFO, which no one writes",
         [&] { ASSERT_EQ(mkfifo(target_.c_str(), 0600), 0); },
         {kept},
         {"KUNDE.TXT", std::string("KUNDE.TXT") + kStamp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : testfiles::Names(root_))
            fs::remove(root_ + name);
        c.before();
        EXPECT_EQ(Replace("new\r\n"), c.kept);
        EXPECT_EQ(testfiles::Get(target_), "new\r\n");
        EXPECT_FALSE(fs::is_symlink(target_));
        EXPECT_EQ(testfiles::Names(root_), c.names);
    }
    // Kept as it was, without being opened.
    EXPECT_TRUE(fs::is_fifo(kept));
}

TEST_F(KeepingReplacementTest, KeptFilesHoldTheirContentsAndTheNewVersionItsPermissions) {
    testfiles::Put(target_, "old\r\n");
    chmod(target_.c_str(), 0640);
    testfiles::Put(target_ + kStamp, "older\r\n");
    EXPECT_EQ(Replace("new\r\n"), std::vector<std::string>{target_ + kStamp + ".2"});
    EXPECT_EQ(testfiles::Get(target_ + kStamp), "older\r\n");
    EXPECT_EQ(testfiles::Get(target_ + kStamp + ".2"), "old\r\n");
    struct stat st {};
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(KeepingReplacementTest, AFailureLeavesWhatIsThereAndNoFreshFile) {
    // A directory under the name stays; the new version does not take its place.
    fs::create_directories(target_ + "/inside");
    EXPECT_THROW(Replace("new\r\n"), platform::InOutError);
    EXPECT_TRUE(fs::is_directory(target_ + "/inside"));
    EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"KUNDE.TXT"});

    // Never put in place.
    fs::remove_all(target_);
    testfiles::Put(target_, "old\r\n");
    {
        KeepingReplacement file(target_);
        testfiles::Put(file.Fresh(), "half");
    }
    EXPECT_EQ(testfiles::Names(root_), std::vector<std::string>{"KUNDE.TXT"});
    EXPECT_EQ(testfiles::Get(target_), "old\r\n");

    EXPECT_THROW(KeepingReplacement(root_ + "missing/KUNDE.TXT"), platform::InOutError);
}

} // namespace
