<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CalibrationReport</name>
    <message>
        <source>t std, °C</source>
        <translation>t Normal, °C</translation>
    </message>
    <message>
        <source>Δ, mK</source>
        <translation>Δ, mK</translation>
    </message>
    <message>
        <source>conforms</source>
        <translation>konform</translation>
    </message>
    <message>
        <source>does not conform</source>
        <translation>nicht konform</translation>
    </message>
    <message>
        <source>no statement</source>
        <translation>keine Aussage</translation>
    </message>
    <message>
        <source>outside the class&apos;s range</source>
        <translation>außerhalb des Bereichs der Klasse</translation>
    </message>
    <message>
        <source>from the points&apos; uncertainties, widened where the residuals scatter more (chi-squared above its degrees of freedom)</source>
        <translation>aus den Unsicherheiten der Punkte, erweitert, wo die Residuen stärker streuen (Chi-Quadrat über seinen Freiheitsgraden)</translation>
    </message>
    <message>
        <source>the points leave no degrees of freedom: the residuals cannot give an uncertainty; from the points&apos; own uncertainties alone</source>
        <translation>die Punkte lassen keine Freiheitsgrade: die Residuen können keine Unsicherheit ergeben; allein aus den Unsicherheiten der Punkte</translation>
    </message>
    <message>
        <source>from the scatter of the residuals (the points have no uncertainties)</source>
        <translation>aus der Streuung der Residuen (die Punkte haben keine Unsicherheiten)</translation>
    </message>
    <message>
        <source>none can be given: no point uncertainties and no degrees of freedom</source>
        <translation>keine angebbar: keine Unsicherheiten der Punkte und keine Freiheitsgrade</translation>
    </message>
    <message>
        <source>Rows %1: the resistance is not above 0 Ω.</source>
        <translation>Zeilen %1: der Widerstand ist nicht größer als 0 Ω.</translation>
    </message>
    <message>
        <source>Rows %1: t std lies outside −200…850 °C.</source>
        <translation>Zeilen %1: t Normal liegt außerhalb von −200…850 °C.</translation>
    </message>
    <message>
        <source>Rows %1: several points at one temperature (%2 °C).</source>
        <translation>Zeilen %1: mehrere Punkte bei einer Temperatur (%2 °C).</translation>
    </message>
    <message>
        <source>C is fitted from points just below 0 °C only (rows %1, the lowest %2 °C): C is barely determined. Add a point below −20 °C or exclude these.</source>
        <translation>C wird nur aus Punkten knapp unter 0 °C angepasst (Zeilen %1, der tiefste %2 °C): C ist kaum bestimmt. Fügen Sie einen Punkt unter −20 °C hinzu oder schließen Sie diese aus.</translation>
    </message>
    <message>
        <source>The reference standard %1 was due for calibration on %2.</source>
        <translation>Das Bezugsnormal %1 war am %2 zur Kalibrierung fällig.</translation>
    </message>
    <message>
        <source>Rows %1: t std lies outside the range of the standard&apos;s certificate.</source>
        <translation>Zeilen %1: t Normal liegt außerhalb des Bereichs des Kalibrierscheins des Normals.</translation>
    </message>
    <message>
        <source>No more distinct temperatures than coefficients: the residuals cannot give an uncertainty; the points&apos; own uncertainties are used alone.</source>
        <translation>Nicht mehr verschiedene Temperaturen als Koeffizienten: die Residuen können keine Unsicherheit ergeben; allein die Unsicherheiten der Punkte werden verwendet.</translation>
    </message>
    <message>
        <source>Neither the points nor the residuals give an uncertainty.</source>
        <translation>Weder die Punkte noch die Residuen ergeben eine Unsicherheit.</translation>
    </message>
    <message>
        <source>Rows %1 have no uncertainty: the uncertainty comes from the residuals alone.</source>
        <translation>Die Zeilen %1 haben keine Unsicherheit: die Unsicherheit kommt allein aus den Residuen.</translation>
    </message>
    <message>
        <source>χ² = %1 is above its 95 % limit %2: the points scatter more than their uncertainties say.</source>
        <translation>χ² = %1 liegt über seiner 95-%-Grenze %2: die Punkte streuen stärker, als ihre Unsicherheiten angeben.</translation>
    </message>
    <message>
        <source>Row %1 lies %2 u from the curve.</source>
        <translation>Zeile %1 liegt %2 u von der Kurve entfernt.</translation>
    </message>
    <message>
        <source>No point at the triple point of water: R(TPW) is taken as exact, its uncertainty is not included.</source>
        <translation>Kein Punkt am Tripelpunkt des Wassers: R(TPW) gilt als exakt, seine Unsicherheit ist nicht enthalten.</translation>
    </message>
    <message>
        <source>least squares in R weighted by the points&apos; uncertainties</source>
        <translation>kleinste Quadrate in R, gewichtet nach den Unsicherheiten der Punkte</translation>
    </message>
    <message>
        <source>unweighted least squares in R</source>
        <translation>ungewichtete kleinste Quadrate in R</translation>
    </message>
    <message>
        <source>Callendar-van Dusen equation, R0, A, B, C fitted</source>
        <translation>Callendar-Van-Dusen-Gleichung, R0, A, B, C angepasst</translation>
    </message>
    <message>
        <source>Callendar-van Dusen equation, R0, A, B fitted (no point below 0 °C; C of IEC 60751)</source>
        <translation>Callendar-Van-Dusen-Gleichung, R0, A, B angepasst (kein Punkt unter 0 °C; C nach IEC 60751)</translation>
    </message>
    <message>
        <source>Callendar-van Dusen equation, R0, A, B fitted from points at or above 0 °C (C of IEC 60751)</source>
        <translation>Callendar-Van-Dusen-Gleichung, R0, A, B aus Punkten ab 0 °C angepasst (C nach IEC 60751)</translation>
    </message>
    <message>
        <source>ITS-90 deviation function of subrange %1 (%2), R(TPW) = %3 Ω, least squares in W</source>
        <translation>ITS-90-Abweichungsfunktion des Teilbereichs %1 (%2), R(TPW) = %3 Ω, kleinste Quadrate in W</translation>
    </message>
    <message>
        <source>, weighted by the points&apos; uncertainties</source>
        <translation>, gewichtet nach den Unsicherheiten der Punkte</translation>
    </message>
    <message>
        <source>Decision rule (ILAC-G8:09/2019, guarded acceptance with the guard band w = U): a point conforms when |error| + U ≤ tolerance and does not conform when |error| − U &gt; tolerance; otherwise no statement of conformity is made. U is the point&apos;s expanded uncertainty (k = 2); the error is the temperature of the IEC 60751 curve at the measured resistance minus t std.</source>
        <translation>Entscheidungsregel (ILAC-G8:09/2019, geschützte Annahme mit dem Schutzband w = U): ein Punkt ist konform, wenn |Abweichung| + U ≤ Toleranz, und nicht konform, wenn |Abweichung| − U &gt; Toleranz; sonst wird keine Konformitätsaussage getroffen. U ist die erweiterte Unsicherheit des Punktes (k = 2); die Abweichung ist die Temperatur der Kurve nach IEC 60751 beim gemessenen Widerstand minus t Normal.</translation>
    </message>
    <message>
        <source>film</source>
        <translation>Schicht</translation>
    </message>
    <message>
        <source>wire-wound</source>
        <translation>drahtgewickelt</translation>
    </message>
    <message>
        <source>IEC 60751 class %1 (%2, %3 … %4 °C, ±(%5 + %6·|t|) °C, R0 = %7 Ω nominal)</source>
        <translation>IEC 60751 Klasse %1 (%2, %3 … %4 °C, ±(%5 + %6·|t|) °C, R0 = %7 Ω nominal)</translation>
    </message>
    <message>
        <source>The sensor conforms to %1 at every calibration point within the class&apos;s range.</source>
        <translation>Der Sensor ist an jedem Kalibrierpunkt im Bereich der Klasse konform mit %1.</translation>
    </message>
    <message>
        <source>The sensor does not conform to %1.</source>
        <translation>Der Sensor ist nicht konform mit %1.</translation>
    </message>
    <message>
        <source>No statement of conformity to %1 can be made: at some points the error lies within its uncertainty of the tolerance.</source>
        <translation>Keine Aussage zur Konformität mit %1 möglich: an einigen Punkten liegt die Abweichung innerhalb ihrer Unsicherheit an der Toleranz.</translation>
    </message>
    <message>
        <source>No calibration point lies within the range of %1.</source>
        <translation>Kein Kalibrierpunkt liegt im Bereich von %1.</translation>
    </message>
    <message>
        <source>Calibration report</source>
        <translation>Kalibrierbericht</translation>
    </message>
    <message>
        <source>Standard platinum resistance thermometer, ITS-90</source>
        <translation>Platin-Normalwiderstandsthermometer, ITS-90</translation>
    </message>
    <message>
        <source>Platinum resistance thermometer, Callendar-van Dusen equation</source>
        <translation>Platin-Widerstandsthermometer, Callendar-Van-Dusen-Gleichung</translation>
    </message>
    <message>
        <source>Report number</source>
        <translation>Berichtsnummer</translation>
    </message>
    <message>
        <source>Date of calibration</source>
        <translation>Datum der Kalibrierung</translation>
    </message>
    <message>
        <source>Date of issue</source>
        <translation>Ausstellungsdatum</translation>
    </message>
    <message>
        <source>Customer</source>
        <translation>Auftraggeber</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Anschrift</translation>
    </message>
    <message>
        <source>Item calibrated</source>
        <translation>Kalibriergegenstand</translation>
    </message>
    <message>
        <source>Sensor ID</source>
        <translation>Sensorkennung</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Readout</source>
        <translation>Anzeigegerät</translation>
    </message>
    <message>
        <source>qev thermometer %1, channel %2</source>
        <translation>qev-Thermometer %1, Kanal %2</translation>
    </message>
    <message>
        <source>Reference standard</source>
        <translation>Bezugsnormal</translation>
    </message>
    <message>
        <source>PAST DUE at the date of issue</source>
        <translation>ZUM AUSSTELLUNGSDATUM ÜBERFÄLLIG</translation>
    </message>
    <message>
        <source>U = %1 mK (k = %2)</source>
        <translation>U = %1 mK (k = %2)</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>Kennung</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Kalibrierschein</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Ausgestellt von</translation>
    </message>
    <message>
        <source>Calibrated on</source>
        <translation>Kalibriert am</translation>
    </message>
    <message>
        <source>Due for calibration</source>
        <translation>Nächste Kalibrierung fällig</translation>
    </message>
    <message>
        <source>Certificate&apos;s uncertainty</source>
        <translation>Unsicherheit laut Kalibrierschein</translation>
    </message>
    <message>
        <source>Equation</source>
        <translation>Gleichung</translation>
    </message>
    <message>
        <source>Traceability</source>
        <translation>Rückführung</translation>
    </message>
    <message>
        <source>No registered reference standard: t std as entered in the calculator.</source>
        <translation>Kein Bezugsnormal aus dem Verzeichnis: t Normal wie im Rechner eingegeben.</translation>
    </message>
    <message>
        <source>Method and conditions</source>
        <translation>Verfahren und Bedingungen</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Verfahren</translation>
    </message>
    <message>
        <source>Comparison with the reference standard in a stirred bath; at each set point the means over a stable stretch of both readings make one point.</source>
        <translation>Vergleichsmessung mit dem Bezugsnormal in einem gerührten Bad; an jedem Sollwert ergeben die Mittelwerte beider Anzeigen über einen stabilen Abschnitt einen Punkt.</translation>
    </message>
    <message>
        <source>Equation fitted</source>
        <translation>Angepasste Gleichung</translation>
    </message>
    <message>
        <source>Conditions</source>
        <translation>Bedingungen</translation>
    </message>
    <message>
        <source>T QEV, °C</source>
        <translation>T QEV, °C</translation>
    </message>
    <message>
        <source>R, Ω</source>
        <translation>R, Ω</translation>
    </message>
    <message>
        <source>u, mK</source>
        <translation>u, mK</translation>
    </message>
    <message>
        <source>U, mK</source>
        <translation>U, mK</translation>
    </message>
    <message>
        <source>excluded</source>
        <translation>ausgeschlossen</translation>
    </message>
    <message>
        <source>outlier: %1 u</source>
        <translation>Ausreißer: %1 u</translation>
    </message>
    <message>
        <source>Calibration points</source>
        <translation>Kalibrierpunkte</translation>
    </message>
    <message>
        <source>Δ = t std − t of the new equation at R. u: the point&apos;s standard uncertainty (the stretch&apos;s means, the readout&apos;s resolution, the reference standard); U = 2u.</source>
        <translation>Δ = t Normal − t der neuen Gleichung bei R. u: die Standardunsicherheit des Punktes (die Mittelwerte des Abschnitts, die Auflösung der Anzeige, das Bezugsnormal); U = 2u.</translation>
    </message>
    <message>
        <source>value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>standard uncertainty u</source>
        <translation>Standardunsicherheit u</translation>
    </message>
    <message>
        <source>old value</source>
        <translation>bisheriger Wert</translation>
    </message>
    <message>
        <source>not fitted</source>
        <translation>nicht angepasst</translation>
    </message>
    <message>
        <source>New coefficients</source>
        <translation>Neue Koeffizienten</translation>
    </message>
    <message>
        <source>New factors</source>
        <translation>Neue Koeffizienten</translation>
    </message>
    <message>
        <source>Valid from</source>
        <translation>Gültig von</translation>
    </message>
    <message>
        <source>%1 °C to %2 °C (the calibration points)</source>
        <translation>%1 °C bis %2 °C (die Kalibrierpunkte)</translation>
    </message>
    <message>
        <source>Correlations</source>
        <translation>Korrelationen</translation>
    </message>
    <message>
        <source>Degrees of freedom</source>
        <translation>Freiheitsgrade</translation>
    </message>
    <message>
        <source>χ²</source>
        <translation>χ²</translation>
    </message>
    <message>
        <source>%1 (95 % limit %2)</source>
        <translation>%1 (95-%-Grenze %2)</translation>
    </message>
    <message>
        <source>Uncertainty</source>
        <translation>Unsicherheit</translation>
    </message>
    <message>
        <source>No uncertainty could be evaluated: %1</source>
        <translation>Keine Unsicherheit auswertbar: %1</translation>
    </message>
    <message>
        <source>t, °C</source>
        <translation>t, °C</translation>
    </message>
    <message>
        <source>beyond the points: extrapolated</source>
        <translation>außerhalb der Punkte: extrapoliert</translation>
    </message>
    <message>
        <source>Expanded uncertainty of the calibration (k = 2)</source>
        <translation>Erweiterte Unsicherheit der Kalibrierung (k = 2)</translation>
    </message>
    <message>
        <source>The uncertainty of a temperature read with the new equation, from the coefficients&apos; covariance (GUM), the reference standard&apos;s part included; the user&apos;s own measurement adds to it.</source>
        <translation>Die Unsicherheit einer mit der neuen Gleichung gelesenen Temperatur, aus der Kovarianz der Koeffizienten (GUM), der Anteil des Bezugsnormals eingeschlossen; die eigene Messung des Anwenders kommt hinzu.</translation>
    </message>
    <message>
        <source>Residuals</source>
        <translation>Residuen</translation>
    </message>
    <message>
        <source>Points with their expanded uncertainty (k = 2), excluded points hollow; the band is ±U of the new equation, lighter beyond the calibration points.</source>
        <translation>Punkte mit ihrer erweiterten Unsicherheit (k = 2), ausgeschlossene Punkte hohl; das Band ist ±U der neuen Gleichung, heller außerhalb der Kalibrierpunkte.</translation>
    </message>
    <message>
        <source>dR/dt, Ω/K</source>
        <translation>dR/dt, Ω/K</translation>
    </message>
    <message>
        <source>Resistance table of the new equation (step %1 °C)</source>
        <translation>Widerstandstabelle der neuen Gleichung (Schritt %1 °C)</translation>
    </message>
    <message>
        <source>as found Δ, mK</source>
        <translation>Δ vorgefunden, mK</translation>
    </message>
    <message>
        <source>as left Δ, mK</source>
        <translation>Δ hinterlassen, mK</translation>
    </message>
    <message>
        <source>As found and as left</source>
        <translation>Vorgefunden und hinterlassen</translation>
    </message>
    <message>
        <source>As found: with the old factors (R0 = %1, A = %2, B = %3, C = %4); as left: with the new ones.</source>
        <translation>Vorgefunden: mit den bisherigen Koeffizienten (R0 = %1, A = %2, B = %3, C = %4); hinterlassen: mit den neuen.</translation>
    </message>
    <message>
        <source>Tolerance class</source>
        <translation>Toleranzklasse</translation>
    </message>
    <message>
        <source>error, mK</source>
        <translation>Abweichung, mK</translation>
    </message>
    <message>
        <source>tolerance, mK</source>
        <translation>Toleranz, mK</translation>
    </message>
    <message>
        <source>date</source>
        <translation>Datum</translation>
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
        <source>Earlier calibrations of this sensor</source>
        <translation>Frühere Kalibrierungen dieses Sensors</translation>
    </message>
    <message>
        <source>Remarks</source>
        <translation>Bemerkungen</translation>
    </message>
    <message>
        <source>signature, date</source>
        <translation>Unterschrift, Datum</translation>
    </message>
    <message>
        <source>Performed by</source>
        <translation>Durchgeführt von</translation>
    </message>
    <message>
        <source>Approved by</source>
        <translation>Genehmigt von</translation>
    </message>
    <message>
        <source>Calibration laboratory</source>
        <translation>Kalibrierlaboratorium</translation>
    </message>
    <message>
        <source>No. %1</source>
        <translation>Nr. %1</translation>
    </message>
    <message>
        <source>Report %1. This report shall not be reproduced except in full without the written approval of the laboratory. The results relate only to the item calibrated.</source>
        <translation>Bericht %1. Dieser Bericht darf ohne schriftliche Genehmigung des Labors nur vollständig vervielfältigt werden. Die Ergebnisse gelten nur für den kalibrierten Gegenstand.</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
</context>
</TS>
