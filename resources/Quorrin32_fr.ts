<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ResStr</name>
    <message>
        <source>Initialisiere Modem                       </source>
        <translation>Initialisation du modem                   </translation>
    </message>
    <message>
        <source>Warte auf Anruf                           </source>
        <translation>Attente d&apos;appel                           </translation>
    </message>
    <message>
        <source>kann MDE - Typ nicht finden !             </source>
        <translation>Type de MDE introuvable !                 </translation>
    </message>
    <message>
        <source>Übertragung unterbrochen                  </source>
        <translation>Transmission interrompue                  </translation>
    </message>
    <message>
        <source>Falscher Dateiname !                      </source>
        <translation>Nom de fichier incorrect !                </translation>
    </message>
    <message>
        <source>Zählerfehler !                            </source>
        <translation>Erreur de compteur !                      </translation>
    </message>
    <message>
        <source>Kabel ist nicht angeschlossen !           </source>
        <translation>Câble non branché !                       </translation>
    </message>
    <message>
        <source>Empfange...                               </source>
        <translation>Réception...                              </translation>
    </message>
    <message>
        <source>Analysiere...                             </source>
        <translation>Analyse...                                </translation>
    </message>
    <message>
        <source>Konvertiere Daten...                      </source>
        <translation>Conversion des données...                 </translation>
    </message>
    <message>
        <source>Übertragung wegen fehlender Konvertierungsvorgaben abgebrochen!</source>
        <translation>Transmission annulée faute de paramètres de conversion !</translation>
    </message>
    <message>
        <source>Daten</source>
        <translatorcomment>Directory name: ASCII only, it becomes part of paths on disk.</translatorcomment>
        <translation>Donnees</translation>
    </message>
    <message>
        <source>Konvert</source>
        <translatorcomment>Directory name: ASCII only, it becomes part of paths on disk.</translatorcomment>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>Vorgaben</source>
        <translatorcomment>Directory name: ASCII only, it becomes part of paths on disk.</translatorcomment>
        <translation>Modeles</translation>
    </message>
    <message>
        <source>Schnittstelle konnte nicht geöffnet werden!</source>
        <translation>Impossible d&apos;ouvrir l&apos;interface !</translation>
    </message>
    <message>
        <source>Datei wurde erfolgreich konvertiert.</source>
        <translation>Le fichier a été converti avec succès.</translation>
    </message>
    <message>
        <source>Soll die gewählte Konvertierung &quot;%s&quot; wirklich gelöscht werden ?</source>
        <translation>Voulez-vous vraiment supprimer la conversion &quot;%s&quot; ?</translation>
    </message>
    <message>
        <source>TK_90 -, Corvath - Dateien (*.due,*.dts)|*.due;*.dts</source>
        <translatorcomment>File filter: keep the patterns after the bar as they are.</translatorcomment>
        <translation>Fichiers TK_90, Corvath (*.due,*.dts)|*.due;*.dts</translation>
    </message>
    <message>
        <source>Konvertierungsdateien (*.kfg)|*.kfg</source>
        <translatorcomment>File filter: keep the patterns after the bar as they are.</translatorcomment>
        <translation>Fichiers de conversion (*.kfg)|*.kfg</translation>
    </message>
    <message>
        <source>Konvertierung konfigurieren - </source>
        <translation>Configurer la conversion - </translation>
    </message>
    <message>
        <source>Konvertierung konfigurieren - unbenannt</source>
        <translation>Configurer la conversion - sans nom</translation>
    </message>
    <message>
        <source>&lt;Alle&gt;</source>
        <translation>&lt;Tous&gt;</translation>
    </message>
    <message>
        <source>Die Konfigurationsdatei:
<byte value="xd"/>%s
<byte value="xd"/>kann nicht geladen werden !</source>
        <translation>Le fichier de configuration :
<byte value="xd"/>%s
<byte value="xd"/>ne peut pas être chargé !</translation>
    </message>
    <message>
        <source>Keine Konvertierung eingestellt!
<byte value="xd"/>Bitte wählen Sie den Konvertierungstyp.</source>
        <translation>Aucune conversion définie !
<byte value="xd"/>Veuillez choisir le type de conversion.</translation>
    </message>
    <message>
        <source>Syntax: QUORRIN [/C] [/S] [/K:*.ini]
<byte value="xd"/>        /C - Parameter einstellen aktiv
<byte value="xd"/>        /S - Programm als Symbol starten
<byte value="xd"/>        /K:*.ini - Parameter gemäß Konfigurationsdatei              </source>
        <translation>Syntaxe : QUORRIN [/C] [/S] [/K:*.ini]
<byte value="xd"/>        /C - réglage des paramètres actif
<byte value="xd"/>        /S - démarrer le programme en icône
<byte value="xd"/>        /K:*.ini - paramètres selon le fichier de configuration              </translation>
    </message>
    <message>
        <source>Optionen [%s]</source>
        <translation>Options [%s]</translation>
    </message>
    <message>
        <source>MDE Datenübertragungsprogramm</source>
        <translation>Logiciel de transfert de données MDE</translation>
    </message>
    <message>
        <source>V 1.19 28.November 2011</source>
        <translation>V 1.19 28 novembre 2011</translation>
    </message>
    <message>
        <source>Fehler:  </source>
        <translation>Erreur:  </translation>
    </message>
    <message>
        <source>Warte auf Datenempfang...                 </source>
        <translation>Attente de réception de données...        </translation>
    </message>
    <message>
        <source>Zusätzliche Konvertierung läuft bereits
<byte value="xd"/>bzw. wurde nicht korrekt beendet!</source>
        <translation>La conversion supplémentaire est déjà en cours
<byte value="xd"/>ou ne s&apos;est pas terminée correctement !</translation>
    </message>
    <message>
        <source>Zusätzliche Konvertierung konnte nicht gestartet werden!</source>
        <translation>Impossible de lancer la conversion supplémentaire !</translation>
    </message>
    <message>
        <source>Konvertierung aufgrund fehlender Vorgaben nicht möglich !</source>
        <translation>Conversion impossible faute de paramètres !</translation>
    </message>
    <message>
        <source>Quorrin läuft bereits</source>
        <translation>Quorrin est déjà en cours d&apos;exécution</translation>
    </message>
    <message>
        <source>Dateiname %s wird benutzt</source>
        <translation>Le nom de fichier %s est utilisé</translation>
    </message>
    <message>
        <source>Zeile: </source>
        <translation>Ligne: </translation>
    </message>
    <message>
        <source>Empfangspfad für Daten ungültig!</source>
        <translation>Chemin de réception des données invalide !</translation>
    </message>
    <message>
        <source>Pfad für Log-Datei ungültig</source>
        <translation>Chemin du fichier journal invalide</translation>
    </message>
    <message>
        <source>Pfad für Temp-Datei ungültig</source>
        <translation>Chemin du fichier temporaire invalide</translation>
    </message>
</context>
<context>
    <name>TInfoForm</name>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Empfängt die Daten mobiler Datenerfassungsgeräte (MDE) über Kabel, Infrarot, Modem oder ActiveSync, speichert sie im Empfangsverzeichnis und konvertiert sie auf Wunsch in Textdateien.</source>
        <translation>Reçoit les données des terminaux de saisie mobiles (MDE) par câble, infrarouge, modem ou ActiveSync, les enregistre dans le répertoire de réception et les convertit sur demande en fichiers texte.</translation>
    </message>
    <message>
        <source>Einstellungen und Konvertierungen sind nach einem Start mit /C über das Menü erreichbar.</source>
        <translation>Après un démarrage avec /C, les paramètres et les conversions sont accessibles par le menu.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TRecForm</name>
    <message>
        <source>Quorrin32</source>
        <translation>Quorrin32</translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Sende-/Empfangsparameter</source>
        <translation>Paramètres d&apos;émission/réception</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Status der Datenübertragung</source>
        <translation>État de la transmission des données</translation>
    </message>
    <message>
        <source>Verzeichnisse</source>
        <translation>Répertoires</translation>
    </message>
    <message>
        <source>Verzeichnis für empfangene Dateien und Log-Dateiname</source>
        <translation>Répertoire des fichiers reçus et nom du fichier journal</translation>
    </message>
    <message>
        <source>Empfang:</source>
        <translation>Réception:</translation>
    </message>
    <message>
        <source>Log-Datei:</source>
        <translation>Journal:</translation>
    </message>
    <message>
        <source>&amp;Konvertierung</source>
        <translation>&amp;Conversion</translation>
    </message>
    <message>
        <source>&amp;Schließen</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Programm beenden </source>
        <translation>Quitter le programme </translation>
    </message>
    <message>
        <source>&amp;Optionen</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>&amp;keine</source>
        <translation>&amp;aucune</translation>
    </message>
    <message>
        <source>automatisch &amp;Harnveld</source>
        <translation>automatique &amp;Harnveld</translation>
    </message>
    <message>
        <source>automatisch &amp;benutzerdefiniert</source>
        <translation>automatique &amp;personnalisée</translation>
    </message>
    <message>
        <source>&amp;manuell...</source>
        <translation>&amp;manuelle...</translation>
    </message>
    <message>
        <source>DAT-Datei (*.dat)|*.dat</source>
        <translation>Fichier DAT (*.dat)|*.dat</translation>
    </message>
    <message>
        <source>&amp;Konfiguration...</source>
        <translation>&amp;Configuration...</translation>
    </message>
    <message>
        <source>&amp;Zuordnung...</source>
        <translation>&amp;Affectation...</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>Informationsfenster</source>
        <translation>Fenêtre d&apos;information</translation>
    </message>
</context>
<context>
    <name>StoreReceivedData</name>
    <message>
        <source>Keine freie ZEMREC-Nummer (001 bis 255 belegt)! Die empfangenen Daten bleiben in %s.</source>
        <translation>Aucun numéro ZEMREC libre (001 à 255 occupés) ! Les données reçues restent dans %s.</translation>
    </message>
</context>
<context>
    <name>TOptionsForm</name>
    <message>
        <source>&apos;%s&apos; ist kein gültiger ganzzahliger Wert</source>
        <translation>&apos;%s&apos; n&apos;est pas une valeur entière valide</translation>
    </message>
    <message>
        <source>Fehler beim Schreiben der Datei &apos;%s&apos;</source>
        <translation>Erreur lors de l&apos;écriture du fichier &apos;%s&apos;</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Unbekannter Fehler</source>
        <translation>Erreur inconnue</translation>
    </message>
</context>
</TS>
