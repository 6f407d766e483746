#pragma once

#include <string>
#include <vector>

// The description of the device program INVENTUR 1.0 that the conversion tests share, and what
// the configuration editor makes of it: the record types Kopf ("AD") with the fields Datum and
// Bearbeiter, and Artikel ("AR") with Nummer and Menge.
namespace inventur {

inline const std::vector<std::string> kDescription = {
    "Satzbeschreibung Testgeraet",
    "INVENTUR 1.0           Stand 01.03",
    "Kopf",
    "\"AD\" Kopfsatz",
    "Pos    1  Datum..............: XXXXXX",
    "Pos    7  Bearbeiter.........: XXXXXXXX",
    "Artikel",
    "\"AR\" Artikelsatz",
    "Pos    1  Nummer.............: XXXXX",
    "Pos    6  Menge..............: XXXX",
};

// Two files of that device program as a device offers them: its name in characters 21-41 of
// each header line.
inline const std::string kDeviceFiles = "AD010325Meier       INVENTUR 1.0         0615\n"
                                        "AR4711 0012\n"
                                        "AR4712 0003\n"
                                        "AD010325Meier       INVENTUR 1.0         0616\n"
                                        "AR4713 0150\n";

// The entries and field lines of the description, column for column.
inline const std::string kKopf =
    "Kopf                                              1                   AD";
inline const std::string kArtikel =
    "Artikel                                           2                   AR";
inline const std::string kDatum =
    "Datum                                             1                     1       6";
inline const std::string kBearbeiter =
    "Bearbeiter                                        2                     7       8";
inline const std::string kNummer =
    "Nummer                                            1                     1       5";
inline const std::string kMenge =
    "Menge                                             2                     6       4";

// The options line of the editor's defaults.
inline const std::string kDefaultOptions = "butt: 1 0 1 0 0 0 1 1 0 0 1 0 0     TXT";

// The configuration of the description at `source` with every record type and field chosen and
// the default options: what the maker format and "Vollständig" write.
inline std::vector<std::string> CompleteConfig(const std::string& source) {
    return {"source: " + source,
            " list2",
            kKopf,
            kArtikel,
            "ds: " + kKopf,
            " fz: " + kDatum,
            " fz: " + kBearbeiter,
            "ds: " + kArtikel,
            " fz: " + kNummer,
            " fz: " + kMenge,
            kDefaultOptions};
}

// The worked example: Kopf chosen with Bearbeiter before Datum, Artikel not chosen, the default
// options.
inline std::vector<std::string> ExampleConfig(const std::string& source) {
    return {"source: " + source,
            " list1",
            kArtikel,
            " list2",
            kKopf,
            "ds: " + kKopf,
            " fz: " + kBearbeiter,
            " fz: " + kDatum,
            "ds: " + kArtikel,
            " fq: " + kNummer,
            " fq: " + kMenge,
            kDefaultOptions};
}

} // namespace inventur
