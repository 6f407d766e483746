<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>TKonvertForm</name>
    <message>
        <source>Zuordnung der Konvertierung</source>
        <translation>Affectation de la conversion</translation>
    </message>
    <message>
        <source>Programm:</source>
        <translation>Programme :</translation>
    </message>
    <message>
        <source>Konvertierung:</source>
        <translation>Conversion :</translation>
    </message>
    <message>
        <source>       &amp;Löschen</source>
        <translation>       &amp;Supprimer</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>&amp;Quitter</translation>
    </message>
</context>
</TS>
