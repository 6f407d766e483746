/*
 * Runs real processes, signals, directories and locks to check how programs are started, watched
 * and ended, where the runtime directory lies, and that one lock has one holder. The fixture
 * points two environment variables at temporary directories, and its teardown ends the registered
 * scripts and restores the variables. Scripts answer through files in the work directory, which
 * the tests poll for. Whether a lock excludes other processes is judged by running a helper
 * program. Two tests also unset a variable and so reach /tmp/quorrin-<uid>, outside the temporary
 * directories.
 */
#include "platform/Process.h"

#include "platform/PeerWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Each case has a runtime and a lock directory of its own, so cases can run side by side.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(work_.isValid());
        for (const char* name : {"XDG_RUNTIME_DIR", "QUORRIN_LOCK_DIR"}) {
            const char* old = std::getenv(name);
            // The value is copied because the setenv calls below may invalidate the pointer. An
            // unset variable is kept as nullopt, apart from one set to "", so that TearDown can
            // unset it again.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        // Only the path is set; the directory does not exist yet. SingleInstanceLock creates it,
        // or a test does so first when it plants something inside.
        setenv("QUORRIN_LOCK_DIR", LockDir().c_str(), 1);
    }
    void TearDown() override {
        // Runs after a failed assertion too, so a "sleep 60" does not outlive its test. A pid the
        // test has already ended is passed here a second time.
        for (int64_t pid : started_)
            EndProcess(pid, 0);
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // With the default empty name this is the work directory itself.
    std::string Work(const char* name = "") const {
        return QDir(work_.path()).filePath(name).toStdString();
    }
    std::string Runtime() const { return runtime_.path().toStdString(); }
    std::string LockDir() const { return Runtime() + "/locks"; }
    // Existence is all that is checked, so scripts that write content do it under another name and
    // then use mv; the awaited file is complete once it appears.
    bool WaitForFile(const std::string& path) {
        return QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(path)); },
                               20000);
    }
    // A file that cannot be opened reads as an empty string, so compare with non-empty text to
    // prove that it was written.
    QString Read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Starts a shell script (the test's own program; StartProcess itself never uses a shell).
    std::optional<int64_t> StartScript(const std::string& script) {
        auto pid = StartProcess("/bin/sh", {"-c", script}, Work());
        if (pid)
            started_.push_back(*pid);
        return pid;
    }

    // Members are destroyed after TearDown, so the scripts are ended before their directories are
    // removed.
    QTemporaryDir runtime_, work_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    // Filled by StartScript only; what a test starts through StartProcess directly must end by
    // itself.
    std::vector<int64_t> started_;
};

// Moves to a directory for one test and back.
class InDirectory {
public:
    // The old directory is stored before chdir changes it. EXPECT is used because the ASSERT
    // macros return from the function, which a constructor does not allow.
    explicit InDirectory(const std::string& dir) : old_(QDir::currentPath().toStdString()) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory() { (void)chdir(old_.c_str()); }

private:
    std::string old_;
};

TEST_F(ProcessTest, ArgumentsArriveVerbatimInTheWorkingDirectoryWithOurEnvironment) {
    setenv("QUORRIN_PROBE", "geerbt", 1);
    // Each of these would change if a shell parsed it again: "a b" would split, "" would vanish,
    // and the substitution would leave a file named injected.
    const std::vector<std::string> tricky = {"a b", "$(touch injected)",    "; rm -rf x", "'\"`",
                                             "",    "C:\\temp\\quorrin.$$$"};
    for (const bool inCurrentDir : {false, true}) {
        SCOPED_TRACE(inCurrentDir ? "current directory" : "given directory");
        // Otherwise the second pass would find the first pass's result and not wait for its own.
        QFile::remove(QString::fromStdString(Work("out")));
        // The trailing "sh" becomes $0, so "$@" holds exactly the tricky arguments. printf repeats
        // its format for each one, giving 2 + 6 = 8 lines.
        std::vector<std::string> args = {
            "-c",
            "printf '%s\\n' \"$(pwd -P)\" \"$QUORRIN_PROBE\" \"$@\" > out.tmp && mv out.tmp out",
            "sh"};
        args.insert(args.end(), tricky.begin(), tricky.end());
        std::optional<int64_t> pid;
        if (inCurrentDir) {
            // The directory is switched back right after the start; the running child keeps the
            // one it was started in.
            InDirectory here(Work());
            pid = StartProcess("/bin/sh", args);
        } else {
            pid = StartProcess("/bin/sh", args, Work());
        }
        ASSERT_TRUE(pid.has_value());
        EXPECT_GT(*pid, 0);
        ASSERT_TRUE(WaitForFile(Work("out")));
        // pwd -P resolves symbolic links, so the expected path has to be resolved as well.
        QString expected = QDir(work_.path()).canonicalPath() + "\ngeerbt\n";
        for (const std::string& arg : tricky)
            expected += QString::fromStdString(arg) + "\n";
        EXPECT_EQ(Read(Work("out")), expected);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Work("injected"))));
    }
    unsetenv("QUORRIN_PROBE");
}

TEST_F(ProcessTest, StartThatCannotHappenGivesNothing) {
    EXPECT_EQ(StartProcess(Work("fehlt"), {}), std::nullopt);
    // The program exists here, so the directory alone must make the start fail; running it
    // somewhere else would be wrong.
    EXPECT_EQ(StartProcess("/bin/true", {}, Work("kein/verzeichnis")), std::nullopt);
}

TEST_F(ProcessTest, RunningMeansAliveNotEndedNorAZombie) {
    // exec replaces the shell, so the pid is that of sleep itself and no child is left behind when
    // it is ended.
    const auto pid = StartScript("exec sleep 60");
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(ProcessRunning(*pid));
    // The start time tells a process from a later one with the same number.
    const auto started = ProcessStartTime(*pid);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(ProcessStartTime(*pid), started);
    // The script started later than this process, but a coarse clock may give both the same value.
    EXPECT_GE(*started, *ProcessStartTime(getpid()));

    const pid_t child = fork();
    // _exit skips exit handlers and buffered output, which the child shares with the test program
    // after the fork.
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Not reaped yet: a zombie.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessRunning(child); }, 20000));
    int status = 0;
    // Getting the child's pid here proves that ProcessRunning did not reap it while it was polled.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(ProcessRunning(child));
    EXPECT_FALSE(ProcessStartTime(child));

    // Process groups are never taken for a process.
    EXPECT_FALSE(ProcessRunning(0));
    EXPECT_FALSE(ProcessRunning(-1));
}

TEST_F(ProcessTest, EndProcessAsksFirstAndGivesTimeToEnd) {
    // The trap is set before "ready" appears, so TERM cannot arrive too early. The loop sleeps
    // briefly because a shell runs a trap only after its current command has ended.
    const auto pid = StartScript("trap 'echo bye > bye.tmp && mv bye.tmp bye; exit 0' TERM; "
                                 "touch ready; while :; do sleep 0.05; done");
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(WaitForFile(Work("ready")));
    EndProcess(*pid, 20000);
    EXPECT_FALSE(ProcessRunning(*pid));
    // No wait is needed: the trap moves the file into place before the shell exits, and the shell
    // has ended by now.
    EXPECT_EQ(Read(Work("bye")), QStringLiteral("bye\n"));
}

TEST_F(ProcessTest, EndProcessEndsAProgramThatIgnoresTheRequest) {
    // A signal ignored by the shell stays ignored across exec, so sleep ignores TERM too and would
    // run for its 60 seconds.
    const auto pid = StartScript("trap '' TERM; touch ready; exec sleep 60");
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(WaitForFile(Work("ready")));
    EndProcess(*pid, 50);
    EXPECT_FALSE(ProcessRunning(*pid));
}

TEST_F(ProcessTest, RuntimeDirIsPrivateAndCreatedOnDemand) {
    // Made beforehand with wider rights, to show that an existing directory is tightened to 0700
    // and not just accepted.
    const std::string expected = Runtime() + "/quorrin";
    ASSERT_EQ(mkdir(expected.c_str(), 0755), 0);
    EXPECT_EQ(RuntimeDir(), expected);
    struct stat st {};
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Neither a nor b exists, so the parents have to be created as well.
    const std::string nested = Runtime() + "/a/b";
    setenv("XDG_RUNTIME_DIR", nested.c_str(), 1);
    EXPECT_EQ(RuntimeDir(), nested + "/quorrin");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(nested + "/quorrin")).isDir());

    unsetenv("XDG_RUNTIME_DIR");
    const std::string shared = "/tmp/quorrin-" + std::to_string(geteuid());
    EXPECT_EQ(RuntimeDir(), shared);
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Every process of the user must meet in one place: one that cannot be used is reported with
// its reason, and no other is taken instead (a private one would hide the peers from each other).
TEST_F(ProcessTest, UnusableRuntimeDirIsReportedAndNoOtherTaken) {
    // plant puts something unusable at the given path. It is called twice per case, for the
    // runtime directory and for the lock directory.
    struct Case {
        const char* name;
        std::function<bool(const std::string& place)> plant; // false: skip the case
        const char* reason;
    };
    // A usable directory, so that the link itself is the only ground for refusal.
    const std::string elsewhere = Runtime() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // Each reason is searched for within the message. The last one holds its umlaut as the single
    // byte F6, so a UTF-8 message, with C3 B6, would not match.
    const Case cases[] = {
        {"a link",
         [&](const std::string& place) { return symlink(elsewhere.c_str(), place.c_str()) == 0; },
         "ist ein symbolischer Link"},
        {"a file", [&](const std::string& place) { return std::ofstream(place).good(); },
         "ist kein Verzeichnis"},
        {"another user's",
         [&](const std::string& place) {
             // The group -1 leaves the group unchanged. Without root chown fails and the case is
             // skipped.
             return mkdir(place.c_str(), 0700) == 0 &&
                    chown(place.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)) == 0;
         },
         "geh\xF6rt einem anderen Benutzer"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parent for each case, since the planted entry stays behind.
        const std::string runtime = Runtime() + "/" + std::to_string(++n);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string place = runtime + "/quorrin";
        // Giving a directory away needs root.
        if (!c.plant(place))
            continue;
        // The path is still told when the place is unusable; only RuntimeDir answers with an empty
        // string.
        EXPECT_EQ(RuntimeDirPath(), place);
        EXPECT_NE(RuntimeDirProblem().find(c.reason), std::string::npos) << RuntimeDirProblem();
        EXPECT_EQ(RuntimeDir(), "");
        // QUORRIN_LOCK_DIR names a usable place here, yet the lock fails and reports the runtime
        // directory: that one is a precondition for the lock.
        SingleInstanceLock lock("rec");
        EXPECT_TRUE(lock.Failed());
        EXPECT_FALSE(lock.HeldElsewhere());
        EXPECT_EQ(lock.Path(), place);
        EXPECT_EQ(lock.Problem(), RuntimeDirProblem());
        EXPECT_FALSE(PeerWindow("TRecForm", "Quorrin32", nullptr).Published());

        // The same for the lock's directory, with a runtime directory that can be used.
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        const std::string lockPlace = runtime + "/locks";
        setenv("QUORRIN_LOCK_DIR", lockPlace.c_str(), 1);
        ASSERT_TRUE(c.plant(lockPlace));
        SingleInstanceLock unlocked("rec");
        EXPECT_TRUE(unlocked.Failed());
        EXPECT_FALSE(unlocked.HeldElsewhere());
        EXPECT_EQ(unlocked.Path(), lockPlace);
        EXPECT_NE(unlocked.Problem().find(c.reason), std::string::npos) << unlocked.Problem();
        // The next case needs a usable lock directory again for its first half.
        setenv("QUORRIN_LOCK_DIR", LockDir().c_str(), 1);
    }
    // Nothing was created through the planted links.
    EXPECT_TRUE(QDir(QString::fromStdString(elsewhere)).isEmpty());

    // A parent that cannot be made.
    const std::string file = Runtime() + "/plain";
    std::ofstream(file) << "x";
    setenv("XDG_RUNTIME_DIR", (file + "/sub").c_str(), 1);
    // "plain" is a regular file, so creating "sub" below it fails. The message names that level,
    // not the quorrin directory further down.
    EXPECT_NE(RuntimeDirProblem().find("mkdir " + file + "/sub"), std::string::npos)
        << RuntimeDirProblem();
    EXPECT_EQ(RuntimeDir(), "");
}

// A lock file that cannot be opened is a failure to report, never another instance.
TEST_F(ProcessTest, LockFileThatCannotBeOpenedIsAFailureNotAnotherInstance) {
    ASSERT_EQ(mkdir(LockDir().c_str(), 0700), 0);
    const std::string lockPath = LockDir() + "/rec.lock";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a directory");
        // Clears the directory of the first pass; on the first pass there is nothing to remove.
        std::filesystem::remove_all(lockPath);
        if (link)
            ASSERT_EQ(symlink((Runtime() + "/elsewhere.lock").c_str(), lockPath.c_str()), 0);
        else
            ASSERT_EQ(mkdir(lockPath.c_str(), 0700), 0);
        SingleInstanceLock lock("rec");
        EXPECT_TRUE(lock.Failed());
        EXPECT_FALSE(lock.HeldElsewhere());
        EXPECT_EQ(lock.Path(), lockPath);
        EXPECT_NE(lock.Problem().find("open " + lockPath + ": "), std::string::npos)
            << lock.Problem();
    }
    // The link pointed at a name that does not exist, so an open that followed it and created the
    // file would show here.
    EXPECT_FALSE(std::filesystem::exists(Runtime() + "/elsewhere.lock"));
}

const char* const kHelper = QUORRIN_BIN_DIR "/quorrin-testhelper";

// Whether another process gets the lock: the helper's exit code says. (A program of its own, not
// a forked copy of this one: a child forked from a process with threads may hang in its first
// allocation.)
bool AcquiredInAnotherProcess(const std::string& name) {
    QProcess helper;
    helper.start(kHelper, {"lock", QString::fromStdString(name)});
    // A helper that does not start, crashes or hangs also counts as not getting the lock.
    return helper.waitForFinished(20000) && helper.exitStatus() == QProcess::NormalExit &&
           helper.exitCode() == 0;
}

TEST_F(ProcessTest, OneHolderOfALockAtATime) {
    {
        SingleInstanceLock rec("rec");
        ASSERT_TRUE(rec.Acquired());
        EXPECT_FALSE(SingleInstanceLock("rec").Failed());
        // Each temporary is destroyed at the end of its statement. Its failed attempt must not
        // release the lock of rec, which the helper checks below.
        EXPECT_TRUE(SingleInstanceLock("rec").HeldElsewhere());
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(LockDir() + "/rec.lock")));
        EXPECT_FALSE(AcquiredInAnotherProcess("rec"));
        EXPECT_FALSE(SingleInstanceLock("rec").Acquired());
        // Shows that the helper runs and can get a free lock, so its refusal above means
        // something.
        EXPECT_TRUE(AcquiredInAnotherProcess("other"));
    }
    EXPECT_TRUE(AcquiredInAnotherProcess("rec"));
    EXPECT_TRUE(SingleInstanceLock("rec").Acquired());
}

// A login session and a service of one user differ in their runtime directories; the lock is the
// user's all the same. Tests name a lock directory of their own, else it is /tmp/quorrin-<uid>.
TEST_F(ProcessTest, OneLockPerUserWhateverTheRuntimeDirectory) {
    const std::string other = Runtime() + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    for (const bool lockDirGiven : {true, false}) {
        SCOPED_TRACE(lockDirGiven ? "lock directory given" : "the user's own");
        if (!lockDirGiven)
            unsetenv("QUORRIN_LOCK_DIR");
        const std::string lockPath =
            (lockDirGiven ? LockDir() : "/tmp/quorrin-" + std::to_string(geteuid())) + "/rec.lock";
        setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        SingleInstanceLock first("rec");
        EXPECT_FALSE(first.Failed()) << first.Problem();
        EXPECT_EQ(first.Path(), lockPath);
        // In the user's own directory a running program may already hold the lock, so there only
        // the path and the refusal of later attempts can be checked.
        if (lockDirGiven) {
            EXPECT_TRUE(first.Acquired());
            EXPECT_FALSE(AcquiredInAnotherProcess("rec"));
        }
        setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
        SingleInstanceLock second("rec");
        // The environment counts at construction: second is made with another runtime directory,
        // third with none set.
        unsetenv("XDG_RUNTIME_DIR");
        SingleInstanceLock third("rec");
        for (const SingleInstanceLock* later : {&second, &third}) {
            EXPECT_TRUE(later->HeldElsewhere()) << later->Problem();
            EXPECT_EQ(later->Path(), lockPath);
        }
        if (lockDirGiven) {
            EXPECT_FALSE(AcquiredInAnotherProcess("rec"));
        }
    }
}

TEST_F(ProcessTest, LockEndsWithItsProcess) {
    QProcess holder;
    holder.start(kHelper, {"lock", "rec", "hold"});
    // The helper's output shows that it has the lock; trying earlier could win the race against
    // it.
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << "build the target quorrin-testhelper";
    EXPECT_EQ(holder.readLine().trimmed(), "held");
    EXPECT_FALSE(SingleInstanceLock("rec").Acquired());
    EXPECT_TRUE(SingleInstanceLock("rec").HeldElsewhere());
    // A killed process runs no destructors, so the release must come from the system closing its
    // files.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(20000));
    EXPECT_TRUE(SingleInstanceLock("rec").Acquired());
}

// The lock is taken before the start, so its descriptor exists when the child is made. An
// inherited copy could keep the lock while sleep runs, even after the reset.
TEST_F(ProcessTest, StartedProgramDoesNotKeepTheLock) {
    auto rec = std::make_unique<SingleInstanceLock>("rec");
    ASSERT_TRUE(rec->Acquired());
    const auto pid = StartScript("exec sleep 60");
    ASSERT_TRUE(pid.has_value());
    rec.reset();
    EXPECT_TRUE(SingleInstanceLock("rec").Acquired());
}

} // namespace
