/*
 * Builds a pixel-sized font with a sans-serif fallback hint and installs it application-wide.
 */
#include "platform/FormFont.h"

#include <QApplication>
#include <QFont>

namespace platform {

void UseFormFont() {
    QFont font(QString::fromLatin1(kFormFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kFormFontPixelSize);
    QApplication::setFont(font);
}

} // namespace platform
