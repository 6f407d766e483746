/*
 * Moves path text between CP1252 and the UTF-8 names of the file system, and splits, joins and
 * normalises paths as plain byte strings. Names the system reports pass through ToAnsi and may
 * come back as nothing, while a path on its way to stat passes through FromAnsi. Absolute builds
 * on CurrentDir and Join and works on the text alone, so its result need not exist. No state is
 * kept between calls.
 */
#include "platform/Paths.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::paths {

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string NativeCurrentDir() {
    std::string buffer(PATH_MAX, '\0');
    // ERANGE means the path did not fit, so the buffer doubles and the call is repeated.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
    // getcwd ends the path with a zero byte; the unused rest of the buffer would otherwise stay
    // part of the string.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

} // namespace

std::string FromAnsi(const std::string& path) {
    if (IsAscii(path))
        return path;
    // "ä" is the single byte E4 in CP1252 and becomes C3 A4 here; ASCII bytes are the same in
    // both, hence the shortcut above.
    return AnsiToQString(path).toUtf8().toStdString();
}

std::optional<std::string> ToAnsi(const std::string& name) {
    if (IsAscii(name))
        return name;
    std::optional<std::string> ansi = QStringToAnsiExactly(QString::fromUtf8(name));
    // Bytes that are no UTF-8 read as replacement characters, which CP1252 lacks; the check
    // makes sure no other spelling of a name is ever taken for it.
    if (ansi && FromAnsi(*ansi) != name)
        return std::nullopt;
    return ansi;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    // Leading slashes of the name are dropped, so "/a" and "/b" give "/a/b"; with an empty
    // directory the name is returned untouched.
    size_t start = 0;
    while (start < name.size() && name[start] == '/')
        ++start;
    if (dir.back() == '/')
        return dir + name.substr(start);
    return dir + "/" + name.substr(start);
}

std::string DirectoryPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A file right under the root keeps the root as its directory, not the empty (relative) text.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string FileNamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& path) {
    const std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    // Searching the name alone keeps a dot in a directory out of it: "/a.b/c" has no extension. A
    // leading dot counts, so ".rc" is all extension.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string Absolute(const std::string& path) {
    // The empty text stays empty: callers use it for "no file".
    if (path.empty())
        return {};
    std::string full = path;
    if (!IsAbsolute(path)) {
        const std::optional<std::string> current = CurrentDir();
        if (!current)
            return {};
        full = Join(*current, path);
    }
    // "/a/./b/../c" collects a and b, drops b at "..", then adds c: "/a/c". A ".." at the root is
    // ignored, and symbolic links are not resolved.
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        const std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::optional<std::string> ProgramDir() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0)
        return CurrentDir();
    // readlink writes no terminating zero; its return value is the only mark of where the path
    // ends.
    buffer.resize(static_cast<size_t>(n));
    return ToAnsi(DirectoryPart(buffer));
}

std::optional<std::string> CurrentDir() {
    return ToAnsi(NativeCurrentDir());
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link counts as its target and a dangling one as missing.
    return !path.empty() && stat(FromAnsi(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(FromAnsi(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        // Bytes from 0x80 up stay as they are, whatever the locale, so "Ä" and "ä" remain
        // different in EqualsIgnoreCase too.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

} // namespace platform::paths
