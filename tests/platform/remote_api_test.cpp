/*
 * Tests a remote file interface whose device is a plain directory on the local disk. Most cases
 * connect with CeRapiInit, put files in place through the file system and reach them by backslash
 * paths, or write by such paths and check the disk. They cover handles, listings, names that
 * differ in case, the lasting error after a lost connection, and paths or links that lead out of
 * the root. Path splitting and wildcard matching are tested on their own, without a connection,
 * and a fault plan makes calls fail at chosen points.
 */
#include "platform/RemoteApi.h"
#include "platform/RemoteApiPaths.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first. The unnamed stream is closed before the function returns,
// so the content can be read right away.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as empty, so tests that care about existence ask for it separately.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RemoteApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // The root lies one level below the temporary directory, so files placed beside it are
        // outside the device and yet are removed with it.
        fs::create_directories(root_);
    }
    // Names found by a listing, in its order; nothing when it failed.
    std::optional<std::vector<std::string>> List(const std::string& pattern) {
        uint32_t count = 0;
        CE_FIND_DATA* found = nullptr;
        // A failed call and a listing without matches must stay distinct: the first gives nullopt,
        // the second an empty vector.
        if (!api_.CeFindAllFiles(pattern, FAF_NAME, &count, &found))
            return std::nullopt;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i)
            names.push_back(found[i].cFileName);
        // The entries are in a buffer handed out by the interface, so the names are copied into
        // strings before it is freed.
        api_.CeRapiFreeBuffer(found);
        return names;
    }
    CeHandle OpenRead(const std::string& path) {
        return api_.CeCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL);
    }
    // CREATE_ALWAYS empties a file that exists, whereas OpenRead's OPEN_EXISTING fails when there
    // is none.
    CeHandle Create(const std::string& path) {
        return api_.CeCreateFile(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL);
    }

    // Members are initialised in the order of declaration: root_ needs temp_, and api_ needs
    // root_.
    QTemporaryDir temp_;
    fs::path root_ = fs::path(temp_.path().toStdString()) / "device";
    RemoteApi api_{root_.string()};
};

TEST(RemoteApiPaths, SplitsAndRefusesComponentsThatLeaveTheRoot) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(remote::SplitDevicePath("\\Export\\a.dat"), (Parts{"Export", "a.dat"}));
    // Both kinds of slash separate, and repeated ones leave no empty component.
    EXPECT_EQ(remote::SplitDevicePath("\\Export//x\\\\b"), (Parts{"Export", "x", "b"}));
    // The root alone is a valid path with no components, which is not the same as a refusal.
    EXPECT_EQ(remote::SplitDevicePath("\\"), Parts{});
    // Dot components are refused outright, not resolved: the path with "Export/.." would lead only
    // to the root itself. The length 11 keeps the NUL and the b after it in the string, which
    // would otherwise end at the a.
    const std::vector<std::string> refused = {"\\Export\\..\\..\\etc\\passwd", "\\.\\a", "..",
                                              "\\Export/..", std::string("\\Export\\a\0b", 11)};
    for (const std::string& bad : refused)
        EXPECT_FALSE(remote::SplitDevicePath(bad)) << bad;
}

TEST(RemoteApiPaths, MatchesWildcardsWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // The pattern *.* also matches a name without a dot, as on Windows. For "abcabd" and "*abd", a
    // first try at the start fails at the c, so the star has to take in "abc" before the rest
    // fits.
    const Case cases[] = {
        {"a.dat", "*.dat", true},
        {"A.DAT", "*.dat", true},
        {"a.dat.bak", "*.dat", false},
        {"x.dat", "?.dat", true},
        {"xy.dat", "?.dat", false},
        {"export.tmp", "EXPORT.TMP", true},
        {"readme", "*.*", true},
        {"a.b.dat", "*.dat", true},
        {"dat", "*.dat", false},
        {"abcabd", "*abd", true},
        {"", "*", true},
        {"a", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remote::MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(RemoteApiTest, InitWaitsForTheRootAndShutdownEndsTheWait) {
    // SetUp has made the root, so it is removed to play a device that is not there. The call needs
    // a thread of its own because it blocks.
    fs::remove_all(root_);
    auto init = std::async(std::launch::async, [&] { return api_.CeRapiInit(); });
    // No device: the call keeps waiting.
    EXPECT_EQ(init.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    fs::create_directories(root_);
    EXPECT_EQ(init.get(), S_OK);

    RemoteApi never{""};
    auto waiting = std::async(std::launch::async, [&] { return never.CeRapiInit(); });
    // Shutdown may come before or after the other thread has begun to wait, and the result must be
    // E_FAIL both ways. The call after it shows that the shutdown lasts.
    never.Shutdown();
    EXPECT_EQ(waiting.get(), E_FAIL);
    EXPECT_EQ(never.CeRapiInit(), E_FAIL);
}

TEST_F(RemoteApiTest, LostRootIsReportedUntilUninit) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    WriteFile(root_ / "Export" / "a.dat", "x");
    EXPECT_EQ(api_.CeRapiGetError(), S_OK);
    // Renaming takes the root away with its content intact, so the same file is there again after
    // the way back.
    const fs::path away = root_.string() + ".away";
    fs::rename(root_, away);
    EXPECT_NE(api_.CeRapiGetError(), S_OK);
    // The device comes back, but this connection stays broken until it is ended.
    fs::rename(away, root_);
    EXPECT_NE(api_.CeRapiGetError(), S_OK);
    // The file is back in its place, so these failures come from the broken connection alone.
    EXPECT_EQ(OpenRead("\\Export\\a.dat"), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(List("\\Export\\*.dat"));

    api_.CeRapiUninit();
    // A clean error state does not mean connected: opening still fails until CeRapiInit has been
    // called again.
    EXPECT_EQ(api_.CeRapiGetError(), S_OK);
    EXPECT_EQ(OpenRead("\\Export\\a.dat"), INVALID_HANDLE_VALUE) << "not connected";
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    const CeHandle handle = OpenRead("\\Export\\a.dat");
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    api_.CeCloseHandle(handle);
}

TEST_F(RemoteApiTest, ListsInNameOrderMatchingWithoutRegardToCase) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    // Written in an order other than that of the names, so a listing in the order of creation
    // could pass only by chance.
    WriteFile(root_ / "Export" / "b.DAT", "1");
    WriteFile(root_ / "Export" / "A.dat", "2");
    WriteFile(root_ / "Export" / "c.dat", "3");
    WriteFile(root_ / "Export" / "notes.txt", "4");
    WriteFile(root_ / "Export" / "EXPORT.TMP", "");

    using Names = std::vector<std::string>;
    // The folder is found although its case differs, and the names come back as they are spelled
    // on disk.
    EXPECT_EQ(List("\\export\\*.dat"), (Names{"A.dat", "b.DAT", "c.dat"}));
    EXPECT_EQ(List("\\Export\\export.tmp"), (Names{"EXPORT.TMP"}));
    // No match in an existing folder is a success with an empty list; only the missing folder
    // below makes the listing fail.
    EXPECT_EQ(List("\\Export\\start.tmp"), Names{});
    EXPECT_FALSE(List("\\Import\\*.dat")) << "a folder that is not there";
    EXPECT_FALSE(List("\\Export\\..\\*.dat"));
}

TEST_F(RemoteApiTest, ReadsWritesAndSizesFiles) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    WriteFile(root_ / "Import" / "Old.TXT", "old content");

    // Creating replaces the file that differs only in case, as on the handheld.
    CeHandle out = Create("\\Import\\old.txt");
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    uint32_t written = 0;
    EXPECT_TRUE(api_.CeWriteFile(out, "0123456789", 10, &written));
    EXPECT_EQ(written, 10u);
    EXPECT_TRUE(api_.CeCloseHandle(out));
    // The new content is under the old spelling, and no second file has appeared beside it.
    EXPECT_EQ(ReadFile(root_ / "Import" / "Old.TXT"), "0123456789");
    EXPECT_FALSE(fs::exists(root_ / "Import" / "old.txt"));

    CeHandle in = OpenRead("\\IMPORT\\OLD.txt");
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    // Starts at 99 so that the zero expected below must have been written by the call.
    uint32_t high = 99;
    EXPECT_EQ(api_.CeGetFileSize(in, &high), 10u);
    EXPECT_EQ(high, 0u);
    char buffer[100];
    uint32_t got = 0;
    // Reads go on where the last one stopped: 4 of the 10 bytes, then the remaining 6 although 100
    // were asked for, then none. The end of the file is a success with a count of zero.
    EXPECT_TRUE(api_.CeReadFile(in, buffer, 4, &got));
    EXPECT_EQ(std::string(buffer, got), "0123");
    EXPECT_TRUE(api_.CeReadFile(in, buffer, 100, &got));
    EXPECT_EQ(std::string(buffer, got), "456789");
    EXPECT_TRUE(api_.CeReadFile(in, buffer, 100, &got));
    EXPECT_EQ(got, 0u) << "end of file";
    EXPECT_TRUE(api_.CeCloseHandle(in));
    // A closed handle is no longer valid, so closing it a second time reports failure.
    EXPECT_FALSE(api_.CeCloseHandle(in));

    EXPECT_TRUE(api_.CeDeleteFile("\\import\\old.txt"));
    EXPECT_FALSE(api_.CeDeleteFile("\\import\\old.txt"));
    EXPECT_EQ(OpenRead("\\Import"), INVALID_HANDLE_VALUE) << "a folder is no file";
    // Creating a file does not create its missing folder.
    EXPECT_EQ(Create("\\Missing\\x.txt"), INVALID_HANDLE_VALUE);
}

TEST_F(RemoteApiTest, SizeAbove4GigabytesKeepsItsHighPart) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    WriteFile(root_ / "big.dat", "");
    // truncate extends the file without writing 4 GB of data. The size of 2^32 + 5 splits into a
    // high part of 1 and a low part of 5.
    ASSERT_EQ(truncate((root_ / "big.dat").c_str(), (int64_t{1} << 32) + 5), 0);
    const CeHandle in = OpenRead("\\big.dat");
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    uint32_t high = 0;
    EXPECT_EQ(api_.CeGetFileSize(in, &high), 5u);
    EXPECT_EQ(high, 1u);
    api_.CeCloseHandle(in);
}

TEST_F(RemoteApiTest, RefusesPathsThatLeaveTheRoot) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    // Placed where the first path below would lead if its dots were resolved, so the refusal
    // cannot be due to a missing file.
    WriteFile(root_.parent_path() / "outside.txt", "secret");
    WriteFile(root_ / "Export" / "a.dat", "x");
    EXPECT_EQ(OpenRead("\\..\\outside.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenRead("\\Export\\..\\..\\outside.txt"), INVALID_HANDLE_VALUE);
    // The length 15 keeps the NUL and the x. Cut at the NUL, the path would name the existing
    // a.dat, so it must be refused whole.
    EXPECT_EQ(OpenRead(std::string("\\Export\\a.dat\0x", 15)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Create("\\Export\\..\\..\\planted.txt"), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(api_.CeDeleteFile("\\..\\outside.txt"));
    // The disk is checked as well as the results: nothing was created or deleted outside the root.
    EXPECT_FALSE(fs::exists(root_.parent_path() / "planted.txt"));
    EXPECT_TRUE(fs::exists(root_.parent_path() / "outside.txt"));
}

// Symbolic links under the root would lead reads and writes out of it: none is followed.
TEST_F(RemoteApiTest, SymbolicLinksUnderTheRootAreNotFollowed) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    const fs::path outside = root_.parent_path() / "outside";
    WriteFile(outside / "victim.txt", "kept");
    WriteFile(root_ / "Export" / "a.dat", "x");
    fs::create_directories(root_ / "Import");
    // The three links cover a file that would be overwritten, a file that would be listed and a
    // folder that would be passed through.
    fs::create_symlink(outside / "victim.txt", root_ / "Import" / "victim.txt");
    fs::create_symlink(outside / "victim.txt", root_ / "Export" / "b.dat");
    fs::create_symlink(outside, root_ / "Linked");

    EXPECT_EQ(Create("\\Import\\victim.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Create("\\Linked\\planted.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenRead("\\Linked\\victim.txt"), INVALID_HANDLE_VALUE);
    // A linked file is left out of a listing that otherwise succeeds, whereas listing through a
    // linked folder fails as a whole.
    EXPECT_EQ(List("\\Export\\*.dat"), std::vector<std::string>{"a.dat"});
    EXPECT_EQ(List("\\Linked\\*.*"), std::nullopt);
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "kept");
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
}

TEST_F(RemoteApiTest, FaultPlanFailsReadsWritesListingsAndTheLink) {
    ASSERT_EQ(api_.CeRapiInit(), S_OK);
    // With 50 bytes, the third read of 10 would still find data, so its failure comes from the
    // plan and not from the end of the file.
    WriteFile(root_ / "Export" / "a.dat", std::string(50, 'a'));
    char buffer[10];
    uint32_t got = 0;

    RemoteFaultPlan failing;
    // The counts are calls that still succeed: two reads pass and the third fails, one write
    // passes and the second fails.
    failing.readsBeforeFailure = 2;
    failing.writesBeforeFailure = 1;
    // The decision is made from the requested pattern, so listing *.dat fails while export.tmp in
    // the same folder can still be listed.
    failing.listingFails = [](const std::string& path) { return path.find("*.dat") != path.npos; };
    api_.SetFaultPlan(failing);
    CeHandle in = OpenRead("\\Export\\a.dat");
    EXPECT_TRUE(api_.CeReadFile(in, buffer, 10, &got));
    EXPECT_TRUE(api_.CeReadFile(in, buffer, 10, &got));
    EXPECT_FALSE(api_.CeReadFile(in, buffer, 10, &got));
    EXPECT_EQ(api_.CeRapiGetError(), S_OK) << "a failed read leaves the link up";
    api_.CeCloseHandle(in);
    CeHandle out = Create("\\Export\\b.dat");
    EXPECT_TRUE(api_.CeWriteFile(out, "x", 1, &got));
    EXPECT_FALSE(api_.CeWriteFile(out, "y", 1, &got));
    api_.CeCloseHandle(out);
    EXPECT_FALSE(List("\\Export\\*.dat"));
    EXPECT_TRUE(List("\\Export\\export.tmp"));

    RemoteFaultPlan cable;
    cable.readsBeforeLinkLoss = 1;
    // The new plan replaces the old one, whose reads were used up: reading works again until the
    // new count is reached.
    api_.SetFaultPlan(cable);
    in = OpenRead("\\Export\\a.dat");
    EXPECT_TRUE(api_.CeReadFile(in, buffer, 10, &got)) << "the read before the cable goes";
    // Unlike a failed read, a lost link shows in the error state, and it does so right after the
    // last good read, before another is tried.
    EXPECT_NE(api_.CeRapiGetError(), S_OK);
    EXPECT_FALSE(api_.CeReadFile(in, buffer, 10, &got));
    api_.CeCloseHandle(in);
    EXPECT_TRUE(fs::exists(root_ / "Export" / "a.dat")) << "the device keeps its files";
}

} // namespace
