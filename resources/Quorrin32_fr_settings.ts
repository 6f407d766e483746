<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>SettingsLoad</name>
    <message>
        <source>Satzlänge=%1 ließe von keiner Zeile ein Zeichen übrig: Einheitlich=1 wird nicht angewandt, die Zeilen bleiben wie empfangen.</source>
        <translation>Satzlänge=%1 ne laisserait aucun caractère d&apos;aucune ligne : Einheitlich=1 n&apos;est pas appliqué, les lignes restent telles que reçues.</translation>
    </message>
</context>
</TS>
