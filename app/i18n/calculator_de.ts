<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CalculatorWindow</name>
    <message>
        <source>Factors for Callendar-van Dusen equations</source>
        <translation>Koeffizienten der Callendar-Van-Dusen-Gleichungen</translation>
    </message>
    <message>
        <source>Old &amp;factors</source>
        <translation>Bisherige &amp;Koeffizienten</translation>
    </message>
    <message>
        <source>Old factors, R0</source>
        <translation>Bisherige Koeffizienten, R0</translation>
    </message>
    <message>
        <source>Mandatory if the source data is temperature</source>
        <translation>Erforderlich, wenn die Ausgangsdaten Temperaturen sind</translation>
    </message>
    <message>
        <source>Old factors, A</source>
        <translation>Bisherige Koeffizienten, A</translation>
    </message>
    <message>
        <source>Old factors, B</source>
        <translation>Bisherige Koeffizienten, B</translation>
    </message>
    <message>
        <source>Old factors, C</source>
        <translation>Bisherige Koeffizienten, C</translation>
    </message>
    <message>
        <source>Read from channel</source>
        <translation>Aus Kanal übernehmen</translation>
    </message>
    <message>
        <source>Source data</source>
        <translation>Ausgangsdaten</translation>
    </message>
    <message>
        <source>&amp;Temperature</source>
        <translation>&amp;Temperatur</translation>
    </message>
    <message>
        <source>&amp;Resistance</source>
        <translation>&amp;Widerstand</translation>
    </message>
    <message>
        <source>Calibration points</source>
        <translation>Kalibrierpunkte</translation>
    </message>
    <message>
        <source>&amp;New factors</source>
        <translation>&amp;Neue Koeffizienten</translation>
    </message>
    <message>
        <source>New factors, R0</source>
        <translation>Neue Koeffizienten, R0</translation>
    </message>
    <message>
        <source>New factors, A</source>
        <translation>Neue Koeffizienten, A</translation>
    </message>
    <message>
        <source>New factors, B</source>
        <translation>Neue Koeffizienten, B</translation>
    </message>
    <message>
        <source>New factors, C</source>
        <translation>Neue Koeffizienten, C</translation>
    </message>
    <message>
        <source>Write to channel</source>
        <translation>In Kanal schreiben</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>Open calibration data</source>
        <translation>Kalibrierdaten öffnen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save calibration data (Ctrl+S)</source>
        <translation>Kalibrierdaten speichern (Strg+S)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Calculate</source>
        <translation>&amp;Berechnen</translation>
    </message>
    <message>
        <source>Calculate factors and errors</source>
        <translation>Koeffizienten und Abweichungen berechnen</translation>
    </message>
    <message>
        <source>&amp;Error</source>
        <translation>&amp;Abweichung</translation>
    </message>
    <message>
        <source>Calculate errors only</source>
        <translation>Nur die Abweichungen berechnen</translation>
    </message>
    <message>
        <source>Re&amp;port...</source>
        <translation>B&amp;ericht...</translation>
    </message>
    <message>
        <source>Write a calibration report (PDF)</source>
        <translation>Einen Kalibrierbericht schreiben (PDF)</translation>
    </message>
    <message>
        <source>No factors could be fitted to these points.</source>
        <translation>An diese Punkte ließen sich keine Koeffizienten anpassen.</translation>
    </message>
    <message>
        <source>The new factors give no temperature for the reading in row %1.</source>
        <translation>Die neuen Koeffizienten ergeben keine Temperatur für den Messwert in Zeile %1.</translation>
    </message>
    <message>
        <source>Open calibration file</source>
        <translation>Kalibrierdatei öffnen</translation>
    </message>
    <message>
        <source>Calibration files (*.clb);;All files (*)</source>
        <translation>Kalibrierdateien (*.clb);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Save calibration to file</source>
        <translation>Kalibrierung in Datei speichern</translation>
    </message>
    <message>
        <source>The calibration data could not be saved to %1.</source>
        <translation>Die Kalibrierdaten konnten nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Save calibration report</source>
        <translation>Kalibrierbericht speichern</translation>
    </message>
    <message>
        <source>PDF files (*.pdf);;All files (*)</source>
        <translation>PDF-Dateien (*.pdf);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The report could not be saved to %1.</source>
        <translation>Der Bericht konnte nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Available with the calibration page</source>
        <translation>Verfügbar mit der Seite Kalibrierung</translation>
    </message>
</context>
<context>
    <name>CalibrationReport</name>
    <message>
        <source>Calibration report</source>
        <translation>Kalibrierbericht</translation>
    </message>
    <message>
        <source>Calibration report: Callendar-van Dusen factors</source>
        <translation>Kalibrierbericht: Callendar-Van-Dusen-Koeffizienten</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
    <message>
        <source>Thermometer:</source>
        <translation>Thermometer:</translation>
    </message>
    <message>
        <source>not selected</source>
        <translation>nicht ausgewählt</translation>
    </message>
    <message>
        <source>Source data:</source>
        <translation>Ausgangsdaten:</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Resistance</source>
        <translation>Widerstand</translation>
    </message>
    <message>
        <source>Old factors</source>
        <translation>Bisherige Koeffizienten</translation>
    </message>
    <message>
        <source>New factors</source>
        <translation>Neue Koeffizienten</translation>
    </message>
    <message>
        <source>t std, °C</source>
        <translation>t Normal, °C</translation>
    </message>
    <message>
        <source>T QEV, °C</source>
        <translation>T QEV, °C</translation>
    </message>
    <message>
        <source>R QEV, Ohm</source>
        <translation>R QEV, Ohm</translation>
    </message>
    <message>
        <source>Δ, °C</source>
        <translation>Δ, °C</translation>
    </message>
    <message>
        <source>excluded</source>
        <translation>ausgeschlossen</translation>
    </message>
</context>
<context>
    <name>ResidualPlot</name>
    <message>
        <source>t std, °C</source>
        <translation>t Normal, °C</translation>
    </message>
    <message>
        <source>Δ, °C</source>
        <translation>Δ, °C</translation>
    </message>
</context>
</TS>
