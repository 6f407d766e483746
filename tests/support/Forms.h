#pragma once

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Shown forms driven as a user drives them: controls found by their object names, pressed with
// the mouse.
namespace testforms {

// The child of `parent` named `name`; a failure when there is none.
template <class T = QWidget> T* Child(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Triggers `item`, which shows `dialog` modally, and runs `drive` while it is shown; a failure
// when it did not run, or when the dialog is still open afterwards (it is closed then).
inline void RunModal(QDialog& dialog, QAction& item, const std::function<void()>& drive) {
    bool ran = false;
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        drive();
        if (dialog.isVisible()) {
            ADD_FAILURE() << "still open: " << dialog.windowTitle().toStdString();
            dialog.reject();
        }
    });
    item.trigger();
    EXPECT_TRUE(ran);
}

// A press on a button; radio buttons and check boxes on their indicator at the left.
inline void Click(QWidget* widget) {
    const bool box = qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {},
                      box ? QPoint(6, widget->height() / 2) : widget->rect().center());
}

// A press on the item in `row` of `list`, `x` pixels from the item's left end (in its middle
// unless given).
inline void ClickRow(QListWidget* list, int row, int x = -1) {
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(x < 0 ? rect.center().x() : rect.left() + x, rect.center().y()));
}

} // namespace testforms
