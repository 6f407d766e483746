<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>ConversionRun</name>
    <message>
        <source>Vorhandene Datei %1 vor der Konvertierung aufbewahrt in %2</source>
        <translation>Fichier existant %1 conservé dans %2 avant la conversion</translation>
    </message>
    <message>
        <source>Zusätzliche Konvertierung von %1 ohne Antwort beendet</source>
        <translation>Conversion supplémentaire de %1 terminée sans réponse</translation>
    </message>
</context>
<context>
    <name>StoreReceivedData</name>
    <message>
        <source>Vorhandene Datei %1 vor dem Speichern aufbewahrt in %2</source>
        <translation>Fichier existant %1 conservé dans %2 avant l&apos;enregistrement</translation>
    </message>
</context>
</TS>
