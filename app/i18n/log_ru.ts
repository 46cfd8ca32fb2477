<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>LogPage</name>
    <message>
        <source>Read</source>
        <translation>Читать</translation>
    </message>
    <message>
        <source>See on chart</source>
        <translation>Показать на графике</translation>
    </message>
    <message>
        <source>time step</source>
        <translation>шаг по времени</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>с</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
</context>
</TS>
