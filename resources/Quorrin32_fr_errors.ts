<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>InOutError</name>
    <message>
        <source>Datei oder Verzeichnis nicht gefunden</source>
        <translation>fichier ou répertoire introuvable</translation>
    </message>
    <message>
        <source>Zugriff verweigert</source>
        <translation>accès refusé</translation>
    </message>
    <message>
        <source>Dateisystem ist schreibgeschützt</source>
        <translation>système de fichiers en lecture seule</translation>
    </message>
    <message>
        <source>Datenträger ist voll</source>
        <translation>disque plein</translation>
    </message>
    <message>
        <source>Speicherkontingent überschritten</source>
        <translation>quota de disque dépassé</translation>
    </message>
    <message>
        <source>ist ein Verzeichnis</source>
        <translation>est un répertoire</translation>
    </message>
    <message>
        <source>ist kein Verzeichnis</source>
        <translation>n&apos;est pas un répertoire</translation>
    </message>
    <message>
        <source>ist ein symbolischer Link</source>
        <translation>est un lien symbolique</translation>
    </message>
    <message>
        <source>existiert bereits</source>
        <translation>existe déjà</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler</source>
        <translation>erreur d&apos;entrée/sortie</translation>
    </message>
    <message>
        <source>wird von einem anderen Programm benutzt</source>
        <translation>est utilisé par un autre programme</translation>
    </message>
    <message>
        <source>ist keine reguläre Datei</source>
        <translation>n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>gehört einem anderen Benutzer</source>
        <translation>appartient à un autre utilisateur</translation>
    </message>
    <message>
        <source>ist für alle Benutzer beschreibbar</source>
        <translation>est modifiable par tous les utilisateurs</translation>
    </message>
</context>
</TS>
