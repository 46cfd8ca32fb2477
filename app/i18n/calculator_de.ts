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
        <source>Calibration points</source>
        <translation>Kalibrierpunkte</translation>
    </message>
    <message>
        <source>&amp;New factors</source>
        <translation>Ne&amp;ue Koeffizienten</translation>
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
        <translation>S&amp;peichern</translation>
    </message>
    <message>
        <source>&amp;Calculate</source>
        <translation>Bere&amp;chnen</translation>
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
        <translation>&amp;Bericht...</translation>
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
    <message>
        <source>The customer, the item, the conditions and the laboratory of the report</source>
        <translation>Auftraggeber, Gegenstand, Bedingungen und Labor des Berichts</translation>
    </message>
    <message>
        <source>The weighted fit could not be made: the new factors are the unweighted ones.</source>
        <translation>Die gewichtete Anpassung war nicht möglich: die neuen Koeffizienten sind die ungewichteten.</translation>
    </message>
    <message>
        <source>No t std from the reference resistance in rows %1</source>
        <translation>Kein t Normal aus dem Widerstand des Normals in den Zeilen %1</translation>
    </message>
    <message>
        <source>Kept in the history of %1</source>
        <translation>In der Historie von %1 abgelegt</translation>
    </message>
    <message>
        <source>The calibration could not be kept in the history %1.</source>
        <translation>Die Kalibrierung konnte nicht in der Historie %1 abgelegt werden.</translation>
    </message>
    <message>
        <source>The file beside it with the reference, uncertainties and report texts could not be read; the table is loaded without them.</source>
        <translation>Die Datei daneben mit Normal, Unsicherheiten und Berichtstexten konnte nicht gelesen werden; die Tabelle wird ohne sie geladen.</translation>
    </message>
    <message>
        <source>The reference, uncertainties and report texts could not be saved to %1.</source>
        <translation>Normal, Unsicherheiten und Berichtstexte konnten nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Report %1 written</source>
        <translation>Bericht %1 geschrieben</translation>
    </message>
    <message>
        <source>O&amp;ld factors</source>
        <translation>B&amp;isherige Koeffizienten</translation>
    </message>
    <message>
        <source>Temperat&amp;ure</source>
        <translation>Te&amp;mperatur</translation>
    </message>
    <message>
        <source>Resis&amp;tance</source>
        <translation>&amp;Widerstand</translation>
    </message>
    <message>
        <source>Report &amp;details...</source>
        <translation>B&amp;erichtsangaben...</translation>
    </message>
</context>
<context>
    <name>CertificateDialog</name>
    <message>
        <source>Dates are written yyyy-mm-dd.</source>
        <translation>Datumsangaben werden als jjjj-mm-tt geschrieben.</translation>
    </message>
    <message>
        <source>The table&apos;s step is a number of °C above 0.</source>
        <translation>Die Schrittweite der Tabelle ist eine Zahl in °C über 0.</translation>
    </message>
    <message>
        <source>Report details</source>
        <translation>Berichtsangaben</translation>
    </message>
    <message>
        <source>the next free number</source>
        <translation>die nächste freie Nummer</translation>
    </message>
    <message>
        <source>the selected thermometer</source>
        <translation>das ausgewählte Thermometer</translation>
    </message>
    <message>
        <source>yyyy-mm-dd; empty: the day of the report</source>
        <translation>jjjj-mm-tt; leer: der Tag des Berichts</translation>
    </message>
    <message>
        <source>chosen from the range</source>
        <translation>aus dem Bereich gewählt</translation>
    </message>
    <message>
        <source>bath, ambient temperature, humidity</source>
        <translation>Bad, Umgebungstemperatur, Luftfeuchte</translation>
    </message>
    <message>
        <source>Report &amp;number</source>
        <translation>Ber&amp;ichtsnummer</translation>
    </message>
    <message>
        <source>C&amp;ustomer</source>
        <translation>A&amp;uftraggeber</translation>
    </message>
    <message>
        <source>&amp;Customer&apos;s address</source>
        <translation>A&amp;nschrift des Auftraggebers</translation>
    </message>
    <message>
        <source>&amp;Sensor type</source>
        <translation>Sens&amp;ortyp</translation>
    </message>
    <message>
        <source>S&amp;ensor serial number</source>
        <translation>S&amp;eriennummer des Sensors</translation>
    </message>
    <message>
        <source>&amp;Readout serial number</source>
        <translation>&amp;Seriennummer des Anzeigegeräts</translation>
    </message>
    <message>
        <source>C&amp;hannel</source>
        <translation>&amp;Kanal</translation>
    </message>
    <message>
        <source>Cond&amp;itions</source>
        <translation>&amp;Bedingungen</translation>
    </message>
    <message>
        <source>&amp;Date of calibration</source>
        <translation>&amp;Datum der Kalibrierung</translation>
    </message>
    <message>
        <source>Per&amp;formed by</source>
        <translation>Durchgeführt &amp;von</translation>
    </message>
    <message>
        <source>Approved &amp;by</source>
        <translation>&amp;Genehmigt von</translation>
    </message>
    <message>
        <source>Re&amp;marks</source>
        <translation>Be&amp;merkungen</translation>
    </message>
    <message>
        <source>R-&amp;T table step, °C</source>
        <translation>Schrittweite der R-&amp;T-Tabelle, °C</translation>
    </message>
    <message>
        <source>Lab&amp;oratory</source>
        <translation>&amp;Labor</translation>
    </message>
    <message>
        <source>&amp;Laboratory&apos;s address</source>
        <translation>&amp;Anschrift des Labors</translation>
    </message>
    <message>
        <source>&amp;Accreditation</source>
        <translation>Akk&amp;reditierung</translation>
    </message>
    <message>
        <source>Report number &amp;prefix</source>
        <translation>&amp;Präfix der Berichtsnummer</translation>
    </message>
</context>
<context>
    <name>LabPanel</name>
    <message>
        <source>none: t std as entered</source>
        <translation>keines: t Normal wie eingegeben</translation>
    </message>
    <message>
        <source> (not registered)</source>
        <translation> (nicht im Verzeichnis)</translation>
    </message>
    <message>
        <source>value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>u</source>
        <translation>u</translation>
    </message>
    <message>
        <source>not fitted</source>
        <translation>nicht angepasst</translation>
    </message>
    <message>
        <source>Correlations:</source>
        <translation>Korrelationen:</translation>
    </message>
    <message>
        <source>Degrees of freedom: %1; χ² = %2 (95 % limit %3)</source>
        <translation>Freiheitsgrade: %1; χ² = %2 (95-%-Grenze %3)</translation>
    </message>
    <message>
        <source>Expanded uncertainty of an interpolated temperature (k = 2)</source>
        <translation>Erweiterte Unsicherheit einer interpolierten Temperatur (k = 2)</translation>
    </message>
    <message>
        <source>t, °C</source>
        <translation>t, °C</translation>
    </message>
    <message>
        <source>U, mK</source>
        <translation>U, mK</translation>
    </message>
    <message>
        <source>beyond the points</source>
        <translation>außerhalb der Punkte</translation>
    </message>
    <message>
        <source>No warnings.</source>
        <translation>Keine Warnungen.</translation>
    </message>
    <message>
        <source>The reference channel&apos;s standard: t std from its resistance through its certificate</source>
        <translation>Das Normal des Referenzkanals: t Normal aus seinem Widerstand über seinen Kalibrierschein</translation>
    </message>
    <message>
        <source>Edit the register of reference standards</source>
        <translation>Das Verzeichnis der Bezugsnormale bearbeiten</translation>
    </message>
    <message>
        <source>The sensor&apos;s calibrations are kept under this ID</source>
        <translation>Die Kalibrierungen des Sensors werden unter dieser Kennung abgelegt</translation>
    </message>
    <message>
        <source>Callendar-van Dusen</source>
        <translation>Callendar-Van-Dusen</translation>
    </message>
    <message>
        <source>CVD: R0, A, B only (points at or above 0 °C)</source>
        <translation>CVD: nur R0, A, B (Punkte ab 0 °C)</translation>
    </message>
    <message>
        <source>ITS-90 (SPRT)</source>
        <translation>ITS-90 (SPRT)</translation>
    </message>
    <message>
        <source>The fit weighted by the points&apos; uncertainties gives the new factors</source>
        <translation>Die nach den Unsicherheiten der Punkte gewichtete Anpassung ergibt die neuen Koeffizienten</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht geprüft</translation>
    </message>
    <message>
        <source>wire-wound</source>
        <translation>drahtgewickelt</translation>
    </message>
    <message>
        <source>film</source>
        <translation>Schicht</translation>
    </message>
    <message>
        <source>R ref, Ω</source>
        <translation>R Ref, Ω</translation>
    </message>
    <message>
        <source>u stretch, mK</source>
        <translation>u Abschnitt, mK</translation>
    </message>
    <message>
        <source>u readout, mK</source>
        <translation>u Anzeige, mK</translation>
    </message>
    <message>
        <source>u std, mK</source>
        <translation>u Normal, mK</translation>
    </message>
    <message>
        <source>u, mK</source>
        <translation>u, mK</translation>
    </message>
    <message>
        <source>Δ, mK</source>
        <translation>Δ, mK</translation>
    </message>
    <message>
        <source>Δ/u</source>
        <translation>Δ/u</translation>
    </message>
    <message>
        <source>Reference and model</source>
        <translation>Normal und Modell</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Punkte</translation>
    </message>
    <message>
        <source>Uncertainty</source>
        <translation>Unsicherheit</translation>
    </message>
    <message>
        <source>Checks</source>
        <translation>Prüfungen</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historie</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>R0, Ω</source>
        <translation>R0, Ω</translation>
    </message>
    <message>
        <source>R0 drift, mK</source>
        <translation>Drift von R0, mK</translation>
    </message>
    <message>
        <source>since the last, mK</source>
        <translation>seit der letzten, mK</translation>
    </message>
    <message>
        <source>&amp;Reference standard</source>
        <translation>Be&amp;zugsnormal</translation>
    </message>
    <message>
        <source>St&amp;andards...</source>
        <translation>&amp;Normale...</translation>
    </message>
    <message>
        <source>Sensor &amp;ID</source>
        <translation>&amp;Sensorkennung</translation>
    </message>
    <message>
        <source>&amp;Model</source>
        <translation>Mo&amp;dell</translation>
    </message>
    <message>
        <source>Wei&amp;ghted fit</source>
        <translation>&amp;Gewichtete Anpassung</translation>
    </message>
    <message>
        <source>Su&amp;brange</source>
        <translation>&amp;Teilbereich</translation>
    </message>
    <message>
        <source>R(TP&amp;W), Ω</source>
        <translation>&amp;R(TPW), Ω</translation>
    </message>
    <message>
        <source>Coe&amp;fficients</source>
        <translation>K&amp;oeffizienten</translation>
    </message>
    <message>
        <source>IEC &amp;60751 class</source>
        <translation>&amp;Klasse nach IEC 60751</translation>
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
