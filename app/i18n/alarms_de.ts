<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AlarmWatch</name>
    <message>
        <source>%1 below %2 (%3)</source>
        <translation>%1 unter %2 (%3)</translation>
    </message>
    <message>
        <source>%1 back inside its band (%2)</source>
        <translation>%1 wieder im Band (%2)</translation>
    </message>
    <message>
        <source>%1 above %2 (%3)</source>
        <translation>%1 über %2 (%3)</translation>
    </message>
    <message>
        <source>%1 drifts %2 per minute (limit %3)</source>
        <translation>%1 driftet %2 pro Minute (Grenze %3)</translation>
    </message>
    <message>
        <source>%1 drifts less than %2 per minute again</source>
        <translation>%1 driftet wieder weniger als %2 pro Minute</translation>
    </message>
    <message>
        <source>%1 without a value for %2 s</source>
        <translation>%1 seit %2 s ohne Messwert</translation>
    </message>
    <message>
        <source>%1 has values again</source>
        <translation>%1 hat wieder Messwerte</translation>
    </message>
    <message>
        <source>thermometer lost</source>
        <translation>Thermometer verloren</translation>
    </message>
    <message>
        <source>thermometer back</source>
        <translation>Thermometer wieder da</translation>
    </message>
    <message>
        <source>recording stopped: %1</source>
        <translation>Aufzeichnung beendet: %1</translation>
    </message>
    <message>
        <source>the recording&apos;s file failed: %1</source>
        <translation>die Datei der Aufzeichnung ist gescheitert: %1</translation>
    </message>
    <message>
        <source>%1 low</source>
        <translation>%1 tief</translation>
    </message>
    <message>
        <source>%1 high</source>
        <translation>%1 hoch</translation>
    </message>
    <message>
        <source>%1 drift</source>
        <translation>%1 Drift</translation>
    </message>
    <message>
        <source>%1 no value</source>
        <translation>%1 ohne Wert</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>verloren</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>beendet</translation>
    </message>
    <message>
        <source>file failed</source>
        <translation>Dateifehler</translation>
    </message>
</context>
</TS>
