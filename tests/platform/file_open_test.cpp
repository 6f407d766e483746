#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = 0; // 0: opened
    std::string message;
};

Outcome Open(const std::string& path, int flags, FileAccess access) {
    try {
        const int fd = OpenFileByName(path, flags, access);
        ::close(fd);
        return {};
    } catch (const InOutError& error) {
        return {error.code(), error.what()};
    }
}

class FileOpenTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // An open that waits on a FIFO fails the test instead of hanging it.
        alarm(60);
    }
    void TearDown() override { alarm(0); }
    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    QTemporaryDir dir_;
};

// A FIFO would hold an open until a peer came, a device might never end: neither is opened for
// reading or writing, also behind a link, and the refusal names the file and why.
TEST_F(FileOpenTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_symlink(Path("fifo"), Path("link-to-fifo"));
    ASSERT_EQ(mkfifo(Path("fifo-with-reader").c_str(), 0600), 0);
    const int reader = ::open(Path("fifo-with-reader").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_directory(Path("dir"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string notRegular = " (ist keine regul\xE4re Datei)";
    const struct {
        std::string path;
        int code;
        std::string reason;
    } targets[] = {
        {Path("fifo"), EINVAL, notRegular},
        {Path("link-to-fifo"), EINVAL, notRegular},
        {Path("fifo-with-reader"), EINVAL, notRegular},
        {"/dev/zero", EINVAL, notRegular},
        {Path("socket"), EINVAL, notRegular},
        {Path("dir"), EISDIR, " (ist ein Verzeichnis)"},
    };
    const struct {
        const char* name;
        int flags;
    } opens[] = {
        {"read", O_RDONLY},
        {"create", O_WRONLY | O_CREAT},
        {"append", O_WRONLY | O_CREAT | O_APPEND},
        {"truncate", O_WRONLY | O_CREAT | O_TRUNC},
    };
    for (const auto& target : targets) {
        for (const auto& open : opens) {
            SCOPED_TRACE(target.path + " " + open.name);
            const Outcome outcome = Open(target.path, open.flags, FileAccess::Shared);
            EXPECT_EQ(outcome.code, target.code);
            EXPECT_EQ(outcome.message, "E/A-Fehler " + std::to_string(target.code) + ": " +
                                           target.path + target.reason);
        }
    }
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    ::close(reader);
    ::close(sock);

    // The text files refuse them as well.
    for (const std::string& path : {Path("fifo"), Path("link-to-fifo"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(TextReader{path}, InOutError);
        EXPECT_THROW(TextWriter(path, TextWriter::Mode::Create), InOutError);
        EXPECT_THROW(TextWriter(path, TextWriter::Mode::Append), InOutError);
    }
}

// A regular file, also behind a link, opens blocking and close-on-exec; truncation comes only
// after the checks, so a refused file keeps its contents.
TEST_F(FileOpenTest, RegularFileOpensAsAskedAndBlocking) {
    testfiles::Put(Path("data.txt"), "old");
    fs::create_symlink(Path("data.txt"), Path("link"));
    const int fd = OpenFileByName(Path("link"), O_WRONLY | O_TRUNC);
    const int status = ::fcntl(fd, F_GETFL);
    EXPECT_EQ(status & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(testfiles::Get(Path("data.txt")), "new");

    testfiles::Put(Path("open.txt"), "keep");
    ASSERT_EQ(::chmod(Path("open.txt").c_str(), 0666), 0);
    EXPECT_EQ(Open(Path("open.txt"), O_WRONLY | O_TRUNC, FileAccess::Own).code, EACCES);
    EXPECT_EQ(testfiles::Get(Path("open.txt")), "keep");

    EXPECT_EQ(Open(Path("missing"), O_RDONLY, FileAccess::Shared).message,
              "E/A-Fehler 2: " + Path("missing") + " (Datei oder Verzeichnis nicht gefunden)");
}

// A file kept by a fixed name in a directory others may write: a link planted at its name is
// never followed, a file another user made or may change is never written, a new one is the
// user's alone.
TEST_F(FileOpenTest, OwnFileIsNeverALinkNorAnotherUsersNorWritableByAll) {
    testfiles::Put(Path("victim.txt"), "the victim's\n");
    fs::create_symlink(Path("victim.txt"), Path("link"));
    fs::create_symlink(Path("chosen-by-attacker"), Path("dangling"));
    testfiles::Put(Path("everyones"), "shared\n");
    ASSERT_EQ(::chmod(Path("everyones").c_str(), 0666), 0);
    testfiles::Put(Path("theirs"), "theirs\n");
    const bool canGiveAway = ::chown(Path("theirs").c_str(), ::geteuid() + 4242, -1) == 0;

    struct Case {
        std::string name;
        int code;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"link", ELOOP, " (ist ein symbolischer Link)"},
        {"dangling", ELOOP, " (ist ein symbolischer Link)"},
        {"everyones", EACCES, " (ist f\xFCr alle Benutzer beschreibbar)"},
    };
    // Giving a file away needs root.
    if (canGiveAway)
        cases.push_back({"theirs", EACCES, " (geh\xF6rt einem anderen Benutzer)"});
    for (const Case& c : cases) {
        for (const int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND,
                                static_cast<int>(O_RDONLY)}) {
            SCOPED_TRACE(c.name + " " + std::to_string(flags));
            const Outcome outcome = Open(Path(c.name), flags, FileAccess::Own);
            EXPECT_EQ(outcome.code, c.code);
            EXPECT_EQ(outcome.message,
                      "E/A-Fehler " + std::to_string(c.code) + ": " + Path(c.name) + c.reason);
        }
        EXPECT_THROW(TextWriter(Path(c.name), TextWriter::Mode::Append, FileAccess::Own),
                     InOutError);
    }
    EXPECT_EQ(testfiles::Get(Path("victim.txt")), "the victim's\n");
    EXPECT_FALSE(fs::exists(Path("chosen-by-attacker")));
    EXPECT_EQ(testfiles::Get(Path("everyones")), "shared\n");
    EXPECT_EQ(testfiles::Get(Path("theirs")), "theirs\n");

    // Whatever the umask, a new one is the user's alone; an existing one keeps its mode.
    const mode_t saved = ::umask(0);
    {
        TextWriter log(Path("new.log"), TextWriter::Mode::Append, FileAccess::Own);
        log.WriteLine("R");
    }
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(Path("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::chmod(Path("new.log").c_str(), 0644), 0);
    {
        TextWriter log(Path("new.log"), TextWriter::Mode::Append, FileAccess::Own);
        log.WriteLine("F");
    }
    EXPECT_EQ(testfiles::Get(Path("new.log")), "R\r\nF\r\n");
    ASSERT_EQ(::stat(Path("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace
