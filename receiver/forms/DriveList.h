#pragma once

#include <QComboBox>
#include <string>

// The drive list `Laufwerk`: the roots of the mounted file systems ("/" at least), so that a
// directory's drive is the mount point it lies on. Roots are CP1252 like every path.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // Reads the mounted file systems again.
    void Refresh();
    // The deepest listed root that `path` (absolute) lies on.
    std::string DriveOf(const std::string& path) const;
    std::string Drive() const;
    void SelectDriveOf(const std::string& path);
};
