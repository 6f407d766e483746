<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>ReceiveTempFile</name>
    <message>
        <source>Nicht gespeicherte Empfangsdaten aufbewahrt in %1</source>
        <translation>Données reçues non enregistrées conservées dans %1</translation>
    </message>
    <message>
        <source>Nicht gespeicherte Empfangsdaten in %1 können nicht aufbewahrt werden (%2); es wird nichts empfangen.</source>
        <translation>Les données reçues non enregistrées dans %1 ne peuvent pas être conservées (%2) ; aucune réception n&apos;a lieu.</translation>
    </message>
</context>
<context>
    <name>MainProgram</name>
    <message>
        <source>Quorrin kann nicht starten: %1 ist nicht benutzbar (%2).</source>
        <translation>Quorrin ne peut pas démarrer : %1 est inutilisable (%2).</translation>
    </message>
</context>
</TS>
