#pragma once

#include <string>

class QWidget;

// The texts of a shown form that cannot be read whole, one line each that names the control and
// its text; empty when every text fits. Checked are the texts of the visible labels, push
// buttons, check boxes, radio buttons, group-box titles, tabs and the items of drop-down lists.
// A text does not fit when any of its words lies outside the part of its control where it is
// drawn or outside what the control's parents leave visible, or when a word lies over a
// neighbouring control (over the neighbour's words, where the neighbour is a text itself).
// Menus and window captions are sized by Qt and the window manager and are not checked; nor are
// edits and lists, which scroll.
std::string Unfitting(const QWidget& form);
