<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>SettingsPage</name>
    <message>
        <source>Se&amp;ttings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Sample rate, sec</source>
        <translation>&amp;Messintervall, s</translation>
    </message>
    <message>
        <source>L&amp;ogging step</source>
        <translation>S&amp;peicherintervall</translation>
    </message>
    <message>
        <source>Shutdown, &amp;min</source>
        <translation>Ab&amp;schaltung, min</translation>
    </message>
    <message>
        <source>Temperature &amp;unit</source>
        <translation>&amp;Temperatureinheit</translation>
    </message>
    <message>
        <source>&amp;Resolution</source>
        <translation>A&amp;uflösung</translation>
    </message>
    <message>
        <source>Script &amp;autostart</source>
        <translation>S&amp;kript automatisch starten</translation>
    </message>
    <message>
        <source>F&amp;ilter</source>
        <translation>&amp;Filter</translation>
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
        <source>Fi&amp;lter settings</source>
        <translation>F&amp;iltereinstellungen</translation>
    </message>
    <message>
        <source>Channel &amp;1</source>
        <translation>Kanal &amp;1</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Channel 1, length</source>
        <translation>Kanal 1, Länge</translation>
    </message>
    <message>
        <source>Length [1, 100]</source>
        <translation>Länge [1, 100]</translation>
    </message>
    <message>
        <source>Threshold, °C</source>
        <translation>Schwelle, °C</translation>
    </message>
    <message>
        <source>Channel 1, threshold, °C</source>
        <translation>Kanal 1, Schwelle, °C</translation>
    </message>
    <message>
        <source>Threshold, °C [0, 100]</source>
        <translation>Schwelle, °C [0, 100]</translation>
    </message>
    <message>
        <source>Channel &amp;2</source>
        <translation>Kanal &amp;2</translation>
    </message>
    <message>
        <source>Channel 2, length</source>
        <translation>Kanal 2, Länge</translation>
    </message>
    <message>
        <source>Channel 2, threshold, °C</source>
        <translation>Kanal 2, Schwelle, °C</translation>
    </message>
</context>
</TS>
