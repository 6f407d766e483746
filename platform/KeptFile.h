#pragma once

#include <QDateTime>
#include <string>

namespace platform {

// Data that must not be replaced away are renamed beside themselves under a name of the time,
// never replacing anything there.

// "<path>.<yyyymmdd-hhmmss>", with ".<n>" after it from the second attempt (n > 1) on.
std::string KeptFileName(const std::string& path, const QDateTime& when, int attempt);

// Renames `from` to `to` unless something (a dangling link too) is at `to`. Names are the file
// system's. 0, EEXIST when `to` is taken, or the errno of another failure.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Renames the file at `target` (CP1252) to the first kept name of `when` that did not exist, and
// makes the rename durable; the kept name. Throws InOutError naming the target.
std::string KeepBeside(const std::string& target, const QDateTime& when);

} // namespace platform
