#pragma once

#include <QListWidget>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// What the directory list shows for one directory: the directory itself, every directory above
// it (the root first) and the directories right below it, in name order without regard to case.
// Paths are CP1252, "/" separated, absolute and without a trailing "/"; a directory whose name
// CP1252 cannot hold is not listed.
struct DirectoryListing {
    std::string path;
    std::vector<std::string> ancestors;
    std::vector<std::string> subdirectories;
};

// Lists `path` (absolute, or relative to the current directory). Nothing when it is no
// directory or cannot be read; `error` then tells why.
std::optional<DirectoryListing> ListDirectory(const std::string& path, std::error_code& error);

// The directory list `Recpfad`: one line per directory above the shown one, the shown one, and
// one line per directory below it; activating a line goes there. It never changes the process's
// current directory.
class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget* parent = nullptr);

    const std::string& Directory() const { return directory_; }
    // Shows `path`; false, leaving the list as it was, when it cannot be listed.
    bool SetDirectory(const std::string& path, std::error_code* error = nullptr);

signals:
    // The shown directory changed, by SetDirectory or by the user.
    void Changed();
    // The user went to a directory (also to the one already shown).
    void Chosen();

private:
    void Activate(QListWidgetItem* item);
    void Fill(const DirectoryListing& listing);

    std::string directory_;
};
