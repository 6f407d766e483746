<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>ReceiveCycle</name>
    <message>
        <source>Brenlo wurde ohne Abschlussmeldung beendet</source>
        <translation>Brenlo s&apos;est arrêté sans message de fin</translation>
    </message>
</context>
</TS>
