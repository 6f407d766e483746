/*
 * Checks the text file classes against a real temporary directory: raw bytes are laid down with
 * Put or a writer and come back through a reader or Get, so line ends are compared byte for byte.
 * Failures are compared as numbers, which ErrorCode takes from the thrown InOutError. Readers and
 * writers stand in inner blocks where their end matters, because a denying reader or an
 * uncommitted replacing writer has its effect until it is destroyed.
 */
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "support/DirectorySyncs.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace platform;

namespace {

using testfiles::Get;
using testfiles::Put;

// Opens with the default arguments, so an end mark (0x1A) at a line start ends the list. A failed
// open is not caught here and reaches the caller.
std::vector<std::string> ReadAll(const std::string& path) {
    TextReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    return lines;
}

// Runs `f` and gives the code of the InOutError it throws (-1: nothing thrown).
template <typename F> int ErrorCode(F f, std::string* message = nullptr) {
    try {
        f();
    } catch (const InOutError& e) {
        // `message` is written when something was thrown and otherwise keeps its old value, so
        // check the code first.
        if (message != nullptr)
            *message = e.what();
        return e.code();
    }
    return -1;
}

// GoogleTest builds a new fixture object per test, so tests may reuse names such as in.txt without
// seeing one another's files.
class TextFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    QTemporaryDir dir;
};

} // namespace

// LF and CR LF both end a line, a last line without an end still counts, and a final line end adds
// no empty line: "\n\r\n" gives two empty lines, not three.
TEST_F(TextFileTest, ReaderLineRules) {
    using Lines = std::vector<std::string>;
    // The literals are split after \x1a because a hex escape swallows the hex digits that follow:
    // "\x1ab" would be one character, not the mark and a 'b'. The case with a NUL passes its
    // length, as a plain literal would stop at the NUL.
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nlast", {"a", "last"}},
        {"\n\r\n", {"", ""}},
        {"a\rb\r\r\n", {"ab"}}, // lone CRs dropped
        {"a\n\x1a"
         "b\nc\n",
         {"a"}}, // end mark at a line start
        {"\x1a"
         "a\n",
         {}},
        {"a\n\r\x1a"
         "b\nc\n",
         {"a"}}, // a lone CR before the mark: written back, the line would start with it
        {"a\x1a"
         "b\nc",
         {"a\x1a"
          "b",
          "c"}}, // inside a line it is text
        {std::string("n\0l\n", 4), {std::string("n\0l", 3)}},
        {"\xe4\xf6\n", {"\xe4\xf6"}},
    };
    for (const auto& c : cases) {
        Put(Path("in.txt"), c.bytes);
        EXPECT_EQ(ReadAll(Path("in.txt")), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST_F(TextFileTest, ReaderHasNoLineLimitAndEofSeesTheEndMark) {
    const std::string longLine(200000, 'x');
    Put(Path("in.txt"), longLine + "\r\nnext\n\x1a"
                                   "rest");
    TextReader reader(Path("in.txt"));
    std::string line;
    EXPECT_FALSE(reader.Eof());
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, longLine);
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "next");
    // The mark stands at a line start, so this is the end although "rest" still follows in the
    // file.
    EXPECT_TRUE(reader.Eof());
    EXPECT_FALSE(reader.ReadLine(line));
    // Asked twice: a further call must not step over the mark and deliver "rest".
    EXPECT_FALSE(reader.ReadLine(line));

    Put(Path("empty.txt"), "");
    TextReader empty(Path("empty.txt"));
    EXPECT_TRUE(empty.Eof());
}

TEST_F(TextFileTest, OpenFailuresCarryTheCauseAndPath) {
    std::string message;
    EXPECT_EQ(ErrorCode([&] { TextReader r(Path("missing")); }, &message), 2);
    EXPECT_EQ(message,
              "E/A-Fehler 2: " + Path("missing") + " (Datei oder Verzeichnis nicht gefunden)");
    // POSIX lets a directory be opened for reading, so the constructor has to find this out beyond
    // a successful open.
    EXPECT_EQ(ErrorCode([&] { TextReader r(dir.path().toStdString()); }), EISDIR);
    EXPECT_EQ(ErrorCode([&] { TextWriter w(Path("no/dir/out.txt"), TextWriter::Mode::Create); }),
              2);
    EXPECT_EQ(ErrorCode([&] { TextWriter w(Path("no/dir/out.txt"), TextWriter::Mode::Append); }),
              2);
}

TEST_F(TextFileTest, WriterCreatesAppendsAndFlushes) {
    const std::string path = Path("out.txt");
    // 28 bytes against the 18 written below: if Create did not truncate, a tail of the old text
    // would remain.
    Put(path, "old content that is longer\r\n");
    {
        TextWriter w(path, TextWriter::Mode::Create);
        w.WriteLine("R 01.02.2024");
        w.Write("ab");
        // Write adds no line end, so an empty WriteLine is what finishes the line "ab".
        w.WriteLine("");
        w.Flush();
        // The log relies on this: what is flushed is in the file while it stays open.
        EXPECT_EQ(Get(path), "R 01.02.2024\r\nab\r\n");
    }
    {
        TextWriter w(path, TextWriter::Mode::Append);
        w.WriteLine("F");
        w.Close();
        EXPECT_FALSE(w.IsOpen());
        // -1 would mean that the late line was swallowed without an error.
        EXPECT_NE(ErrorCode([&] { w.WriteLine("late"); }), -1);
    }
    EXPECT_EQ(Get(path), "R 01.02.2024\r\nab\r\nF\r\n");

    TextWriter fresh(Path("new.log"), TextWriter::Mode::Append);
    fresh.WriteLine("R");
    fresh.Close();
    EXPECT_EQ(Get(Path("new.log")), "R\r\n");
}

TEST_F(TextFileTest, ReaderThatDeniesWritersKeepsTheFileWhole) {
    const std::string path = Path("data.txt");
    Put(path, "line 1\r\nline 2\r\n");
    {
        TextReader guard(path, true);
        // The refusal has to come before Create truncates; the content check below would show an
        // emptied file.
        EXPECT_EQ(ErrorCode([&] { TextWriter w(path, TextWriter::Mode::Create); }), 32);
        EXPECT_EQ(ErrorCode([&] { TextWriter w(path, TextWriter::Mode::Append); }), 32);
        EXPECT_EQ(Get(path), "line 1\r\nline 2\r\n");
        // Other readers are still admitted.
        TextReader second(path, true);
        std::string line;
        EXPECT_TRUE(second.ReadLine(line));
    }
    {
        // Without the second argument a reader lets writers in.
        TextReader plain(path);
        EXPECT_EQ(ErrorCode([&] { TextWriter w(path, TextWriter::Mode::Append); }), -1);
    }
    // The guard ended with its block, so Create succeeds and, with nothing written, leaves an
    // empty file.
    TextWriter w(path, TextWriter::Mode::Create);
    w.Close();
    EXPECT_EQ(Get(path), "");
}

TEST_F(TextFileTest, ReceivedDataAreReadToTheirRealEnd) {
    Put(Path("in.txt"), "a\r\n\x1a"
                        "b\r\n\x1a\r\nc");
    TextReader reader(Path("in.txt"), false, TextReader::EndMark::Ignored);
    std::vector<std::string> lines;
    std::string line;
    EXPECT_FALSE(reader.Eof());
    while (reader.ReadLine(line)) {
        lines.push_back(line);
        // The next byte is now the mark; if it were honoured, Eof would be true here and the loop
        // would end with one line.
        if (lines.size() == 1) {
            EXPECT_FALSE(reader.Eof()) << "the mark is data here";
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a",
                                               "\x1a"
                                               "b",
                                               "\x1a", "c"}));
    EXPECT_TRUE(reader.Eof());
}

TEST_F(TextFileTest, CreateNewNeverTakesWhatIsAlreadyThere) {
    Put(Path("target.txt"), "kept");
    std::filesystem::create_symlink(Path("target.txt"), Path("link"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling"));
    // The dangling link is the delicate case: a test for existence that follows links finds
    // nothing there, and a plain create would then make "nowhere" through the link.
    for (const char* name : {"target.txt", "link", "dangling"})
        EXPECT_EQ(ErrorCode([&] { TextWriter w(Path(name), TextWriter::Mode::CreateNew); }), EEXIST)
            << name;
    EXPECT_EQ(Get(Path("target.txt")), "kept");
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
    TextWriter fresh(Path("fresh.txt"), TextWriter::Mode::CreateNew);
    fresh.WriteLine("x");
    fresh.Sync();
    // Read back while the writer is still open, so Sync must have passed the buffered text on to
    // the file.
    EXPECT_EQ(Get(Path("fresh.txt")), "x\r\n");
}

TEST_F(TextFileTest, ReplacingWriterShowsTheFileOnlyWhenCompleteAndReplacesALinkNotItsTarget) {
    // Sorted because a directory is listed in no particular order; upper case comes before lower
    // case here.
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    Put(Path("outside.txt"), "not ours");
    std::filesystem::create_symlink(Path("outside.txt"), Path("DATA.DAT"));
    {
        ReplacingTextWriter w(Path("DATA.DAT"));
        w.WriteLine("line 1");
        w.Write("line 2");
        EXPECT_EQ(names().size(), 3u) << "the scratch file lies beside its target";
        // rfind with position 0 tests for a prefix: the scratch name is the target's name with a
        // leading dot and something appended.
        EXPECT_EQ(w.ScratchPath().rfind(Path(".DATA.DAT."), 0), 0u) << w.ScratchPath();
        EXPECT_TRUE(std::filesystem::is_symlink(Path("DATA.DAT")));
        // Emptied right before Commit, so that the single sync counted below is Commit's own.
        directorysyncs::Recorded().clear();
        w.Commit();
        // On the disk once Commit returns: what it stands for may go then.
        const std::vector<directorysyncs::Sync>& syncs = directorysyncs::Recorded();
        ASSERT_EQ(syncs.size(), 1u);
        EXPECT_EQ(std::filesystem::path(syncs[0].dir),
                  std::filesystem::canonical(dir.path().toStdString()));
        // The names recorded with the sync no longer hold the scratch file, so the directory was
        // synced after the rename, not before it.
        EXPECT_EQ(syncs[0].names, (std::vector<std::string>{"DATA.DAT", "outside.txt"}));
    }
    EXPECT_FALSE(std::filesystem::is_symlink(Path("DATA.DAT")));
    EXPECT_EQ(Get(Path("DATA.DAT")), "line 1\r\nline 2");
    EXPECT_EQ(Get(Path("outside.txt")), "not ours");
    EXPECT_EQ(names(), (std::vector<std::string>{"DATA.DAT", "outside.txt"}));

    // Given up half way (a failure on the way): the old file stays whole, the scratch file goes.
    {
        ReplacingTextWriter w(Path("DATA.DAT"));
        w.WriteLine("half");
    }
    EXPECT_EQ(Get(Path("DATA.DAT")), "line 1\r\nline 2");
    EXPECT_EQ(names(), (std::vector<std::string>{"DATA.DAT", "outside.txt"}));

    // The rename cannot replace a directory: the failure names the target, nothing is left.
    std::filesystem::create_directory(Path("SUB"));
    std::string message;
    EXPECT_EQ(ErrorCode(
                  [&] {
                      ReplacingTextWriter w(Path("SUB"));
                      w.WriteLine("x");
                      w.Commit();
                  },
                  &message),
              EISDIR);
    EXPECT_EQ(message, "E/A-Fehler 21: " + Path("SUB") + " (ist ein Verzeichnis)");
    EXPECT_EQ(names(), (std::vector<std::string>{"DATA.DAT", "SUB", "outside.txt"}));
    // The scratch file needs the target's directory, so a missing one already fails in the
    // constructor.
    EXPECT_EQ(ErrorCode([&] { ReplacingTextWriter w(Path("no/dir/X.DAT")); }), ENOENT);
}
