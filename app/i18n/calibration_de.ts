<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CalibrationPage</name>
    <message>
        <source>Factors</source>
        <translation>Koeffizienten</translation>
    </message>
    <message>
        <source>Channel &amp;1</source>
        <translation>Kanal &amp;1</translation>
    </message>
    <message>
        <source>Channel 1, R0</source>
        <translation>Kanal 1, R0</translation>
    </message>
    <message>
        <source>Channel 1, A</source>
        <translation>Kanal 1, A</translation>
    </message>
    <message>
        <source>Channel 1, B</source>
        <translation>Kanal 1, B</translation>
    </message>
    <message>
        <source>Channel 1, C</source>
        <translation>Kanal 1, C</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>Fill with default values</source>
        <translation>Mit Standardwerten füllen</translation>
    </message>
    <message>
        <source>Channel &amp;2</source>
        <translation>Kanal &amp;2</translation>
    </message>
    <message>
        <source>Channel 2, R0</source>
        <translation>Kanal 2, R0</translation>
    </message>
    <message>
        <source>Channel 2, A</source>
        <translation>Kanal 2, A</translation>
    </message>
    <message>
        <source>Channel 2, B</source>
        <translation>Kanal 2, B</translation>
    </message>
    <message>
        <source>Channel 2, C</source>
        <translation>Kanal 2, C</translation>
    </message>
    <message>
        <source>Factors &amp;calculation</source>
        <translation>K&amp;oeffizienten berechnen</translation>
    </message>
    <message>
        <source>&amp;Internal Rref correction</source>
        <translation>&amp;Korrektur des internen Rref</translation>
    </message>
    <message>
        <source>Rref correction, k</source>
        <translation>Rref-Korrektur, k</translation>
    </message>
    <message>
        <source>The current values of the factors</source>
        <translation>Die aktuellen Werte der Koeffizienten</translation>
    </message>
    <message>
        <source>Read the current values of the factors</source>
        <translation>Die aktuellen Werte der Koeffizienten lesen</translation>
    </message>
    <message>
        <source>Rref correction, b</source>
        <translation>Rref-Korrektur, b</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset the current values of the factors</source>
        <translation>Die aktuellen Werte der Koeffizienten zurücksetzen</translation>
    </message>
    <message>
        <source>Resistance at the point 1</source>
        <translation>Widerstand im Punkt 1</translation>
    </message>
    <message>
        <source>&amp;Point 1</source>
        <translation>&amp;Punkt 1</translation>
    </message>
    <message>
        <source>Correct at the point 1</source>
        <translation>Im Punkt 1 korrigieren</translation>
    </message>
    <message>
        <source>Resistance at the point 2</source>
        <translation>Widerstand im Punkt 2</translation>
    </message>
    <message>
        <source>P&amp;oint 2</source>
        <translation>P&amp;unkt 2</translation>
    </message>
    <message>
        <source>Correct at the point 2</source>
        <translation>Im Punkt 2 korrigieren</translation>
    </message>
    <message>
        <source>&amp;Write back</source>
        <translation>Zu&amp;rückschreiben</translation>
    </message>
    <message>
        <source>Write the values before the last change back into the thermometer</source>
        <translation>Die Werte vor der letzten Änderung in das Thermometer zurückschreiben</translation>
    </message>
    <message>
        <source>The internal reference resistor will be corrected at point %1 against R%1 = %2 Ohm.</source>
        <translation>Der interne Referenzwiderstand wird im Punkt %1 gegen R%1 = %2 Ohm korrigiert.</translation>
    </message>
    <message>
        <source>The correction of the internal reference resistor will be reset to k = %1, b = %2.</source>
        <translation>Die Korrektur des internen Referenzwiderstands wird auf k = %1, b = %2 zurückgesetzt.</translation>
    </message>
    <message>
        <source>The correction of the internal reference resistor will be set back to k = %1, b = %2.</source>
        <translation>Die Korrektur des internen Referenzwiderstands wird wieder auf k = %1, b = %2 gesetzt.</translation>
    </message>
    <message>
        <source>Now: k = %1, b = %2</source>
        <translation>Jetzt: k = %1, b = %2</translation>
    </message>
    <message>
        <source>Proceed?</source>
        <translation>Fortfahren?</translation>
    </message>
    <message>
        <source>Before the last change: k = %1, b = %2</source>
        <translation>Vor der letzten Änderung: k = %1, b = %2</translation>
    </message>
</context>
</TS>
