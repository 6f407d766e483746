#pragma once

namespace platform {

// The font the forms are laid out for. Their controls have fixed pixel sizes, so the font is
// fixed in pixels as well: 11 pixels, the 8 points of the original dialogs at 96 dpi, whatever
// the screen's dpi. Liberation Sans (Debian's fonts-liberation2) has Arial's widths; Linux's
// default sans fonts are wider and cut captions that fit on the original.
inline constexpr const char* kFormFontFamily = "Liberation Sans";
inline constexpr int kFormFontPixelSize = 11;

// Makes that font the application's font, so that no form depends on the machine's default
// font. Without the family installed, fontconfig's nearest sans font stands in.
void UseFormFont();

} // namespace platform
