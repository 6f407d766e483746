/*
 * Reads one level of the file system and shows it as an indented branch: the directories above
 * from the root down, the directory itself, then those right below it. SetDirectory gets the whole
 * listing first and lets Fill rebuild the lines only when that worked. Activating a line takes the
 * path stored with the item through the same SetDirectory. Paths stay CP1252 throughout and become
 * Unicode only for the shown text.
 */
#include "receiver/forms/DirectoryList.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole;

// Names that differ only in case, such as "Abc" and "abc", can stand side by side on Linux; the
// exact comparison gives them a fixed order.
bool NameLess(const std::string& a, const std::string& b) {
    const std::string la = platform::paths::AsciiLower(a);
    const std::string lb = platform::paths::AsciiLower(b);
    return la != lb ? la < lb : a < b;
}

} // namespace

std::optional<DirectoryListing> ListDirectory(const std::string& path, std::error_code& error) {
    error.clear();
    if (path.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    DirectoryListing listing;
    listing.path = platform::paths::Absolute(path);
    std::vector<std::string> names;
    fs::directory_iterator it(platform::paths::FromAnsi(listing.path), error);
    if (error)
        return std::nullopt;
    // A failing increment turns the iterator into the end iterator, so the loop stops and the
    // check behind it discards the partial list.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // Kept apart from `error`: an entry whose type cannot be read is left out and does not end
        // the listing.
        std::error_code typeError;
        // A directory whose name CP1252 cannot hold could never be written as the receive path.
        const std::optional<std::string> name =
            platform::paths::ToAnsi(it->path().filename().string());
        // Hidden directories stay out of the list, as in the usual Linux file views.
        if (name && !name->empty() && (*name)[0] != '.' && it->is_directory(typeError))
            names.push_back(*name);
    }
    if (error)
        return std::nullopt;
    std::sort(names.begin(), names.end(), NameLess);
    for (const std::string& name : names)
        listing.subdirectories.push_back(platform::paths::Join(listing.path, name));
    // For "/a/b" this puts "/a" in, then "/" in front of it; for "/" itself there are no
    // ancestors.
    for (std::string up = listing.path; up != "/";) {
        up = platform::paths::DirectoryPart(up);
        listing.ancestors.insert(listing.ancestors.begin(), up);
    }
    return listing;
}

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirectoryList::Activate);
}

bool DirectoryList::SetDirectory(const std::string& path, std::error_code* error) {
    std::error_code failure;
    const std::optional<DirectoryListing> listing = ListDirectory(path, failure);
    if (error != nullptr)
        *error = failure;
    if (!listing)
        return false;
    // Compared before Fill, which overwrites directory_.
    const bool changed = listing->path != directory_;
    Fill(*listing);
    if (changed)
        emit Changed();
    return true;
}

void DirectoryList::Fill(const DirectoryListing& listing) {
    directory_ = listing.path;
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // For "/a/b" the root gets depth 0, "a" 1, "b" 2 and the directories below it 3, at two blanks
    // each.
    int depth = 0;
    auto add = [&](const std::string& path, const QIcon& icon, int indent) {
        const std::string name = path == "/" ? path : platform::paths::FileNamePart(path);
        auto* item = new QListWidgetItem(
            icon, QString(indent * 2, ' ') + platform::AnsiToQString(name), this);
        item->setData(kPathRole, QByteArray::fromStdString(path));
        return item;
    };
    for (const std::string& up : listing.ancestors)
        add(up, open, depth++);
    setCurrentItem(add(listing.path, open, depth));
    for (const std::string& below : listing.subdirectories)
        add(below, closed, depth + 1);
}

void DirectoryList::Activate(QListWidgetItem* item) {
    if (item == nullptr)
        return;
    // A copy, because Fill clears the list and so deletes `item`.
    const std::string path = item->data(kPathRole).toByteArray().toStdString();
    std::error_code error;
    if (!SetDirectory(path, &error)) {
        platform::ShowException(platform::InOutError(error.value(), path));
        return;
    }
    emit Chosen();
}
