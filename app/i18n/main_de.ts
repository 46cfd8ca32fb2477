<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About QevGraph</source>
        <translation>Über QevGraph</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>No thermometer is selected.</source>
        <translation>Kein Thermometer ausgewählt.</translation>
    </message>
    <message>
        <source>Thermometer %1, firmware release not known.</source>
        <translation>Thermometer %1, Firmware-Version unbekannt.</translation>
    </message>
    <message>
        <source>Thermometer %1, firmware release %2.</source>
        <translation>Thermometer %1, Firmware-Version %2.</translation>
    </message>
    <message>
        <source>The program for the qev two-channel USB precision resistance thermometer.</source>
        <translation>Das Programm für das zweikanalige USB-Präzisions-Widerstandsthermometer qev.</translation>
    </message>
    <message>
        <source>QevGraph and qevctl are free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later); the device library libqev under the GNU Lesser General Public License, version 2.1 or later (LGPL-2.1-or-later). They come with no warranty.</source>
        <translation>QevGraph und qevctl sind freie Software unter der GNU General Public License, Version 3 oder später (GPL-3.0-or-later); die Gerätebibliothek libqev unter der GNU Lesser General Public License, Version 2.1 oder später (LGPL-2.1-or-later). Sie werden ohne jede Gewährleistung geliefert.</translation>
    </message>
    <message>
        <source>Built on:</source>
        <translation>Verwendet:</translation>
    </message>
</context>
<context>
    <name>BrokerLink</name>
    <message>
        <source>The broker&apos;s URL %1 cannot be used: %2</source>
        <translation>Die URL %1 des Brokers ist nicht verwendbar: %2</translation>
    </message>
    <message>
        <source>The topic prefix %1 cannot be used: %2</source>
        <translation>Das Themenpräfix %1 ist nicht verwendbar: %2</translation>
    </message>
    <message>
        <source>The broker&apos;s password could not be read from the desktop&apos;s secret store (%1); connecting without it.</source>
        <translation>Das Passwort des Brokers konnte nicht aus dem Schlüsselbund des Desktops gelesen werden (%1); die Verbindung wird ohne Passwort aufgebaut.</translation>
    </message>
    <message>
        <source>MQTT: connecting</source>
        <translation>MQTT: verbinde</translation>
    </message>
    <message>
        <source>MQTT: connected</source>
        <translation>MQTT: verbunden</translation>
    </message>
    <message>
        <source>MQTT: disconnected (%1)</source>
        <translation>MQTT: getrennt (%1)</translation>
    </message>
    <message>
        <source>, samples waiting: %1</source>
        <translation>, wartende Messwerte: %1</translation>
    </message>
    <message>
        <source>MQTT: not connected</source>
        <translation>MQTT: nicht verbunden</translation>
    </message>
    <message>
        <source>MQTT: waiting for Record</source>
        <translation>MQTT: wartet auf die Aufzeichnung</translation>
    </message>
</context>
<context>
    <name>CalculatorMessage</name>
    <message>
        <source>T std</source>
        <comment>IDS_0</comment>
        <translation>T Normal</translation>
    </message>
    <message>
        <source>Ohm</source>
        <comment>IDS_1</comment>
        <translation>Ohm</translation>
    </message>
    <message>
        <source>Factors for Callendar-van Dusen equations</source>
        <comment>IDS_2</comment>
        <translation>Koeffizienten der Callendar-Van-Dusen-Gleichungen</translation>
    </message>
    <message>
        <source>Factors copied to clipboard</source>
        <comment>IDS_3</comment>
        <translation>Koeffizienten in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>|Δmax| = %1.3f in row %d</source>
        <comment>IDS_4</comment>
        <translation>|Δmax| = %1.3f in Zeile %d</translation>
    </message>
    <message>
        <source>The input string is not a number</source>
        <comment>IDS_9</comment>
        <translation>Die Eingabe ist keine Zahl</translation>
    </message>
    <message>
        <source>Not enough data
to calculate the factor values</source>
        <comment>IDS_12</comment>
        <translation>Nicht genug Daten,
um die Koeffizienten zu berechnen</translation>
    </message>
    <message>
        <source>Failed to load calibration data</source>
        <comment>IDS_19</comment>
        <translation>Die Kalibrierdaten konnten nicht geladen werden</translation>
    </message>
</context>
<context>
    <name>CompletionDispatch</name>
    <message>
        <source>The thermometer refused the request:
%1</source>
        <translation>Das Thermometer hat die Anfrage abgelehnt:
%1</translation>
    </message>
</context>
<context>
    <name>DeviceQuestion</name>
    <message>
        <source>(no serial number)</source>
        <translation>(ohne Seriennummer)</translation>
    </message>
    <message>
        <source>Thermometer %1, channel %2</source>
        <translation>Thermometer %1, Kanal %2</translation>
    </message>
    <message>
        <source>Thermometer %1, channels 1 and 2</source>
        <translation>Thermometer %1, Kanäle 1 und 2</translation>
    </message>
    <message>
        <source>Thermometer %1</source>
        <translation>Thermometer %1</translation>
    </message>
</context>
<context>
    <name>DeviceSelection</name>
    <message>
        <source>No thermometer connected</source>
        <translation>Kein Thermometer angeschlossen</translation>
    </message>
    <message>
        <source>A qev thermometer is connected (%1), but this user may not read and write it, so QevGraph cannot talk to it.

Install the udev rule once, then unplug the thermometer and plug it in again:

%2</source>
        <translation>Ein qev-Thermometer ist angeschlossen (%1), aber dieser Benutzer darf es nicht lesen und beschreiben, daher kann QevGraph nicht mit ihm arbeiten.

Installieren Sie einmal die udev-Regel, ziehen Sie dann das Thermometer ab und stecken Sie es wieder ein:

%2</translation>
    </message>
    <message>
        <source>%1 (in use by another program)</source>
        <translation>%1 (von einem anderen Programm belegt)</translation>
    </message>
    <message>
        <source>%1 (in use by another program, pid %2)</source>
        <translation>%1 (von einem anderen Programm belegt, PID %2)</translation>
    </message>
    <message>
        <source>%1 (in use by %2, pid %3)</source>
        <translation>%1 (von %2 belegt, PID %3)</translation>
    </message>
    <message>
        <source>%1 (no access for this user)</source>
        <translation>%1 (kein Zugriff für diesen Benutzer)</translation>
    </message>
</context>
<context>
    <name>DocumentActions</name>
    <message>
        <source>Save QEV data to file</source>
        <translation>QEV-Daten in Datei speichern</translation>
    </message>
    <message>
        <source>QEV data files (*.qev);;All files (*)</source>
        <translation>QEV-Datendateien (*.qev);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Recovery journal failed: %1</source>
        <translation>Wiederherstellungsjournal fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The recording can no longer be kept safe against a crash (%1). Recording goes on; save the data to keep them.</source>
        <translation>Die Aufzeichnung ist nicht mehr gegen einen Absturz gesichert (%1). Die Aufzeichnung läuft weiter; speichern Sie die Daten, um sie zu behalten.</translation>
    </message>
    <message>
        <source>A recording from %1 (%2 samples) was not saved. Recover it?</source>
        <translation>Eine Aufzeichnung vom %1 (%2 Messwerte) wurde nicht gespeichert. Wiederherstellen?</translation>
    </message>
    <message>
        <source>The last line of the recording was cut off when the program ended; every complete line was recovered.</source>
        <translation>Die letzte Zeile der Aufzeichnung wurde beim Programmende abgeschnitten; alle vollständigen Zeilen wurden wiederhergestellt.</translation>
    </message>
    <message>
        <source>Autosave failed: %1</source>
        <translation>Automatisches Speichern fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Open QEV data file</source>
        <translation>QEV-Datendatei öffnen</translation>
    </message>
    <message>
        <source>QEV data files (*.qev);;Previous version files (*.csv);;All files (*)</source>
        <translation>QEV-Datendateien (*.qev);;Dateien der Vorversion (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The line is longer than %1 characters. The plot is not loaded.</source>
        <translation>Die Zeile ist länger als %1 Zeichen. Das Diagramm wird nicht geladen.</translation>
    </message>
    <message>
        <source>The file %1 cannot be read:
%2</source>
        <translation>Die Datei %1 kann nicht gelesen werden:
%2</translation>
    </message>
    <message>
        <source>Plot export</source>
        <translation>Diagramm exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>recovered</source>
        <translation>wiederhergestellt</translation>
    </message>
    <message>
        <source>recovered from %1</source>
        <translation>wiederhergestellt aus %1</translation>
    </message>
    <message>
        <source>Unsaved recordings still in %1: %2 (a start without --record offers them).</source>
        <translation>Nicht gespeicherte Aufzeichnungen noch in %1: %2 (ein Start ohne --record bietet sie an).</translation>
    </message>
    <message>
        <source>Unsaved recordings still in %1: %2 (offered at the next start).</source>
        <translation>Nicht gespeicherte Aufzeichnungen noch in %1: %2 (werden beim nächsten Start angeboten).</translation>
    </message>
    <message>
        <source>The recording in %1 cannot be recovered; it stays there.
%2</source>
        <translation>Die Aufzeichnung in %1 kann nicht wiederhergestellt werden; sie bleibt dort.
%2</translation>
    </message>
    <message>
        <source>It does not begin with a header line: &quot;&gt;&quot; followed by a date and time, such as &gt;14.12.2012 10:20:30.</source>
        <translation>Sie beginnt nicht mit einer Kopfzeile: „&gt;“, gefolgt von Datum und Uhrzeit, etwa &gt;14.12.2012 10:20:30.</translation>
    </message>
    <message>
        <source>Its header line &quot;%1&quot; holds no date and time that can be read (day.month.year hours:minutes:seconds, such as &gt;14.12.2012 10:20:30).</source>
        <translation>Ihre Kopfzeile „%1“ enthält kein lesbares Datum mit Uhrzeit (Tag.Monat.Jahr Stunden:Minuten:Sekunden, etwa &gt;14.12.2012 10:20:30).</translation>
    </message>
    <message>
        <source>None of its %1 sample lines holds a number.</source>
        <translation>Keine ihrer %1 Messwertzeilen enthält eine Zahl.</translation>
    </message>
    <message>
        <source>No line after the header is a sample: day, time, T1, R1, T2, R2, separated by &quot;;&quot; or spaces.</source>
        <translation>Keine Zeile nach der Kopfzeile ist ein Messwert: Tag, Uhrzeit, T1, R1, T2, R2, getrennt durch „;“ oder Leerzeichen.</translation>
    </message>
    <message>
        <source>No line is a sample: time, T1, R1, T2, R2, separated by &quot;;&quot; or spaces.</source>
        <translation>Keine Zeile ist ein Messwert: Uhrzeit, T1, R1, T2, R2, getrennt durch „;“ oder Leerzeichen.</translation>
    </message>
    <message>
        <source>No samples were found in %1.</source>
        <translation>In %1 wurden keine Messwerte gefunden.</translation>
    </message>
    <message>
        <source>Export for analysis</source>
        <translation>Für Analyse exportieren</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>QevGraph help</source>
        <translation>QevGraph-Hilfe</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Hilfetext</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Pick the thermometer under Devices in the tool bar or the Device menu; when only one is connected it is picked by itself.</source>
        <translation>Wählen Sie das Thermometer unter „Geräte“ in der Werkzeugleiste oder im Menü „Gerät“; ist nur eines angeschlossen, wird es von selbst gewählt.</translation>
    </message>
    <message>
        <source>Record polls it and draws T1, R1, T2 and R2 on the Chart page; the Values page lists the samples. Click a line on the chart for a point&apos;s value (left button) or the mean and standard deviation of what is in view (right button).</source>
        <translation>„Aufzeichnen“ fragt es ab und zeichnet T1, R1, T2 und R2 auf der Seite „Diagramm“; die Seite „Messwerte“ listet die Messwerte auf. Ein Klick auf eine Kurve zeigt den Wert eines Punktes (linke Taste) oder Mittelwert und Standardabweichung des sichtbaren Teils (rechte Taste).</translation>
    </message>
    <message>
        <source>Save writes the recording as a .qev file; Open reads .qev files and the previous version&apos;s .csv files, which can also be dropped onto the window. Export to CSV writes a file for spreadsheets with your decimal separator.</source>
        <translation>„Speichern“ schreibt die Aufzeichnung als .qev-Datei; „Öffnen“ liest .qev-Dateien und die .csv-Dateien der Vorversion, die man auch auf das Fenster ziehen kann. „Als CSV exportieren“ schreibt eine Datei für Tabellenkalkulationen mit Ihrem Dezimaltrennzeichen.</translation>
    </message>
    <message>
        <source>Stretches, beside the chart, finds where both channels hold still; Send to calculator puts them into the factor calculator (Factors calculation in the Device menu or on the Calibration page), which fits new Callendar-van Dusen factors.</source>
        <translation>„Abschnitte“ neben dem Diagramm findet, wo beide Kanäle stabil sind (die Vergleichsmessung im Bad); „An den Rechner“ übergibt sie dem Koeffizientenrechner („Koeffizienten berechnen“ im Menü „Gerät“ oder auf der Seite „Kalibrierung“), der neue Callendar-Van-Dusen-Koeffizienten anpasst.</translation>
    </message>
    <message>
        <source>The Settings, Calibration, Log and Script pages read and change the thermometer; the Console page talks to it directly.</source>
        <translation>Die Seiten „Einstellungen“, „Kalibrierung“, „Speicher“ und „Skript“ lesen und ändern das Thermometer; die Seite „Konsole“ spricht direkt mit ihm.</translation>
    </message>
    <message>
        <source>Using QevGraph</source>
        <translation>QevGraph benutzen</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Tastatur</translation>
    </message>
    <message>
        <source>Record or stop (Chart and Values pages)</source>
        <translation>Aufzeichnen oder stoppen (Seiten „Diagramm“ und „Messwerte“)</translation>
    </message>
    <message>
        <source>Copy the chart (Chart page) or the selected text</source>
        <translation>Das Diagramm (Seite „Diagramm“) oder den markierten Text kopieren</translation>
    </message>
    <message>
        <source>Close the calculator (also Esc)</source>
        <translation>Den Rechner schließen (auch Esc)</translation>
    </message>
    <message>
        <source>Alt+underlined letter</source>
        <translation>Alt+unterstrichener Buchstabe</translation>
    </message>
    <message>
        <source>The menu, button or field of that label</source>
        <translation>Das Menü, die Schaltfläche oder das Feld dieser Beschriftung</translation>
    </message>
    <message>
        <source>More in the manual page: man QevGraph</source>
        <translation>Mehr in der Handbuchseite: man QevGraph</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Chart</source>
        <translation>Diagramm</translation>
    </message>
    <message>
        <source>Values</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Speicher</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>Skript</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Console</source>
        <translation>Konsole</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>&amp;Gerät</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>L&amp;anguage</source>
        <translation>S&amp;prache</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Tool bar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Öffnen...</translation>
    </message>
    <message>
        <source>Open chart</source>
        <translation>Diagramm öffnen</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save the chart, choosing the file (Ctrl+Shift+S); Ctrl+S saves to the current file</source>
        <translation>Das Diagramm speichern und dabei die Datei wählen (Strg+Umschalt+S); Strg+S speichert in die aktuelle Datei</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save the chart</source>
        <translation>Das Diagramm speichern</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Drucken...</translation>
    </message>
    <message>
        <source>Print the chart (Ctrl+P)</source>
        <translation>Das Diagramm drucken (Strg+P)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the chart to the clipboard</source>
        <translation>Das Diagramm in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>&amp;Export to CSV...</source>
        <translation>&amp;Als CSV exportieren...</translation>
    </message>
    <message>
        <source>Plot export to CSV</source>
        <translation>Das Diagramm als CSV exportieren</translation>
    </message>
    <message>
        <source>&amp;App settings...</source>
        <translation>&amp;Programmeinstellungen...</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Programmeinstellungen</translation>
    </message>
    <message>
        <source>&amp;Devices</source>
        <translation>&amp;Geräte</translation>
    </message>
    <message>
        <source>List of connected devices</source>
        <translation>Liste der angeschlossenen Geräte</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Factors calculation...</source>
        <translation>&amp;Koeffizienten berechnen...</translation>
    </message>
    <message>
        <source>C&amp;hart</source>
        <translation>&amp;Diagramm</translation>
    </message>
    <message>
        <source>&amp;Values</source>
        <translation>&amp;Messwerte</translation>
    </message>
    <message>
        <source>S&amp;ettings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Speicher</translation>
    </message>
    <message>
        <source>&amp;Script</source>
        <translation>S&amp;kript</translation>
    </message>
    <message>
        <source>&amp;Calibration</source>
        <translation>K&amp;alibrierung</translation>
    </message>
    <message>
        <source>C&amp;onsole</source>
        <translation>K&amp;onsole</translation>
    </message>
    <message>
        <source>&amp;About QevGraph</source>
        <translation>&amp;Über QevGraph</translation>
    </message>
    <message>
        <source>The file %1 no longer exists; it is taken off the list.</source>
        <translation>Die Datei %1 gibt es nicht mehr; sie wird aus der Liste genommen.</translation>
    </message>
    <message>
        <source>Click to switch the language</source>
        <translation>Klicken, um die Sprache zu wechseln</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>The settings were not read (%1): the defaults apply, and the file is left as it is.</source>
        <translation>Die Einstellungen wurden nicht gelesen (%1): es gelten die Voreinstellungen, und die Datei bleibt, wie sie ist.</translation>
    </message>
    <message>
        <source>Record &amp;all</source>
        <translation>&amp;Alle aufzeichnen</translation>
    </message>
    <message>
        <source>Record every connected thermometer at once, each into a file of its own</source>
        <translation>Alle angeschlossenen Thermometer zugleich aufzeichnen, jedes in eine eigene Datei</translation>
    </message>
    <message>
        <source>the program was ended by a signal</source>
        <translation>das Programm wurde durch ein Signal beendet</translation>
    </message>
    <message>
        <source>Every sample as CSV for pandas, R or a spreadsheet: a header row, ISO 8601 times, the decimal point</source>
        <translation>Alle Messwerte als CSV für pandas, R oder eine Tabellenkalkulation: Kopfzeile, Zeiten nach ISO 8601, Dezimalpunkt</translation>
    </message>
    <message>
        <source>Export for ana&amp;lysis...</source>
        <translation>Für Ana&amp;lyse exportieren...</translation>
    </message>
    <message>
        <source>Open re&amp;mote thermometer...</source>
        <translation>&amp;Entferntes Thermometer öffnen...</translation>
    </message>
    <message>
        <source>The broker&apos;s password could not be kept in the desktop&apos;s secret store: %1</source>
        <translation>Das Passwort des Brokers konnte nicht im Schlüsselbund des Desktops gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Open remote thermometer</source>
        <translation>Entferntes Thermometer öffnen</translation>
    </message>
    <message>
        <source>The thermometer&apos;s URL at the broker (mqtt://HOST[:PORT]/PREFIX/SERIAL, or mqtts:// for TLS):</source>
        <translation>Die URL des Thermometers beim Broker (mqtt://HOST[:PORT]/PRÄFIX/SERIENNUMMER, oder mqtts:// für TLS):</translation>
    </message>
    <message>
        <source>The remote thermometer %1 cannot be opened: %2</source>
        <translation>Das entfernte Thermometer %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>the URL names no serial number</source>
        <translation>die URL nennt keine Seriennummer</translation>
    </message>
    <message>
        <source>The broker&apos;s password could not be read from the desktop&apos;s secret store (%1); connecting without it.</source>
        <translation>Das Passwort des Brokers konnte nicht aus dem Schlüsselbund des Desktops gelesen werden (%1); die Verbindung wird ohne Passwort aufgebaut.</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>Failed to initialize qev.dll</source>
        <comment>IDS_0</comment>
        <translation>qev.dll konnte nicht initialisiert werden</translation>
    </message>
    <message>
        <source>Click on the chart:
 - left button to get coordinates;
 - right button to get mean value and RMS;</source>
        <comment>IDS_1</comment>
        <translation>Klick in das Diagramm:
 - linke Taste für die Koordinaten;
 - rechte Taste für Mittelwert und Standardabweichung;</translation>
    </message>
    <message>
        <source>The data has been changed. Save changes?</source>
        <comment>IDS_2</comment>
        <translation>Die Daten wurden geändert. Änderungen speichern?</translation>
    </message>
    <message>
        <source>Thermometer: </source>
        <comment>IDS_3</comment>
        <translation>Thermometer: </translation>
    </message>
    <message>
        <source>Thermometer: not selected</source>
        <comment>IDS_4</comment>
        <translation>Thermometer: nicht ausgewählt</translation>
    </message>
    <message>
        <source>Rec&amp;ord</source>
        <comment>IDS_5</comment>
        <translation>A&amp;ufzeichnen</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <comment>IDS_6</comment>
        <translation>Sto&amp;pp</translation>
    </message>
    <message>
        <source>Data not saved will be lost. Open the file anyway?</source>
        <comment>IDS_7</comment>
        <translation>Nicht gespeicherte Daten gehen verloren. Die Datei trotzdem öffnen?</translation>
    </message>
    <message>
        <source>Previous version of the software will be loaded</source>
        <comment>IDS_8</comment>
        <translation>Eine Datei der Vorversion des Programms wird geladen</translation>
    </message>
    <message>
        <source>All measured data will be lost.
Proceed?</source>
        <comment>IDS_9</comment>
        <translation>Alle Messdaten gehen verloren.
Fortfahren?</translation>
    </message>
    <message>
        <source>Nope</source>
        <comment>IDS_10</comment>
        <translation>Keiner</translation>
    </message>
    <message>
        <source>File format error. Line </source>
        <comment>IDS_12</comment>
        <translation>Fehler im Dateiformat. Zeile </translation>
    </message>
    <message>
        <source>Void</source>
        <comment>IDS_13</comment>
        <translation>Leer</translation>
    </message>
    <message>
        <source>  (Mean value сopied to clipboard)</source>
        <comment>IDS_14</comment>
        <translation>  (Mittelwert in die Zwischenablage kopiert)</translation>
    </message>
    <message>
        <source>Invalid factor values</source>
        <comment>IDS_15</comment>
        <translation>Ungültige Koeffizienten</translation>
    </message>
    <message>
        <source>The factors will be changed.
Proceed?</source>
        <comment>IDS_16</comment>
        <translation>Die Koeffizienten werden geändert.
Fortfahren?</translation>
    </message>
    <message>
        <source>Invalid settings</source>
        <comment>IDS_17</comment>
        <translation>Ungültige Einstellungen</translation>
    </message>
    <message>
        <source>Settings will be changed.
Proceed?</source>
        <comment>IDS_18</comment>
        <translation>Die Einstellungen werden geändert.
Fortfahren?</translation>
    </message>
    <message>
        <source>The plot is not loaded. Error code: </source>
        <comment>IDS_19</comment>
        <translation>Das Diagramm wird nicht geladen. Fehlercode: </translation>
    </message>
    <message>
        <source>Data not saved will be lost. Read the log and put it on the chart in any case?</source>
        <comment>IDS_21</comment>
        <translation>Nicht gespeicherte Daten gehen verloren. Den Speicher trotzdem lesen und im Diagramm zeigen?</translation>
    </message>
    <message>
        <source>The log in the device will be deleted.
Proceed?</source>
        <comment>IDS_22</comment>
        <translation>Der Speicher im Gerät wird gelöscht.
Fortfahren?</translation>
    </message>
    <message>
        <source>Failed to load file</source>
        <comment>IDS_23</comment>
        <translation>Die Datei konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>The script in the device will be updated.
Proceed?</source>
        <comment>IDS_24</comment>
        <translation>Das Skript im Gerät wird aktualisiert.
Fortfahren?</translation>
    </message>
    <message>
        <source>The script in the device will be deleted.
Proceed?</source>
        <comment>IDS_25</comment>
        <translation>Das Skript im Gerät wird gelöscht.
Fortfahren?</translation>
    </message>
    <message>
        <source>Failed to safe file</source>
        <comment>IDS_26</comment>
        <translation>Die Datei konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Invalid handle</source>
        <comment>IDS_27</comment>
        <translation>Ungültiges Geräte-Handle</translation>
    </message>
    <message>
        <source>Timeout</source>
        <comment>IDS_30</comment>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>Receive buffer overflow</source>
        <comment>IDS_31</comment>
        <translation>Überlauf des Empfangspuffers</translation>
    </message>
    <message>
        <source>Format error</source>
        <comment>IDS_32</comment>
        <translation>Formatfehler</translation>
    </message>
    <message>
        <source>Can&apos;t stop script execution</source>
        <comment>IDS_33</comment>
        <translation>Die Skriptausführung lässt sich nicht anhalten</translation>
    </message>
    <message>
        <source>Unknown pcount/psize parameters</source>
        <comment>IDS_34</comment>
        <translation>Unbekannte Parameter pcount/psize</translation>
    </message>
    <message>
        <source>Script size too large</source>
        <comment>IDS_35</comment>
        <translation>Das Skript ist zu groß</translation>
    </message>
    <message>
        <source>Operation failed.
Please try again</source>
        <comment>IDS_36</comment>
        <translation>Der Vorgang ist fehlgeschlagen.
Bitte noch einmal versuchen</translation>
    </message>
    <message>
        <source>Can&apos;t stop script execution</source>
        <comment>IDS_37</comment>
        <translation>Die Skriptausführung lässt sich nicht anhalten</translation>
    </message>
    <message>
        <source>Script flash memory parameters not defined</source>
        <comment>IDS_38</comment>
        <translation>Die Parameter des Skript-Flashspeichers sind nicht bestimmt</translation>
    </message>
    <message>
        <source>Script size too large</source>
        <comment>IDS_39</comment>
        <translation>Das Skript ist zu groß</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>IDS_41</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Script in the inner buffer does match the one in the device</source>
        <comment>IDS_42</comment>
        <translation>Das Skript im internen Puffer stimmt mit dem im Gerät überein</translation>
    </message>
    <message>
        <source>Script in the inner buffer does not match the one in the device</source>
        <comment>IDS_43</comment>
        <translation>Das Skript im internen Puffer stimmt nicht mit dem im Gerät überein</translation>
    </message>
    <message>
        <source>Sending the script to the device was successful</source>
        <comment>IDS_44</comment>
        <translation>Das Skript wurde erfolgreich in das Gerät geschrieben</translation>
    </message>
    <message>
        <source>Script removed</source>
        <comment>IDS_45</comment>
        <translation>Skript gelöscht</translation>
    </message>
    <message>
        <source>Failed to export</source>
        <comment>IDS_48</comment>
        <translation>Der Export ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>System call failed</source>
        <comment>IDS_28</comment>
        <translation>Ein Systemaufruf ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Invalid parameter or answer</source>
        <comment>IDS_29</comment>
        <translation>Ungültiger Parameter oder ungültige Antwort</translation>
    </message>
    <message>
        <source>Thermometer in use by another program</source>
        <comment>IDS_49</comment>
        <translation>Das Thermometer ist von einem anderen Programm belegt</translation>
    </message>
    <message>
        <source>No access to the thermometer</source>
        <comment>IDS_50</comment>
        <translation>Kein Zugriff auf das Thermometer</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Bildgröße</translation>
    </message>
    <message>
        <source> px</source>
        <translation> px</translation>
    </message>
    <message>
        <source>&amp;Width:</source>
        <translation>&amp;Breite:</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>&amp;Höhe:</translation>
    </message>
</context>
<context>
    <name>RecentFiles</name>
    <message>
        <source>No recent files</source>
        <translation>Keine zuletzt geöffneten Dateien</translation>
    </message>
    <message>
        <source>&amp;Clear the list</source>
        <translation>&amp;Liste leeren</translation>
    </message>
</context>
<context>
    <name>RecordAll</name>
    <message>
        <source>The recording of %1 has no file (%2): it is kept in memory only.</source>
        <translation>Die Aufzeichnung von %1 hat keine Datei (%2): sie bleibt nur im Speicher.</translation>
    </message>
</context>
<context>
    <name>RemoteView</name>
    <message>
        <source>; the thermometer is offline</source>
        <translation>; das Thermometer ist offline</translation>
    </message>
    <message>
        <source>Remote thermometer: %1</source>
        <translation>Entferntes Thermometer: %1</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>App settings</source>
        <translation>Programmeinstellungen</translation>
    </message>
    <message>
        <source>&amp;Polling rate, sec</source>
        <translation>&amp;Abfrageintervall, s</translation>
    </message>
    <message>
        <source>&amp;Autosave every</source>
        <translation>Automatisch &amp;speichern alle</translation>
    </message>
    <message>
        <source>Autosave period, minutes</source>
        <translation>Intervall des automatischen Speicherns, Minuten</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;bbrechen</translation>
    </message>
    <message>
        <source>C&amp;hart</source>
        <translation>&amp;Diagramm</translation>
    </message>
    <message>
        <source>Temperatures on a left axis in the thermometer&apos;s unit, resistances on the right axis in Ω, each scaled to what is in view</source>
        <translation>Temperaturen auf einer linken Achse in der Einheit des Thermometers, Widerstände auf der rechten Achse in Ω, jede nach dem Sichtbaren skaliert</translation>
    </message>
    <message>
        <source>Temperatures and resistances on t&amp;wo axes</source>
        <translation>Temperaturen und Widerstände auf &amp;zwei Achsen</translation>
    </message>
    <message>
        <source>Channel co&amp;lours</source>
        <translation>&amp;Kanalfarben</translation>
    </message>
    <message>
        <source>On a dark desktop either set is lightened where a line would not stand out</source>
        <translation>Auf einem dunklen Desktop wird jeder Satz dort aufgehellt, wo eine Linie nicht hervorträte</translation>
    </message>
    <message>
        <source>Blue, red, green, black (qev.ini)</source>
        <translation>Blau, Rot, Grün, Schwarz (qev.ini)</translation>
    </message>
    <message>
        <source>Safe for colour-blind eyes</source>
        <translation>Für Farbfehlsichtige unterscheidbar</translation>
    </message>
    <message>
        <source>&amp;Difference channel</source>
        <translation>D&amp;ifferenzkanal</translation>
    </message>
    <message>
        <source>The fifth series of the chart, shown with its check box in the legend</source>
        <translation>Die fünfte Reihe des Diagramms, mit ihrem Kästchen in der Legende gezeigt</translation>
    </message>
    <message>
        <source>Publish to a &amp;broker (MQTT)</source>
        <translation>An einen Broker s&amp;enden (MQTT)</translation>
    </message>
    <message>
        <source>&amp;URL</source>
        <translation>&amp;URL</translation>
    </message>
    <message>
        <source>mqtt://HOST[:PORT]/PREFIX, or mqtts://... for TLS</source>
        <translation>mqtt://HOST[:PORT]/PRÄFIX, oder mqtts://... für TLS</translation>
    </message>
    <message>
        <source>Client &amp;ID</source>
        <translation>C&amp;lient-ID</translation>
    </message>
    <message>
        <source>Empty: qev-HOST; each thermometer adds its serial number</source>
        <translation>Leer: qev-HOST; jedes Thermometer hängt seine Seriennummer an</translation>
    </message>
    <message>
        <source>&amp;Topic prefix</source>
        <translation>&amp;Themenpräfix</translation>
    </message>
    <message>
        <source>Topics PREFIX/SERIAL/sample and PREFIX/SERIAL/status; empty: the URL&apos;s path, or qev</source>
        <translation>Themen PRÄFIX/SERIENNUMMER/sample und PRÄFIX/SERIENNUMMER/status; leer: der Pfad der URL, sonst qev</translation>
    </message>
    <message>
        <source>CA &amp;file</source>
        <translation>&amp;CA-Datei</translation>
    </message>
    <message>
        <source>TLS: the certificates to trust (PEM); empty: the system&apos;s</source>
        <translation>TLS: die vertrauenswürdigen Zertifikate (PEM); leer: die des Systems</translation>
    </message>
    <message>
        <source>Client c&amp;ertificate</source>
        <translation>Client-Ze&amp;rtifikat</translation>
    </message>
    <message>
        <source>TLS: a client certificate (PEM), optional</source>
        <translation>TLS: ein Client-Zertifikat (PEM), optional</translation>
    </message>
    <message>
        <source>Client &amp;key</source>
        <translation>Client-Schl&amp;üssel</translation>
    </message>
    <message>
        <source>TLS: the client certificate&apos;s key (PEM, not encrypted)</source>
        <translation>TLS: der Schlüssel des Client-Zertifikats (PEM, unverschlüsselt)</translation>
    </message>
    <message>
        <source>User &amp;name</source>
        <translation>Benutzer&amp;name</translation>
    </message>
    <message>
        <source>Passwo&amp;rd</source>
        <translation>Pass&amp;wort</translation>
    </message>
    <message>
        <source>Kept in the desktop&apos;s secret store, never in qev.ini</source>
        <translation>Im Schlüsselbund des Desktops gespeichert, nie in qev.ini</translation>
    </message>
</context>
<context>
    <name>StandardsDialog</name>
    <message>
        <source>The register of standards %1 holds entries that cannot be used; they are left out:</source>
        <translation>Das Verzeichnis der Normale %1 enthält Einträge, die nicht verwendbar sind; sie werden ausgelassen:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number.</source>
        <translation>„%1“ ist keine Zahl.</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
    <message>
        <source>Subrange %1 takes %2 coefficients, separated by commas.</source>
        <translation>Teilbereich %1 nimmt %2 Koeffizienten, durch Kommas getrennt.</translation>
    </message>
    <message>
        <source>Give the standard an ID of at most 64 characters.</source>
        <translation>Geben Sie dem Normal eine Kennung von höchstens 64 Zeichen.</translation>
    </message>
    <message>
        <source>R0 must be a positive number.</source>
        <translation>R0 muss eine positive Zahl sein.</translation>
    </message>
    <message>
        <source>An ITS-90 standard needs R(TPW) and the coefficients of at least one subrange.</source>
        <translation>Ein ITS-90-Normal braucht R(TPW) und die Koeffizienten mindestens eines Teilbereichs.</translation>
    </message>
    <message>
        <source>Dates are written yyyy-mm-dd.</source>
        <translation>Datumsangaben werden als jjjj-mm-tt geschrieben.</translation>
    </message>
    <message>
        <source>U must not be negative and k must be positive.</source>
        <translation>U darf nicht negativ und k muss positiv sein.</translation>
    </message>
    <message>
        <source>The range&apos;s low end must not lie above its high end.</source>
        <translation>Das untere Ende des Bereichs darf nicht über dem oberen liegen.</translation>
    </message>
    <message>
        <source>The ID %1 is taken by another standard.</source>
        <translation>Die Kennung %1 hat schon ein anderes Normal.</translation>
    </message>
    <message>
        <source>Remove the standard %1 from the register?</source>
        <translation>Das Normal %1 aus dem Verzeichnis entfernen?</translation>
    </message>
    <message>
        <source>The register of standards could not be written to %1.</source>
        <translation>Das Verzeichnis der Normale konnte nicht in %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>Reference standards</source>
        <translation>Bezugsnormale</translation>
    </message>
    <message>
        <source>Callendar-van Dusen (CVD)</source>
        <translation>Callendar-Van-Dusen (CVD)</translation>
    </message>
    <message>
        <source>ITS-90 (SPRT)</source>
        <translation>ITS-90 (SPRT)</translation>
    </message>
    <message>
        <source>Subrange</source>
        <translation>Teilbereich</translation>
    </message>
    <message>
        <source>Coefficients a, b, …</source>
        <translation>Koeffizienten a, b, …</translation>
    </message>
    <message>
        <source>Fill in the subranges the certificate gives; each point reads with the subrange that holds its temperature.</source>
        <translation>Tragen Sie die Teilbereiche ein, die der Kalibrierschein angibt; jeder Punkt wird mit dem Teilbereich ausgewertet, der seine Temperatur enthält.</translation>
    </message>
    <message>
        <source>R0, A, B, C</source>
        <translation>R0, A, B, C</translation>
    </message>
    <message>
        <source>Range, °C</source>
        <translation>Bereich, °C</translation>
    </message>
    <message>
        <source>yyyy-mm-dd</source>
        <translation>jjjj-mm-tt</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>L&amp;öschen</translation>
    </message>
    <message>
        <source>&amp;ID</source>
        <translation>&amp;Kennung</translation>
    </message>
    <message>
        <source>T&amp;ype</source>
        <translation>&amp;Typ</translation>
    </message>
    <message>
        <source>E&amp;quation</source>
        <translation>&amp;Gleichung</translation>
    </message>
    <message>
        <source>&amp;R(TPW), Ω</source>
        <translation>&amp;R(TPW), Ω</translation>
    </message>
    <message>
        <source>ITS-&amp;90 subranges</source>
        <translation>&amp;ITS-90-Teilbereiche</translation>
    </message>
    <message>
        <source>C&amp;ertificate</source>
        <translation>Ka&amp;librierschein</translation>
    </message>
    <message>
        <source>Issued &amp;by</source>
        <translation>Ausgestellt &amp;von</translation>
    </message>
    <message>
        <source>&amp;Traceability</source>
        <translation>R&amp;ückführung</translation>
    </message>
    <message>
        <source>Calibrated &amp;on</source>
        <translation>Kalibriert &amp;am</translation>
    </message>
    <message>
        <source>Due &amp;for calibration</source>
        <translation>Nächste Kalibrierung &amp;fällig</translation>
    </message>
    <message>
        <source>Expanded &amp;uncertainty U, mK</source>
        <translation>Erweiterte &amp;Unsicherheit U, mK</translation>
    </message>
    <message>
        <source>&amp;Coverage factor k</source>
        <translation>&amp;Erweiterungsfaktor k</translation>
    </message>
    <message>
        <source>Range, °C: low end</source>
        <translation>Bereich, °C: unteres Ende</translation>
    </message>
    <message>
        <source>Range, °C: high end</source>
        <translation>Bereich, °C: oberes Ende</translation>
    </message>
    <message>
        <source>ITS-90 subranges</source>
        <translation>ITS-90-Teilbereiche</translation>
    </message>
</context>
<context>
    <name>TransferGuard</name>
    <message>
        <source>A log download is running (%1 %).</source>
        <translation>Der Speicher wird gerade gelesen (%1 %).</translation>
    </message>
    <message>
        <source>A script download is running (%1 %).</source>
        <translation>Das Skript wird gerade gelesen (%1 %).</translation>
    </message>
    <message>
        <source>A script upload is running (%1 %).</source>
        <translation>Das Skript wird gerade geschrieben (%1 %).</translation>
    </message>
    <message>
        <source>A log download is running (%1 %). Wait until it ends?</source>
        <translation>Der Speicher wird gerade gelesen (%1 %). Warten, bis das Lesen endet?</translation>
    </message>
    <message>
        <source>A script download is running (%1 %). Wait until it ends?</source>
        <translation>Das Skript wird gerade gelesen (%1 %). Warten, bis das Lesen endet?</translation>
    </message>
    <message>
        <source>A script upload is running (%1 %). Wait until it ends?</source>
        <translation>Das Skript wird gerade geschrieben (%1 %). Warten, bis das Schreiben endet?</translation>
    </message>
    <message>
        <source>Ending the transfer early, then closing</source>
        <translation>Die Übertragung wird vorzeitig beendet, dann wird geschlossen</translation>
    </message>
    <message>
        <source>%1 % done, then closing</source>
        <translation>%1 % erledigt, dann wird geschlossen</translation>
    </message>
    <message>
        <source>%1 % done, then switching to %2</source>
        <translation>%1 % erledigt, dann wird zu %2 gewechselt</translation>
    </message>
</context>
</TS>
