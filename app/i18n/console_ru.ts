<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ConsolePage</name>
    <message>
        <source>clr - clear concole</source>
        <translation>clr - очистить консоль</translation>
    </message>
    <message>
        <source>What you type now goes to the thermometer when it ends.</source>
        <translation>Набранное сейчас уйдёт в термометр, когда передача закончится.</translation>
    </message>
    <message>
        <source>Console of the thermometer</source>
        <translation>Консоль термометра</translation>
    </message>
</context>
</TS>
