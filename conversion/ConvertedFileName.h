#pragma once

#include <optional>
#include <set>
#include <string>

// Where a converted file goes. Nothing received is replaced away by it: within one reception the
// stored and the converted files take their names from each other (ReceptionNames), and a file
// that an earlier reception left under the name is kept beside it (KeepingReplacement).

// The name of the converted file of a stored file: when the stored file's name has an extension
// (a "." in its file-name part), that extension is replaced by `extension`, otherwise "." and
// `extension` are appended ("00000017.MDE" -> "00000017.TXT", "AB" -> "AB.TXT"). Nothing when
// the extension would lead elsewhere: one holding "/", "\", ":" or a NUL byte.
std::optional<std::string> ConvertedFileName(const std::string& storedPath,
                                             const std::string& extension);

// A variant of `name` for a second file of that name: "KUNDE.DAT", 2 -> "KUNDE_2.DAT".
std::string NumberedVariant(const std::string& name, int k);

// The files one reception has named so far, stored and converted alike (paths as the store step
// and the conversion write them, compared after lexical normalisation).
class ReceptionNames {
public:
    void Clear() { names_.clear(); }
    void Take(const std::string& path);
    bool Taken(const std::string& path) const;

private:
    std::set<std::string> names_;
};

struct ConvertedFileTarget {
    std::string path;
    // Set when the path is a numbered variant because the reception had taken the name: the
    // variant's file name, which the user is shown.
    std::optional<std::string> variant;
};

// The converted file of `storedPath`: its name by ConvertedFileName, or, when `reception` has
// taken that name already, the first numbered variant that is neither taken nor on disk. Nothing
// when the converted file would replace the stored file itself (another spelling of it included)
// or the extension leads elsewhere.
std::optional<ConvertedFileTarget> ChooseConvertedFile(const std::string& storedPath,
                                                       const std::string& extension,
                                                       const ReceptionNames* reception);
