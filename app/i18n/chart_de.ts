<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ChartPage</name>
    <message>
        <source>&amp;5 minutes</source>
        <translation>&amp;5 Minuten</translation>
    </message>
    <message>
        <source>15 &amp;minutes</source>
        <translation>15 &amp;Minuten</translation>
    </message>
    <message>
        <source>&amp;30 minutes</source>
        <translation>&amp;30 Minuten</translation>
    </message>
    <message>
        <source>&amp;1 hour</source>
        <translation>&amp;1 Stunde</translation>
    </message>
    <message>
        <source>&amp;2 hours</source>
        <translation>&amp;2 Stunden</translation>
    </message>
    <message>
        <source>
 - drag a rectangle to zoom in; double-click or Esc to undo the zoom.</source>
        <translation>
 - ein Rechteck aufziehen zum Vergrößern; Doppelklick oder Esc macht den Zoom rückgängig.</translation>
    </message>
    <message>
        <source>Start/Stop record (Ctrl+R)</source>
        <translation>Aufzeichnung starten/stoppen (Strg+R)</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>Delete all recorded data</source>
        <translation>Alle aufgezeichneten Daten löschen</translation>
    </message>
    <message>
        <source>Scale factor</source>
        <translation>Skalenfaktor</translation>
    </message>
    <message>
        <source>A&amp;uto</source>
        <translation>Au&amp;to</translation>
    </message>
    <message>
        <source>Auto scaling</source>
        <translation>Automatische Skalierung</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Skala</translation>
    </message>
    <message>
        <source>Fr&amp;ame</source>
        <translation>&amp;Zeitfenster</translation>
    </message>
    <message>
        <source>Width of the time frame</source>
        <translation>Breite des Zeitfensters</translation>
    </message>
    <message>
        <source>&amp;Trace</source>
        <translation>&amp;Verfolgen</translation>
    </message>
    <message>
        <source>Keep a channel in view</source>
        <translation>Einen Kanal im Blick behalten</translation>
    </message>
    <message>
        <source>Whole &amp;plot</source>
        <translation>G&amp;esamtansicht</translation>
    </message>
    <message>
        <source>View whole plot</source>
        <translation>Die ganze Aufzeichnung zeigen</translation>
    </message>
    <message>
        <source>Scroll through the recording</source>
        <translation>Durch die Aufzeichnung blättern</translation>
    </message>
    <message>
        <source>&amp;Stretches</source>
        <translation>Abs&amp;chnitte</translation>
    </message>
    <message>
        <source>Stable stretches of the recording, for the calculator</source>
        <translation>Stabile Abschnitte der Aufzeichnung, für den Rechner</translation>
    </message>
    <message>
        <source>Reset &amp;zoom</source>
        <translation>Zoom zurüc&amp;ksetzen</translation>
    </message>
    <message>
        <source>Back to the view before the zoom (double-click, Esc)</source>
        <translation>Zurück zur Ansicht vor dem Zoom (Doppelklick, Esc)</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>Datei: %1</translation>
    </message>
    <message>
        <source>unsaved</source>
        <translation>nicht gespeichert</translation>
    </message>
    <message>
        <source>Thermometers: %1</source>
        <translation>Thermometer: %1</translation>
    </message>
    <message>
        <source>Thermometer: %1</source>
        <translation>Thermometer: %1</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Recorded: %1</source>
        <translation>Aufgezeichnet: %1</translation>
    </message>
    <message>
        <source>Printed: %1</source>
        <translation>Gedruckt: %1</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>The cursors&apos; times and each shown channel&apos;s change from cursor A to cursor B</source>
        <translation>Die Zeiten der Cursor und die Änderung jedes gezeigten Kanals von Cursor A bis Cursor B</translation>
    </message>
    <message>
        <source>C&amp;ursors</source>
        <translation>&amp;Cursor</translation>
    </message>
    <message>
        <source>Two cursors on the chart: drag them; Δt and each channel&apos;s change between them</source>
        <translation>Zwei Cursor im Diagramm zum Ziehen; Δt und die Änderung jedes Kanals zwischen ihnen</translation>
    </message>
    <message>
        <source>Save c&amp;hart as...</source>
        <translation>Dia&amp;gramm speichern unter...</translation>
    </message>
    <message>
        <source>The chart as a PNG, SVG or PDF file of a chosen size, with the printout&apos;s title line</source>
        <translation>Das Diagramm als PNG-, SVG- oder PDF-Datei in gewählter Größe, mit der Titelzeile des Ausdrucks</translation>
    </message>
    <message>
        <source>Statistics st&amp;rip</source>
        <translation>Statistik&amp;leiste</translation>
    </message>
    <message>
        <source>Mean, deviation, extremes and drift of each channel shown, under the chart</source>
        <translation>Mittelwert, Abweichung, Extremwerte und Drift jedes gezeigten Kanals, unter dem Diagramm</translation>
    </message>
    <message>
        <source>mΩ</source>
        <translation>mΩ</translation>
    </message>
    <message>
        <source>m°F</source>
        <translation>m°F</translation>
    </message>
    <message>
        <source>mK</source>
        <translation>mK</translation>
    </message>
    <message>
        <source>Ω</source>
        <translation>Ω</translation>
    </message>
    <message>
        <source>Temperature, %1</source>
        <translation>Temperatur, %1</translation>
    </message>
    <message>
        <source>Resistance, %1</source>
        <translation>Widerstand, %1</translation>
    </message>
    <message>
        <source>Difference %1, %2</source>
        <translation>Differenz %1, %2</translation>
    </message>
    <message>
        <source>Difference %1 (%2): no value</source>
        <translation>Differenz %1 (%2): kein Messwert</translation>
    </message>
    <message>
        <source>Difference %1: %2 %3</source>
        <translation>Differenz %1: %2 %3</translation>
    </message>
    <message>
        <source>Channel %1 temperature (%2): no value</source>
        <translation>Kanal %1, Temperatur (%2): kein Messwert</translation>
    </message>
    <message>
        <source>Channel %1 temperature: %2 %3</source>
        <translation>Kanal %1, Temperatur: %2 %3</translation>
    </message>
    <message>
        <source>Channel %1 resistance (%2): no value</source>
        <translation>Kanal %1, Widerstand (%2): kein Messwert</translation>
    </message>
    <message>
        <source>Channel %1 resistance: %2 %3</source>
        <translation>Kanal %1, Widerstand: %2 %3</translation>
    </message>
    <message>
        <source>Between the cursors, %1 to %2</source>
        <translation>Zwischen den Cursorn, %1 bis %2</translation>
    </message>
    <message>
        <source>In view, %1 to %2</source>
        <translation>Im Bild, %1 bis %2</translation>
    </message>
    <message>
        <source>Save chart</source>
        <translation>Diagramm speichern</translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG drawings (*.svg);;PDF documents (*.pdf)</source>
        <translation>PNG-Bilder (*.png);;SVG-Zeichnungen (*.svg);;PDF-Dokumente (*.pdf)</translation>
    </message>
    <message>
        <source>The chart could not be saved:
%1</source>
        <translation>Das Diagramm konnte nicht gespeichert werden:
%1</translation>
    </message>
    <message>
        <source>The size is empty.</source>
        <translation>Die Größe ist leer.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Die Datei konnte nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>StatisticsStrip</name>
    <message>
        <source>Channel</source>
        <translation>Kanal</translation>
    </message>
    <message>
        <source>n</source>
        <translation>n</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>Mittelwert</translation>
    </message>
    <message>
        <source>Std. dev.</source>
        <translation>Std.-abw.</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max.</translation>
    </message>
    <message>
        <source>Drift /min</source>
        <translation>Drift /min</translation>
    </message>
    <message>
        <source>Statistics of the channels shown</source>
        <translation>Statistik der gezeigten Kanäle</translation>
    </message>
    <message>
        <source>Mean, standard deviation, smallest and largest value and drift per minute of each channel shown, over the visible time or between the cursors</source>
        <translation>Mittelwert, Standardabweichung, kleinster und größter Wert und Drift pro Minute jedes gezeigten Kanals, über die sichtbare Zeit oder zwischen den Cursorn</translation>
    </message>
</context>
<context>
    <name>StretchesPanel</name>
    <message>
        <source>No stable stretch found.</source>
        <translation>Kein stabiler Abschnitt gefunden.</translation>
    </message>
    <message>
        <source>Stable stretches found: %1</source>
        <translation>Gefundene stabile Abschnitte: %1</translation>
    </message>
    <message>
        <source>The range chosen holds no reference temperature.</source>
        <translation>Der gewählte Bereich enthält keine Referenztemperatur.</translation>
    </message>
    <message>
        <source>Stretch added by hand.</source>
        <translation>Abschnitt von Hand hinzugefügt.</translation>
    </message>
    <message>
        <source>Tick the stretches to send to the calculator.</source>
        <translation>Die Abschnitte ankreuzen, die an den Rechner gehen sollen.</translation>
    </message>
    <message>
        <source>The ticked stretches hold no values of the chosen channels.</source>
        <translation>Die angekreuzten Abschnitte enthalten keine Messwerte der gewählten Kanäle.</translation>
    </message>
    <message>
        <source>The calculator&apos;s table holds points.
Replace them with %1 points from the stable stretches?</source>
        <translation>Die Tabelle des Rechners enthält Punkte.
Durch %1 Punkte aus den stabilen Abschnitten ersetzen?</translation>
    </message>
    <message>
        <source>Points sent to the calculator: %1</source>
        <translation>An den Rechner übergebene Punkte: %1</translation>
    </message>
    <message>
        <source> (the first %1 of %2: the table has no more rows)</source>
        <translation> (die ersten %1 von %2: die Tabelle hat nicht mehr Zeilen)</translation>
    </message>
    <message>
        <source>; %1 stretches without values were left out</source>
        <translation>; %1 Abschnitte ohne Messwerte wurden ausgelassen</translation>
    </message>
    <message>
        <source>Made by hand</source>
        <translation>Von Hand festgelegt</translation>
    </message>
    <message>
        <source>Searchin&amp;g...</source>
        <translation>&amp;Suche läuft...</translation>
    </message>
    <message>
        <source>Find sta&amp;ble stretches</source>
        <translation>&amp;Stabile Abschnitte finden</translation>
    </message>
    <message>
        <source>Stable stretches</source>
        <translation>Stabile Abschnitte</translation>
    </message>
    <message>
        <source>&amp;Reference</source>
        <translation>Re&amp;ferenz</translation>
    </message>
    <message>
        <source>The channel of the reference thermometer: its temperature is the standard&apos;s</source>
        <translation>Der Kanal des Referenzthermometers: seine Temperatur ist die des Normals</translation>
    </message>
    <message>
        <source>U&amp;nder test</source>
        <translation>Pr&amp;üfling</translation>
    </message>
    <message>
        <source>The channel of the thermometer being calibrated</source>
        <translation>Der Kanal des zu kalibrierenden Thermometers</translation>
    </message>
    <message>
        <source>Channel 1</source>
        <translation>Kanal 1</translation>
    </message>
    <message>
        <source>Channel 2</source>
        <translation>Kanal 2</translation>
    </message>
    <message>
        <source>At least, m&amp;in</source>
        <translation>M&amp;indestens, min</translation>
    </message>
    <message>
        <source>The shortest time both temperatures must hold still</source>
        <translation>Die kürzeste Zeit, in der beide Temperaturen stabil bleiben müssen</translation>
    </message>
    <message>
        <source>Deviation belo&amp;w, mK</source>
        <translation>Standardab&amp;weichung unter, mK</translation>
    </message>
    <message>
        <source>The largest standard deviation within the time</source>
        <translation>Die größte Standardabweichung innerhalb dieser Zeit</translation>
    </message>
    <message>
        <source>Drift below, m&amp;K/min</source>
        <translation>Drift unter, &amp;mK/min</translation>
    </message>
    <message>
        <source>The largest slope of a straight line through the time</source>
        <translation>Die größte Steigung einer Ausgleichsgeraden über diese Zeit</translation>
    </message>
    <message>
        <source>Find where both temperatures hold still (Shift+drag on the chart adds a stretch by hand)</source>
        <translation>Finden, wo beide Temperaturen stabil sind (Umschalt+Ziehen im Diagramm fügt einen Abschnitt von Hand hinzu)</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>n</source>
        <translation>n</translation>
    </message>
    <message>
        <source>t ref, °C</source>
        <translation>t Ref, °C</translation>
    </message>
    <message>
        <source>σ ref, mK</source>
        <translation>σ Ref, mK</translation>
    </message>
    <message>
        <source>t test, °C</source>
        <translation>t Prüfl, °C</translation>
    </message>
    <message>
        <source>R test, Ω</source>
        <translation>R Prüfl, Ω</translation>
    </message>
    <message>
        <source>σ test, mK</source>
        <translation>σ Prüfl, mK</translation>
    </message>
    <message>
        <source>Send to &amp;calculator</source>
        <translation>An den &amp;Rechner</translation>
    </message>
    <message>
        <source>The ticked stretches as calibration points, in time order</source>
        <translation>Die angekreuzten Abschnitte als Kalibrierpunkte, in zeitlicher Reihenfolge</translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation>E&amp;ntfernen</translation>
    </message>
    <message>
        <source>Remove the selected stretches from the list</source>
        <translation>Die ausgewählten Abschnitte aus der Liste entfernen</translation>
    </message>
    <message>
        <source>none: the reference&apos;s temperature</source>
        <translation>keines: die Temperatur der Referenz</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>The reference standard on the reference channel: t std from its resistance through its certificate</source>
        <translation>Das Bezugsnormal am Referenzkanal: t Normal aus seinem Widerstand über seinen Kalibrierschein</translation>
    </message>
    <message>
        <source>Standards...</source>
        <translation>N&amp;ormale...</translation>
    </message>
    <message>
        <source>t std, °C</source>
        <translation>t Normal, °C</translation>
    </message>
    <message>
        <source>%1: channel %2</source>
        <translation>%1: Kanal %2</translation>
    </message>
</context>
<context>
    <name>ValuesView</name>
    <message>
        <source>Recorded values</source>
        <translation>Aufgezeichnete Messwerte</translation>
    </message>
    <message>
        <source>Copying to the clipboard: %p%</source>
        <translation>Kopieren in die Zwischenablage: %p%</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abb&amp;rechen</translation>
    </message>
    <message>
        <source>Stop copying (Esc); the clipboard stays as it was</source>
        <translation>Kopieren abbrechen (Esc); die Zwischenablage bleibt, wie sie war</translation>
    </message>
    <message>
        <source>The selection is too large for the clipboard, which takes at most %1 MiB of text: nothing was copied. Save or export the recording to take all of it elsewhere.</source>
        <translation>Die Auswahl ist zu groß für die Zwischenablage, die höchstens %1 MiB Text aufnimmt: nichts wurde kopiert. Speichern oder exportieren Sie die Aufzeichnung, um sie ganz weiterzugeben.</translation>
    </message>
    <message>
        <source>The selection is too large for the clipboard, which takes at most %1 MiB of text: only its first %2 of %3 lines were copied. Save or export the recording to take all of them elsewhere.</source>
        <translation>Die Auswahl ist zu groß für die Zwischenablage, die höchstens %1 MiB Text aufnimmt: nur die ersten %2 von %3 Zeilen wurden kopiert. Speichern oder exportieren Sie die Aufzeichnung, um alle weiterzugeben.</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
</context>
</TS>
