// The forms' font and the check that the form tests make with it: a text that is cut or lies
// over its neighbour is found, one that fits is not.
#include "platform/FormFont.h"
#include "support/FormFit.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(FormFont, IsTheInstalledFamilyAtElevenPixels) {
    platform::UseFormFont();
    // QFontInfo describes the font really in use, not the one asked for, so a substitute for a
    // missing family shows up here.
    const QFontInfo font(QApplication::font());
    EXPECT_EQ(font.family(), platform::kFormFontFamily)
        << "the forms' font is missing: scripts/install-deps installs it";
    EXPECT_EQ(font.pixelSize(), 11);
}

// Gives the widget to its parent, which then owns it, and places it in the parent's coordinates.
// Returning the concrete type lets a caller go on setting properties of that class.
template <class W> W* Put(QWidget& form, W* widget, const QRect& place) {
    widget->setParent(&form);
    widget->setGeometry(place);
    return widget;
}

struct Case {
    const char* what;
    std::function<void(QWidget&)> build;
    const char* found; // a part of the report; empty when everything fits
};

// Each row builds one small form. Widgets that carry an object name are reported under it, others
// by their text alone, and so the expected parts differ in form.
const Case kCases[] = {
    {"a label that fits",
     [](QWidget& f) {
         Put(f, new QLabel("Empfang:"), {8, 8, 72, 16});
     },
     ""},
    {"a label cut at the right",
     [](QWidget& f) {
         Put(f, new QLabel("Empfangsverzeichnis"), {8, 8, 40, 16});
     },
     "\"Empfangsverzeichnis\" is cut"},
    {"a right-aligned label cut at the left",
     [](QWidget& f) {
         auto* label = Put(f, new QLabel("Zeile: 123456789"), {8, 8, 40, 16});
         // With this alignment the overflow leaves at the left edge, so a check of the right edge
         // alone would miss it.
         label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
     },
     "\"Zeile: 123456789\" is cut"},
    {"trailing blanks of a label are no text",
     [](QWidget& f) {
         Put(f, new QLabel("Analyse...                     "), {8, 8, 70, 16});
     },
     ""},
    {"a radio button's caption",
     [](QWidget& f) {
         Put(f, new QRadioButton("DOS -> Windows (ANSI-Zeichensatz)"), {8, 8, 120, 18});
     },
     "is cut"},
    {"a push button's caption, mnemonic left out",
     [](QWidget& f) {
         // The report shows the caption as drawn, without the ampersand. The OK button is the same
         // size but has room for its text.
         Put(f, new QPushButton("&Speichern unter..."), {8, 8, 60, 24});
         Put(f, new QPushButton("&OK"), {8, 40, 60, 24});
     },
     "\"Speichern unter...\" is cut"},
    {"a group box's title",
     [](QWidget& f) {
         auto* box = Put(f, new QGroupBox("Modem-Initialisierung"), {8, 8, 60, 60});
         box->setObjectName("box");
     },
     "box \"Modem-Initialisierung\" is cut"},
    {"a text that its parent cuts",
     [](QWidget& f) {
         auto* box = Put(f, new QGroupBox("Pfad"), {8, 8, 100, 60});
         // The label spans 40 to 140 in a box that is 100 wide, so only 60 pixels of it can be
         // seen, whatever its own width allows.
         Put(*box, new QLabel("Gerätenummer"), {40, 24, 100, 16})->setObjectName("inner");
     },
     "inner \"Gerätenummer\" is cut"},
    {"a word under an edit in its gap",
     [](QWidget& f) {
         Put(f, new QRadioButton("Einheitliche Länge von       Zeichen"), {8, 8, 250, 18})
             ->setObjectName("item");
         // Covers 60 to 100 across the form, where the words before the gap still run. The radio
         // button itself is wide enough, so only the overlap is at fault.
         Put(f, new QLineEdit, {60, 7, 40, 20})->setObjectName("edit");
     },
     "item \"Einheitliche Länge von       Zeichen\" runs into edit"},
    {"an edit clear of the words in its gap",
     [](QWidget& f) {
         auto* item = Put(f, new QRadioButton("Länge              Zeichen"), {8, 8, 250, 18});
         // The caption starts some 20 pixels in, after the indicator; the gap is 40 wide.
         const int left = 8 + 20 + item->fontMetrics().horizontalAdvance("Länge");
         // Placed by measured text width, so it follows the font: 10 pixels clear of the first
         // word, 10 wide, and 20 left before the next.
         Put(f, new QLineEdit, {left + 10, 7, 10, 20});
     },
     ""},
    {"two labels writing over each other",
     [](QWidget& f) {
         // Both labels fill the same rectangle, which alone is no error. Each text fits by itself,
         // but one grows from the left and the other from the right until they meet.
         Put(f, new QLabel("Empfange Daten..."), {8, 8, 150, 16})->setObjectName("state");
         auto* counter = Put(f, new QLabel("Zeile: 123456"), {8, 8, 150, 16});
         counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
         counter->setObjectName("counter");
     },
     "state \"Empfange Daten...\" runs into counter"},
    {"tabs wider than their pages",
     [](QWidget& f) {
         auto* pages = Put(f, new QTabWidget, {8, 8, 90, 80});
         pages->addTab(new QWidget, "Schnittstelle");
         auto* second = new QWidget;
         // The report names a tab after the object name of its page.
         second->setObjectName("two");
         pages->addTab(second, "Datenempfang");
     },
     "two tab \"Datenempfang\" is cut"},
    {"a drop-down item that the list cannot show",
     [](QWidget& f) {
         auto* list = Put(f, new QComboBox, {8, 8, 50, 22});
         // The first item becomes the current one, so the long text is found although the closed
         // box does not show it.
         list->addItems({"COM1", "ActiveSync"});
         list->setObjectName("list");
     },
     "list item \"ActiveSync\" is cut"},
};

TEST(FormFit, FindsCutTextsAndTextsOverTheirNeighbours) {
    platform::UseFormFont();
    for (const Case& c : kCases) {
        QWidget form;
        form.resize(300, 120);
        // Built before show(), because children added to a form already on screen stay hidden
        // until they are shown themselves.
        c.build(form);
        form.show();
        const std::string report = Unfitting(form);
        // An empty string is found in any report, so a search would pass even when the form has
        // errors. A fitting form needs the comparison with an empty report.
        if (*c.found == '\0')
            EXPECT_EQ(report, "") << c.what;
        else
            EXPECT_NE(report.find(c.found), std::string::npos) << c.what << ": " << report;
    }
}

} // namespace
