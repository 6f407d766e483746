/*
 * Offers the mounted file systems for selection and finds the one a path lies on by comparing
 * strings, without asking the file system. Each entry carries its CP1252 root as item data, which
 * the lookups read back.
 */
#include "receiver/forms/DriveList.h"

#include "platform/CodePage.h"

#include <QStorageInfo>
#include <algorithm>
#include <set>

namespace {

// The root must end at a path component: "/mnt/usb2" does not lie on "/mnt/usb", as "2" follows
// and not "/".
bool LiesOn(const std::string& path, const std::string& root) {
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

} // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    Refresh();
}

void DriveList::Refresh() {
    const std::string current = Drive();
    // The set sorts the roots and drops a root mounted twice.
    std::set<std::string> roots{"/"};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // A mount point whose name CP1252 cannot hold could never be written as a path.
        if (!volume.isValid() || !volume.isReady())
            continue;
        if (const std::optional<std::string> root =
                platform::QStringToAnsiExactly(volume.rootPath()))
            roots.insert(*root);
    }
    clear();
    for (const std::string& root : roots)
        addItem(platform::AnsiToQString(root), QByteArray::fromStdString(root));
    // If the former root is gone, the deepest remaining one above it is selected.
    if (!current.empty())
        SelectDriveOf(current);
}

std::string DriveList::DriveOf(const std::string& path) const {
    std::string best;
    for (int i = 0; i < count(); ++i) {
        const std::string root = itemData(i).toByteArray().toStdString();
        if (LiesOn(path, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

std::string DriveList::Drive() const {
    return currentIndex() < 0 ? std::string() : currentData().toByteArray().toStdString();
}

void DriveList::SelectDriveOf(const std::string& path) {
    setCurrentIndex(findData(QByteArray::fromStdString(DriveOf(path))));
}
