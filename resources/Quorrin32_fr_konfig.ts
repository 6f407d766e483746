<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>TKonfigForm</name>
    <message>
        <source>Konvertierung konfigurieren - unbenannt</source>
        <translation>Configurer la conversion - sans nom</translation>
    </message>
    <message>
        <source>Datensätze auswählen:</source>
        <translation>Choisir les enregistrements :</translation>
    </message>
    <message>
        <source>Felder auswählen:</source>
        <translation>Choisir les champs :</translation>
    </message>
    <message>
        <source>Quelle:</source>
        <translation>Source :</translation>
    </message>
    <message>
        <source>Ziel:</source>
        <translation>Cible :</translation>
    </message>
    <message>
        <source>      &amp;Vollständig</source>
        <translation>      &amp;Complet</translation>
    </message>
    <message>
        <source>      &amp;Rücksetzen</source>
        <translation>   Ré&amp;initialiser</translation>
    </message>
    <message>
        <source>&amp;Speichern</source>
        <translation>&amp;Enregistrer</translation>
    </message>
    <message>
        <source>&amp;Abbruch</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Umlaute:</source>
        <translation>Trémas :</translation>
    </message>
    <message>
        <source>Windows - Umlaute</source>
        <translation>Trémas Windows</translation>
    </message>
    <message>
        <source>DOS - Umlaute</source>
        <translation>Trémas DOS</translation>
    </message>
    <message>
        <source>Trennzeichen:</source>
        <translation>Séparateur :</translation>
    </message>
    <message>
        <source>Semikolon</source>
        <translation>Point-virgule</translation>
    </message>
    <message>
        <source>Tabulator</source>
        <translation>Tabulation</translation>
    </message>
    <message>
        <source>Komma</source>
        <translation>Virgule</translation>
    </message>
    <message>
        <source>Andere</source>
        <translation>Autre</translation>
    </message>
    <message>
        <source>Sonstiges:</source>
        <translation>Divers :</translation>
    </message>
    <message>
        <source>Verwendung von Feldüberschriften</source>
        <translation>Utiliser les en-têtes de champs</translation>
    </message>
    <message>
        <source>Daten in Hochkomma</source>
        <translation>Données entre guillemets</translation>
    </message>
    <message>
        <source>Leerzeichen abschneiden</source>
        <translation>Supprimer les espaces</translation>
    </message>
    <message>
        <source>Zusätzliche Konvertierung</source>
        <translation>Conversion supplémentaire</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Extension</translation>
    </message>
    <message>
        <source>Listen in eine Datei übernehmen</source>
        <translation>Toutes les listes dans un fichier</translation>
    </message>
    <message>
        <source>Originaldatei löschen</source>
        <translation>Supprimer le fichier d&apos;origine</translation>
    </message>
    <message>
        <source>&amp;Einstellung</source>
        <translation>&amp;Réglage</translation>
    </message>
    <message>
        <source>&amp;Neu</source>
        <translation>&amp;Nouveau</translation>
    </message>
    <message>
        <source>&amp;Öffnen</source>
        <translation>&amp;Ouvrir</translation>
    </message>
    <message>
        <source>Speichern &amp;unter...</source>
        <translation>Enregistrer &amp;sous...</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>&amp;Quitter</translation>
    </message>
</context>
</TS>
