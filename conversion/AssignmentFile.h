#pragma once

#include <optional>
#include <string>
#include <vector>

// The assignment file "Quorrin32.pkk" in the conversion directory: which conversion
// configuration the user-defined conversion applies to each device program. Lines end CR LF:
//   "WZ: " + key      a device program (the key is its description's file name)
//   " kfg: " + name   right after a program line: the configuration assigned to that program
// Any other line is kept in place by every rewrite and ignored by every reader. Names are bytes
// as the directory listing gives them.
//
// Every operation opens and closes its files within the call; a file that cannot be opened,
// read, written or renamed throws platform::InOutError. A rewrite goes to a scratch file beside
// the assignment file, which is then renamed over it: a failure leaves the file as it was.

inline constexpr char kAssignmentFileName[] = "Quorrin32.pkk";

std::string AssignmentFilePath(const std::string& convertDir);

// The key of a device program: the first word of the first 12 characters of its description's
// file name.
std::string DescriptionKey(const std::string& fileName);

// An entry of the dialog's program list: the program's name (the first 21 characters of the
// description's second line) filled with blanks to 50 characters, then the description's file
// name.
std::string ProgramEntry(const std::string& descriptionLine2, const std::string& fileName);
// The key of a program entry: the first word of its columns 51 to 62.
std::string EntryKey(const std::string& programEntry);

// Line kinds. A program line is recognised by its first three characters "WZ:", an assignment
// line by its first five " kfg:".
bool IsProgramLine(const std::string& line);
bool IsAssignmentLine(const std::string& line);
// The configuration an assignment line names: its text from column 7 on, blanks included.
std::string AssignedName(const std::string& assignmentLine);
// An assigned name is a file name in the conversion directory, without a directory: one that
// holds "/", "\", "..", ":" or a control character names no configuration.
bool IsConfigurationName(const std::string& name);

// Keeps the file when its first line begins with "WZ:"; otherwise (missing, empty or invalid)
// writes it anew with one program line per entry, in list order, and no assignments.
void EnsureAssignmentFile(const std::string& convertDir,
                          const std::vector<std::string>& programEntries);

// Adds a program line at the end for each entry whose key no program line holds yet (the first
// word from column 5 on). Keys are tested against the file as it was, so two new entries with
// the same key both get a line. The file is not rewritten when nothing is new.
void AddNewPrograms(const std::string& convertDir, const std::vector<std::string>& programEntries);

// Whether some program line holds `key` as the first word from its column 5 on.
bool IsProgramAssigned(const std::string& convertDir, const std::string& key);

// Rewrites the file with the assignment of the entry's program replaced by `config`, or removed
// when there is none. The program lines that match are those whose columns 5 to 25 equal the
// entry's key; the line after each is its old assignment when it is one (dropped), else kept.
// Every other line keeps its text and order.
void StoreAssignment(const std::string& convertDir, const std::string& programEntry,
                     const std::optional<std::string>& config);

// The configuration assigned to the entry's program: of the program lines whose columns 5 to 25
// equal its key, the last one followed by an assignment line decides; empty when none is.
std::string ReadAssignment(const std::string& convertDir, const std::string& programEntry);
