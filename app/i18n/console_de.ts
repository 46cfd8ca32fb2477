<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConsolePage</name>
    <message>
        <source>clr - clear concole</source>
        <translation>clr - Konsole leeren</translation>
    </message>
    <message>
        <source>Console of the thermometer</source>
        <translation>Konsole des Thermometers</translation>
    </message>
    <message>
        <source>What you type now goes to the thermometer when it ends.</source>
        <translation>Was Sie jetzt eingeben, geht an das Thermometer, wenn sie endet.</translation>
    </message>
</context>
</TS>
