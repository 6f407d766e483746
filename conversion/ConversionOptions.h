#pragma once

#include <string>

// The options of one conversion configuration: the 13 flags of its options line, the other
// separator and the extension. The configuration editor holds them in its option controls
// (named beside each field); the record conversion in use holds the ones it loaded.
struct ConversionOptions {
    bool WindowsUmlauts = false;  // RBtn1U "Windows - Umlaute"
    bool DosUmlauts = false;      // RBtn2U "DOS - Umlaute"
    bool SepSemicolon = false;    // RBtn1T "Semikolon"
    bool SepTab = false;          // RBtn2T "Tabulator"
    bool SepComma = false;        // RBtn3T "Komma"
    bool SepOther = false;        // RBtn4T "Andere"
    bool UseHeadings = false;     // CheckBox1 "Verwendung von Feldüberschriften"
    bool QuoteData = false;       // CheckBox2 "Daten in Hochkomma"
    bool TrimBlanks = false;      // CheckBox3 "Leerzeichen abschneiden"
    bool ExtraConversion = false; // CheckBox4 "Zusätzliche Konvertierung"
    bool UseExtension = false;    // CheckBox5 "Extension"
    bool OneFile = false;         // CheckBox6 "Listen in eine Datei übernehmen"
    bool DeleteOriginal = false;  // CheckBox7 "Originaldatei löschen"
    std::string OtherSeparator;   // Edit3, at most one character
    std::string Extension;        // Edit1, at most three characters

    bool operator==(const ConversionOptions&) const = default;

    // The option controls as the editor form starts: Windows umlauts, semicolon, field headings,
    // data in quotes, extension "TXT".
    static ConversionOptions EditorDefaults() {
        ConversionOptions o;
        o.WindowsUmlauts = o.SepSemicolon = o.UseHeadings = o.QuoteData = o.UseExtension = true;
        o.Extension = "TXT";
        return o;
    }
};
