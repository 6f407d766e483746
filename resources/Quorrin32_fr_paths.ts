<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>Paths</name>
    <message>
        <source>Der Pfad &apos;%1&apos; enthält Zeichen, die der Zeichensatz der Einstellungs- und Konfigurationsdateien (Windows-1252) nicht darstellen kann. Bitte wählen Sie einen anderen Namen.</source>
        <translation>Le chemin &apos;%1&apos; contient des caractères que le jeu de caractères des fichiers de paramètres et de configuration (Windows-1252) ne peut pas représenter. Veuillez choisir un autre nom.</translation>
    </message>
</context>
<context>
    <name>MainProgram</name>
    <message>
        <source>Quorrin kann nicht starten: &apos;%1&apos; enthält Zeichen, die der Zeichensatz der Einstellungsdateien (Windows-1252) nicht darstellen kann.</source>
        <translation>Quorrin ne peut pas démarrer : &apos;%1&apos; contient des caractères que le jeu de caractères des fichiers de paramètres (Windows-1252) ne peut pas représenter.</translation>
    </message>
</context>
</TS>
