<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>LogPage</name>
    <message>
        <source>&amp;Read</source>
        <translation>&amp;Lesen</translation>
    </message>
    <message>
        <source>&amp;See on chart</source>
        <translation>&amp;Im Diagramm zeigen</translation>
    </message>
    <message>
        <source>&amp;time step</source>
        <translation>&amp;Zeitschritt</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>s</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>L&amp;öschen</translation>
    </message>
    <message>
        <source>Device log</source>
        <translation>Messwertspeicher des Geräts</translation>
    </message>
</context>
</TS>
