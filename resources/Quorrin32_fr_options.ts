<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="de_DE">
<context>
    <name>TOptionsForm</name>
    <message>
        <source>Optionen</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>derzeitige Standardeinstellung:</source>
        <translation>paramétrage par défaut actuel :</translation>
    </message>
    <message>
        <source>aktuelle Einstellungsdatei</source>
        <translation>fichier de paramètres actuel</translation>
    </message>
    <message>
        <source>auswählen...</source>
        <translation>sélectionner...</translation>
    </message>
    <message>
        <source>Parameter übernehmen</source>
        <translation>Appliquer les paramètres</translation>
    </message>
    <message>
        <source>als Standard definieren</source>
        <translation>définir par défaut</translation>
    </message>
    <message>
        <source>Anschluß</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Wortlänge</source>
        <translation>Bits de données</translation>
    </message>
    <message>
        <source>Stopbits</source>
        <translation>Bits d'arrêt</translation>
    </message>
    <message>
        <source>Methode</source>
        <translation>Méthode</translation>
    </message>
    <message>
        <source>Kabel</source>
        <translation>Câble</translation>
    </message>
    <message>
        <source>Infrarot</source>
        <translation>Infrarouge</translation>
    </message>
    <message>
        <source>Handshake</source>
        <translation>Contrôle de flux</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>Parité</translation>
    </message>
    <message>
        <source>Modem-Initialisierung</source>
        <translation>Initialisation du modem</translation>
    </message>
    <message>
        <source>Init:</source>
        <translation>Init. :</translation>
    </message>
    <message>
        <source>Hook:</source>
        <translation>Racc. :</translation>
    </message>
    <message>
        <source>Datenempfang</source>
        <translation>Réception des données</translation>
    </message>
    <message>
        <source>Empfangslogdatei</source>
        <translation>Journal de réception</translation>
    </message>
    <message>
        <source>Empfangspfad</source>
        <translation>Répertoire de réception</translation>
    </message>
    <message>
        <source>Laufwerke</source>
        <translation>Lecteurs</translation>
    </message>
    <message>
        <source>Unterverzeichnisse nach</source>
        <translation>Sous-répertoires triés</translation>
    </message>
    <message>
        <source>Gerätenummer sortiert</source>
        <translation>par numéro d'appareil</translation>
    </message>
    <message>
        <source>Programm-Ende</source>
        <translation>Fin du programme</translation>
    </message>
    <message>
        <source>manuell</source>
        <translation>manuelle</translation>
    </message>
    <message>
        <source>automatisch nach Empfang</source>
        <translation>automatique après réception</translation>
    </message>
    <message>
        <source>automatisch um:</source>
        <translation>automatique à:</translation>
    </message>
    <message>
        <source>Umlaute</source>
        <translation>Caractères accentués</translation>
    </message>
    <message>
        <source>DOS -&gt; Windows (ANSI-Zeichensatz)</source>
        <translation>DOS -&gt; Windows (jeu ANSI)</translation>
    </message>
    <message>
        <source>Windows -&gt; DOS (ASCII-Zeichensatz)</source>
        <translation>Windows -&gt; DOS (jeu ASCII)</translation>
    </message>
    <message>
        <source>keine Konvertierung</source>
        <translation>aucune conversion</translation>
    </message>
    <message>
        <source>Dateiname</source>
        <translation>Nom de fichier</translation>
    </message>
    <message>
        <source>Datensatzlänge</source>
        <translation>Longueur d'enregistrement</translation>
    </message>
    <message>
        <source>Datensatzlänge wird übergeben</source>
        <translation>longueur transmise</translation>
    </message>
    <message>
        <source>Einheitliche Länge von              Zeichen</source>
        <translation>longueur uniforme de              caractères</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Speichern unter...</source>
        <translation>Enregistrer sous...</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Bitte geben Sie die Einstellungsdatei an.</source>
        <translation>Veuillez indiquer le fichier de paramètres.</translation>
    </message>
</context>
</TS>
