#pragma once

#include <QScreen>
#include <QWidget>

// The forms open in the middle of the screen they are on.
inline void CenterOnScreen(QWidget& form) {
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.frameGeometry().center() +
                  form.pos());
}
