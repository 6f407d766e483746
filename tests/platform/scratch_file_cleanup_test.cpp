/*
 * Checks that leftover scratch files are recognised by their names and that a cleanup removes
 * nothing else. The first test feeds ScratchFileProcess a name made by CreateScratchBeside, tying
 * reader to writer, and then a table of near misses. The second fills a directory with stale files
 * and with entries that each fail one condition, runs RemoveStaleScratchFiles once, and looks at
 * what is left.
 */
#include "platform/ScratchFile.h"
#include "platform/ScratchFileCleanup.h"
#include "support/Files.h"
#include "support/Processes.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

namespace fs = std::filesystem;

TEST(ScratchFileCleanup, ReadsTheProcessFromTheScratchNamesOfTheWriterOnly) {
    QTemporaryDir dir;
    std::string scratch;
    // Returning 0 reports success, so the first name offered is the one used.
    const auto create = [](const std::string& name) {
        testfiles::Put(name, "");
        return 0;
    };
    // The name comes from the writer and not from a literal, so a change of the format on one side
    // only fails here.
    ASSERT_EQ(CreateScratchBeside(dir.path().toStdString() + "/ZEMREC.045", create, scratch), 0);
    EXPECT_EQ(ScratchFileProcess(fs::path(scratch).filename().string()), getpid());

    struct Case {
        const char* name;
        std::optional<int64_t> process;
    };
    // The fields are counted from the end, because the target name may hold dots and digits
    // itself: in ".quorrin.$$$.7.12.tmp" 12 is the running number and 7 the process. A process of
    // 0 is refused, and so are twenty digits, which do not fit into int64_t.
    const Case cases[] = {
        {".ZEMREC.045.18321.0.tmp", 18321},
        {".quorrin.$$$.7.12.tmp", 7},
        {".a.1.0.tmp", 1},
        {"ZEMREC.045.18321.0.tmp", std::nullopt},   // not hidden
        {".18321.0.tmp", std::nullopt},             // no name
        {".ZEMREC.045.18321..tmp", std::nullopt},   // no number
        {".ZEMREC.045.x18321.0.tmp", std::nullopt}, // no process
        {".ZEMREC.045.18321.0.TMP", std::nullopt},
        {".ZEMREC.045.18321.0.tmp.bak", std::nullopt},
        {".ZEMREC.045.0.0.tmp", std::nullopt},
        {".ZEMREC.045.99999999999999999999.0.tmp", std::nullopt},
        {".tmp", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScratchFileProcess(c.name), c.process) << c.name;
}

TEST(ScratchFileCleanup, RemovesOnlyRegularScratchFilesOfThisUserWhoseProcessHasEnded) {
    QTemporaryDir temp;
    const std::string dir = temp.path().toStdString();
    const std::string ended = std::to_string(testprocesses::EndedProcessId());
    // The test's own pid is certain to be running during the cleanup.
    const std::string running = std::to_string(getpid());
    const auto at = [&](const std::string& name) { return dir + "/" + name; };

    const std::string stale = ".ZEMREC.045." + ended + ".0.tmp";
    const std::string staleTemp = ".quorrin.$$$." + ended + ".3.tmp";
    // The last three carry an ended process or none, so only the form of their names protects
    // them.
    const std::vector<std::string> kept = {
        ".ZEMREC.046." + running + ".0.tmp", // its writer runs
        "ZEMREC.045",
        "ZEMREC.045." + ended + ".0.tmp",
        ".ZEMREC.045." + ended + ".0.tmp.old",
    };
    for (const std::string& name : kept)
        testfiles::Put(at(name), "kept");
    testfiles::Put(at(stale), "half");
    testfiles::Put(at(staleTemp), "half");
    // Not regular files: a directory, and a link (whose file stays either way).
    const std::string directory = ".ZEMREC.047." + ended + ".0.tmp";
    const std::string link = ".ZEMREC.048." + ended + ".0.tmp";
    ASSERT_EQ(mkdir(at(directory).c_str(), 0700), 0);
    testfiles::Put(at("linked"), "kept");
    ASSERT_EQ(symlink(at("linked").c_str(), at(link).c_str()), 0);
    // Below a subdirectory: that directory is a call of its own.
    ASSERT_EQ(mkdir(at("sub").c_str(), 0700), 0);
    testfiles::Put(at("sub/" + stale), "half");
    // Another user's: giving a file away needs root.
    const std::string othersName = ".ZEMREC.049." + ended + ".0.tmp";
    testfiles::Put(at(othersName), "theirs");
    // If chown fails, the file still belongs to this user and is an ordinary stale one, so nothing
    // is expected of it below.
    const bool others = chown(at(othersName).c_str(), geteuid() + 4242, getegid()) == 0;

    RemoveStaleScratchFiles(dir);

    EXPECT_FALSE(fs::exists(at(stale)));
    EXPECT_FALSE(fs::exists(at(staleTemp)));
    for (const std::string& name : kept)
        EXPECT_EQ(testfiles::Get(at(name)), "kept") << name;
    EXPECT_TRUE(fs::is_directory(at(directory)));
    // is_symlink looks at the link itself, while exists would follow it to the file.
    EXPECT_TRUE(fs::is_symlink(at(link)));
    EXPECT_EQ(testfiles::Get(at("linked")), "kept");
    EXPECT_TRUE(fs::exists(at("sub/" + stale)));
    if (others) {
        EXPECT_TRUE(fs::exists(at(othersName)));
    }

    // A directory that is not there, or is no directory, is passed over.
    RemoveStaleScratchFiles(at("missing"));
    // This is a regular file, and it was checked above; the call only has to return without
    // throwing.
    RemoveStaleScratchFiles(at("ZEMREC.045"));
}

} // namespace
