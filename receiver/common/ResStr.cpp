/*
 * Turns a numeric id into a text for the user, in the language loaded at that moment, and fills a
 * value into such a text. A constant table pairs ids with German source texts; the lookup finds
 * the row and hands its text to Qt's translator, which returns the German itself when no
 * translation matches. Nothing is cached, so a language change shows at the next lookup, while
 * strings fetched earlier keep their old language. Texts with a "%s" come back with it still in
 * place, and the caller passes them through the second function.
 */
#include "receiver/common/ResStr.h"

#include <QCoreApplication>

namespace {

// Holds only a number and a pointer to a literal, so the table needs no allocation and its texts
// last for the whole run.
struct Entry {
    int id;
    // Changing even one blank here changes the key: translations made for the old text no longer
    // match, and the German shows until they are updated.
    const char* text; // UTF-8, the German original and the key of every translation
};

// Status texts carry their blanks up to 42 characters: they overwrite the previous text in the
// status line and go into the receive log as they are. A line break is LF CR.
const Entry kTable[] = {
    {65280, QT_TRANSLATE_NOOP("ResStr", "Initialisiere Modem                       ")},
    {65281, QT_TRANSLATE_NOOP("ResStr", "Warte auf Anruf                           ")},
    {65283, QT_TRANSLATE_NOOP("ResStr", "kann MDE - Typ nicht finden !             ")},
    {65284, QT_TRANSLATE_NOOP("ResStr", "Übertragung unterbrochen                  ")},
    {65285, QT_TRANSLATE_NOOP("ResStr", "Falscher Dateiname !                      ")},
    {65286, QT_TRANSLATE_NOOP("ResStr", "Zählerfehler !                            ")},
    {65287, QT_TRANSLATE_NOOP("ResStr", "Kabel ist nicht angeschlossen !           ")},
    {65288, QT_TRANSLATE_NOOP("ResStr", "Empfange...                               ")},
    {65289, QT_TRANSLATE_NOOP("ResStr", "Analysiere...                             ")},
    {65290, QT_TRANSLATE_NOOP("ResStr", "Konvertiere Daten...                      ")},
    {65291, QT_TRANSLATE_NOOP("ResStr",
                              "Übertragung wegen fehlender Konvertierungsvorgaben abgebrochen!")},
    {65292, QT_TRANSLATE_NOOP("ResStr", "Daten")},
    {65293, QT_TRANSLATE_NOOP("ResStr", "Konvert")},
    {65294, QT_TRANSLATE_NOOP("ResStr", "Vorgaben")},
    {65296, QT_TRANSLATE_NOOP("ResStr", "Schnittstelle konnte nicht geöffnet werden!")},
    {65297, QT_TRANSLATE_NOOP("ResStr", "Datei wurde erfolgreich konvertiert.")},
    {65298, QT_TRANSLATE_NOOP("ResStr",
                              "Soll die gewählte Konvertierung \"%s\" wirklich gelöscht werden ?")},
    {65299, QT_TRANSLATE_NOOP("ResStr", "TK_90 -, Corvath - Dateien (*.due,*.dts)|*.due;*.dts")},
    {65300, QT_TRANSLATE_NOOP("ResStr", "Konvertierungsdateien (*.kfg)|*.kfg")},
    {65301, QT_TRANSLATE_NOOP("ResStr", "Konvertierung konfigurieren - ")},
    {65302, QT_TRANSLATE_NOOP("ResStr", "Konvertierung konfigurieren - unbenannt")},
    {65303, QT_TRANSLATE_NOOP("ResStr", "<Alle>")},
    {65304,
     QT_TRANSLATE_NOOP("ResStr", "Die Konfigurationsdatei:\n\r%s\n\rkann nicht geladen werden !")},
    {65305,
     QT_TRANSLATE_NOOP(
         "ResStr", "Keine Konvertierung eingestellt!\n\rBitte wählen Sie den Konvertierungstyp.")},
    {65306, QT_TRANSLATE_NOOP("ResStr",
                              "Syntax: QUORRIN [/C] [/S] [/K:*.ini]\n\r        /C - Parameter "
                              "einstellen aktiv\n\r        /S - Programm als Symbol starten\n\r    "
                              "    /K:*.ini - Parameter gemäß Konfigurationsdatei              ")},
    {65307, QT_TRANSLATE_NOOP("ResStr", "Optionen [%s]")},
    {65308, QT_TRANSLATE_NOOP("ResStr", "MDE Datenübertragungsprogramm")},
    {65309, QT_TRANSLATE_NOOP("ResStr", "V 1.19 28.November 2011")},
    {65310, QT_TRANSLATE_NOOP("ResStr", "Fehler:  ")},
    {65311, QT_TRANSLATE_NOOP("ResStr", "Warte auf Datenempfang...                 ")},
    {65319,
     QT_TRANSLATE_NOOP(
         "ResStr", "Zusätzliche Konvertierung läuft bereits\n\rbzw. wurde nicht korrekt beendet!")},
    {65320,
     QT_TRANSLATE_NOOP("ResStr", "Zusätzliche Konvertierung konnte nicht gestartet werden!")},
    {65321,
     QT_TRANSLATE_NOOP("ResStr", "Konvertierung aufgrund fehlender Vorgaben nicht möglich !")},
    {65322, QT_TRANSLATE_NOOP("ResStr", "Quorrin läuft bereits")},
    {65323, QT_TRANSLATE_NOOP("ResStr", "Dateiname %s wird benutzt")},
    {65324, QT_TRANSLATE_NOOP("ResStr", "Zeile: ")},
    {65325, QT_TRANSLATE_NOOP("ResStr", "Empfangspfad für Daten ungültig!")},
    {65326, QT_TRANSLATE_NOOP("ResStr", "Pfad für Log-Datei ungültig")},
    {65327, QT_TRANSLATE_NOOP("ResStr", "Pfad für Temp-Datei ungültig")},
};

} // namespace

QString ResStr(int id) {
    // The ids have gaps, so an id cannot serve as an index: 65283 is in the third row, not the
    // fourth. With a duplicate id the first row would win.
    for (const Entry& entry : kTable)
        if (entry.id == id)
            return QCoreApplication::translate("ResStr", entry.text);
    // An id without a row, such as 65282, yields a null string and no error.
    return {};
}

QString FormatText(const QString& text, const QString& value) {
    // Searched before the value goes in, so a "%s" inside the value stays as it is.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // Without a placeholder the value is dropped.
    if (at < 0)
        return text;
    // The 2 skips the placeholder: in "Optionen [%s]" it is found at 10, so the first 10
    // characters, the value and the "]" from 12 on are joined.
    return text.left(at) + value + text.mid(at + 2);
}
